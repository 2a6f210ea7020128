/*
 * Turns template text into a ReportTemplate: header lines are read one by one up to the "---"
 * line, and what follows is kept as the body without being examined. load reads the file and hands
 * its text to parse, which passes each data line to parseData and then checks the result against
 * the sections already collected. The first problem raises TemplateError, so a caller gets a
 * complete template or none at all.
 */
#include "ReportTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace plankora::reports {

namespace {

// A letter or underscore comes first, then letters, digits, underscores or #: ProductSKU# passes,
// while 2ndCut and an empty string fail.
bool isName(const QString& s) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_#]*$"));
    return name.match(s).hasMatch();
}

DataSection parseData(const QString& value, const QString& where) {
    // "<name> from <table> [sort <col> [desc], ...] [group <col>]"
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\S+)\s+from\s+(\S+)(?:\s+sort\s+(.+?))?(?:\s+group\s+(\S+))?(?:\s+within\s+(\S+)\s+by\s+(\S+))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // The clauses must come in the order sort, group, within, in any letter case. The sort text is
    // matched as short as possible, so "sort A, B desc group C" captures "A, B desc" and "C"
    // instead of swallowing the group clause. A clause left out gives an empty capture.
    const auto m = re.match(value);
    if (!m.hasMatch())
        throw TemplateError(QStringLiteral("%1: a data line reads \"<name> from <table> [sort ...] [group ...] [within <section> by <column>]\"").arg(where));
    DataSection d;
    d.name = m.captured(1);
    d.table = m.captured(2);
    d.group = m.captured(4);
    d.parent = m.captured(5);
    d.link = m.captured(6);
    if (!isName(d.name) || !isName(d.table) || (!d.group.isEmpty() && !isName(d.group)) ||
        (!d.parent.isEmpty() && (!isName(d.parent) || !isName(d.link))))
        throw TemplateError(QStringLiteral("%1: \"%2\" is no name").arg(where, value));
    if (m.hasCaptured(3)) {
        for (const QString& part : m.captured(3).split(QLatin1Char(','))) {
            // An empty part still splits into one empty word, which isName refuses, so "sort A,,B"
            // raises an error.
            const QStringList words = part.simplified().split(QLatin1Char(' '));
            if (words.isEmpty() || words.size() > 2 || !isName(words[0]))
                throw TemplateError(QStringLiteral("%1: sort \"%2\" is no column").arg(where, part.trimmed()));
            SortKey key{words[0], false};
            if (words.size() == 2) {
                if (words[1].compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0)
                    key.descending = true;
                else if (words[1].compare(QStringLiteral("asc"), Qt::CaseInsensitive) != 0)
                    throw TemplateError(QStringLiteral("%1: sort \"%2\" ends in asc or desc").arg(where, part.trimmed()));
            }
            d.sort.push_back(key);
        }
    }
    return d;
}

}  // namespace

ReportTemplate ReportTemplate::parse(const QString& text, const QString& fileName) {
    ReportTemplate t;
    t.fileName = fileName;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int i = 0;
    bool sawBody = false;
    for (; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString where = QStringLiteral("%1 line %2").arg(fileName.isEmpty() ? QStringLiteral("template") : fileName).arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line == QStringLiteral("---")) {
            sawBody = true;
            // The break skips the loop's own step, so i is moved past the separator here: with
            // "---" at index 5 the body starts at index 6.
            ++i;
            break;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        // Refuses a line without a colon (-1) and one with an empty key (0). Later colons stay
        // part of the value.
        if (colon < 1)
            throw TemplateError(QStringLiteral("%1: \"key: value\" expected").arg(where));
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QStringLiteral("title")) {
            t.title = value;
        } else if (key == QStringLiteral("orientation")) {
            if (value.compare(QStringLiteral("landscape"), Qt::CaseInsensitive) == 0)
                t.landscape = true;
            else if (value.compare(QStringLiteral("portrait"), Qt::CaseInsensitive) != 0)
                throw TemplateError(QStringLiteral("%1: orientation is portrait or landscape").arg(where));
        } else if (key == QStringLiteral("data")) {
            DataSection d = parseData(value, where);
            for (const auto& other : t.sections)
                if (other.name.compare(d.name, Qt::CaseInsensitive) == 0)
                    throw TemplateError(QStringLiteral("%1: a second section \"%2\"").arg(where, d.name));
            // d is not in the list yet, so a section can name neither itself nor a later one as
            // its parent, and nesting cannot form a loop.
            if (!d.parent.isEmpty()) {
                bool known = false;
                for (const auto& other : t.sections)
                    known = known || other.name.compare(d.parent, Qt::CaseInsensitive) == 0;
                if (!known)
                    throw TemplateError(QStringLiteral("%1: \"%2\" is within a section not given before it").arg(where, d.name));
            }
            t.sections.push_back(d);
        } else {
            throw TemplateError(QStringLiteral("%1: unknown key \"%2\"").arg(where, key));
        }
    }
    if (!sawBody)
        throw TemplateError(QStringLiteral("%1: no \"---\" line before the body").arg(fileName.isEmpty() ? QStringLiteral("template") : fileName));
    t.body = lines.mid(i).join(QLatin1Char('\n'));
    return t;
}

ReportTemplate ReportTemplate::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw TemplateError(QStringLiteral("The report template %1 could not be read.").arg(path));
    // Text mode turns CRLF into LF, so the body holds plain line feeds. Error texts get the file
    // name without its folder.
    return parse(QString::fromUtf8(f.readAll()), QFileInfo(path).fileName());
}

}  // namespace plankora::reports
