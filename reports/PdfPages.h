#pragma once

// For tests: a PDF of the report layer read back with poppler, page by page,
// and its pages drawn as PNG files beside it for a person to look at.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace plankora::test {

struct PdfPages {
    // The text of each page as pdftotext lays it out, with the non-breaking
    // blanks of lengths read as blanks and runs of blanks within a line as one.
    QStringList layout;
    // The text of each page in reading order, all white space as one blank:
    // a name wrapped over two lines reads as one.
    QStringList flowing;
    bool read = false;  // poppler is installed

    QString all() const { return layout.join(QLatin1Char('\n')); }
    // Whether the text stands whole on a page, between blanks or line ends
    // ("4' 2\"" is not found in "14' 2\"").
    static bool holds(const QString& page, const QString& text) {
        return QRegularExpression(QStringLiteral("(?<!\\S)%1(?!\\S)").arg(QRegularExpression::escape(text))).match(page).hasMatch();
    }
    bool holds(const QString& text) const { return holds(all(), text); }
    // Pages on which the text stands whole (from 0).
    QList<int> pagesWith(const QString& text) const {
        QList<int> out;
        for (int i = 0; i < layout.size(); ++i)
            if (holds(layout[i], text))
                out << i;
        return out;
    }
};

inline QString runPdfTool(const QString& tool, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the PDF and writes "<name>-<page>.png" beside it.
inline PdfPages readPdfPages(const QString& pdf) {
    PdfPages out;
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return out;
    out.read = true;
    static const QRegularExpression blanks(QStringLiteral("[ \\x{00A0}]+"));
    QStringList pages = runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages) {
        QStringList lines = page.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        out.layout << lines.join(QLatin1Char('\n'));
    }
    QStringList flowing = runPdfTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
    if (!flowing.isEmpty() && flowing.back().trimmed().isEmpty())
        flowing.removeLast();
    for (QString& page : flowing)
        out.flowing << page.replace(QChar::Nbsp, QLatin1Char(' ')).simplified();

    const QFileInfo info(pdf);
    const QString prefix = info.path() + QLatin1Char('/') + info.completeBaseName();
    // The pages of an earlier, longer rendering go first.
    const QRegularExpression pageFile(QStringLiteral("^%1-[0-9]+\\.png$").arg(QRegularExpression::escape(info.completeBaseName())));
    for (const QString& name : QDir(info.path()).entryList({QStringLiteral("*.png")}, QDir::Files))
        if (pageFile.match(name).hasMatch())
            QFile::remove(info.path() + QLatin1Char('/') + name);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        runPdfTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, prefix});
    return out;
}

}  // namespace plankora::test
