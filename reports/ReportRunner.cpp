#include "ReportRunner.h"

#include "PreviewKeys.h"
#include "ReportLayout.h"

#include "core/config/FilePlacing.h"
#include "core/context/Prompter.h"
#include "core/context/WorkstationStores.h"
#include "core/schema/Schema.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <utility>

namespace plankora::reports {

void paintReport(const RenderedReport& report, QPrinter& printer) { PagedReport(report, paintArea(printer)).paint(printer); }

QPageSize defaultPageSize() {
    const auto territory = QLocale().territory();
    if (territory == QLocale::UnitedStates || territory == QLocale::Canada)
        return QPageSize(QPageSize::Letter);
    return QPageSize(QPageSize::A4);
}

namespace {

void setUp(QPrinter& printer, const QPageSize& size, bool landscape, const QString& title) {
    printer.setPageSize(size);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Plankora"));
}

// The preview window. A print from it that fails or is cancelled leaves it
// open, so that the operator may print again or close it.
class PreviewWindow : public QPrintPreviewDialog {
public:
    using QPrintPreviewDialog::QPrintPreviewDialog;

    // The close that follows the print that just ended is left undone. The
    // window closes right after a print, before any event runs; should it
    // not, the next close is a close again.
    void stayOpen() {
        stayOpen_ = true;
        QTimer::singleShot(0, this, [this] { stayOpen_ = false; });
    }
    void done(int result) override {
        if (std::exchange(stayOpen_, false))
            return;
        QPrintPreviewDialog::done(result);
    }

private:
    bool stayOpen_ = false;
};

QString fileNotWritten(const QString& file) {
    return QStringLiteral("Plankora could not save the report as the PDF file\n%1\n\nNothing was saved under that name; a file "
                          "of that name from before is as it was. Check that the folder exists, that you may save files in "
                          "it and that the disk has room, then print again.")
        .arg(file);
}

// Hands what the PDF writer writes to the file beside its name, in large
// blocks, every block checked; what is left is handed over on close.
class PdfFileDevice : public QIODevice {
public:
    explicit PdfFileDevice(PartialFile& file) : file_(file) {}

    void close() override {
        file_.flush();
        QIODevice::close();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override { return file_.write(data, size) ? size : -1; }

private:
    PartialFile& file_;
};

// The PDF file is in place, but its job failed after (what the disk holds
// beside it is told as it is).
QString savedButFailedAfter(const QString& file, const Placed& placed) {
    return QStringLiteral("Plankora saved the report as the PDF file\n%1\n\n%2").arg(file, placed.inPlaceNote());
}

// Paints the pages into the PDF file beside `file`, with the page, the
// resolution and the names of the printer's settings, finishes it, checks
// it and moves it over `file`. Raises PdfNotWritten, with no file left
// beside and the earlier one as it was. Returns what the operator is told
// of a file saved whose job failed after it was in place (the earlier one
// left beside it, gone, or the change not confirmed by the disk); empty
// when all is done.
[[nodiscard]] QString writePdfFile(const PagedReport& pages, const QPrinter& settings, const QString& file, const WriteFault& fault,
                  ReportProgress& progress) {
    PartialFile out(file, fault);
    const auto failed = [&](const QString& why, bool diskFull) { return PdfNotWritten(file, why, diskFull); };
    if (!out.problem())
        throw failed(out.problem().problem(), out.problem().diskFull());
    PdfFileDevice device(out);
    device.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&device);
        writer.setResolution(settings.resolution());
        writer.setPageLayout(settings.pageLayout());
        writer.setTitle(settings.docName());
        writer.setCreator(settings.creator());
        writer.setPdfVersion(settings.pdfVersion());
        try {
            pages.paint(writer, &progress);
        } catch (const ReportCancelled&) {
            throw;
        } catch (const std::exception& e) {
            // A write that failed is the cause the operator can act on.
            if (!out.problem())
                throw failed(out.problem().problem(), out.problem().diskFull());
            throw failed(QString::fromUtf8(e.what()), false);
        }
    }
    device.close();
    if (!out.problem())
        throw failed(out.problem().problem(), out.problem().diskFull());
    if (!PdfEndsWhole(out.size(), [&](qint64 offset, qint64 size) { return out.read(offset, size); }))
        throw failed(QStringLiteral("the PDF writer left the file incomplete"), false);
    progress.stage(QStringLiteral("Saving %1...").arg(QFileInfo(file).fileName()));
    const Placed placed = out.place();
    if (placed)
        return {};
    if (placed.inPlace())
        return savedButFailedAfter(file, placed);
    throw failed(placed.problem(), placed.diskFull());
}

QString notPrinted(const QString& printer) {
    return QStringLiteral("Plankora could not print the report on the printer %1.\n\nCheck that the printer is switched on "
                          "and set up on this computer, then print again.")
        .arg(printer);
}

}  // namespace

PdfNotWritten::PdfNotWritten(const QString& file, const QString& why, bool diskFull)
    : std::runtime_error((diskFull ? QStringLiteral("Plankora could not save the report as the PDF file\n%1\n\nThe disk is full "
                                                    "(%2). Nothing was saved under that name; a file of that name from before "
                                                    "is as it was. Make room on the disk, or save the report on another one, "
                                                    "then print again.")
                                         .arg(file, why)
                                   : fileNotWritten(file) + QStringLiteral("\n\n(%1)").arg(why))
                             .toStdString()),
      diskFull_(diskFull) {}

bool PdfEndsWhole(qint64 size, const std::function<QByteArray(qint64 offset, qint64 size)>& read) {
    constexpr qint64 kTail = 1024;
    const qint64 from = std::max<qint64>(0, size - kTail);
    QByteArray tail = read(from, size - from);
    if (tail.size() != size - from)
        return false;
    // The last line is "%%EOF", line breaks after it allowed.
    while (!tail.isEmpty() && (tail.endsWith('\n') || tail.endsWith('\r') || tail.endsWith(' ')))
        tail.chop(1);
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype start = tail.lastIndexOf("startxref");
    if (start < 0)
        return false;
    bool ok = false;
    const qint64 xref = tail.mid(start + 9, tail.size() - 5 - start - 9).trimmed().toLongLong(&ok);
    if (!ok || xref < 0 || xref >= from + start)
        return false;
    // The offset leads to the cross-reference table.
    return read(xref, 4) == "xref";
}

void fillWorkTables(const ReportJob& job) {
    if (!job.fill)
        return;
    ReportProgress progress;
    db::Database print = schema::openDatabase(schema::Kind::Print, job.printDatabasePath);
    db::Transaction t(print);
    const bool found = job.fill(print, progress);
    // With no rows the emptied tables stay empty.
    t.commit();
    if (!found)
        throw NoReportRows();
}

void TemplateReportRunner::run(const ReportJob& job) {
    const ReportTemplate tmpl = ReportTemplate::load(job.templatePath);
    const QPageSize size = pageSize_ ? *pageSize_ : defaultPageSize();
    const QString title = job.title.isEmpty() ? tmpl.title : job.title;
    if (job.destination == ReportDestination::Printer && QPrinterInfo::availablePrinters().isEmpty())
        throw std::runtime_error("No printer is set up on this computer. Use Print Preview to save the report as a PDF file.");

    QPrinter printer(QPrinter::HighResolution);
    if (job.destination == ReportDestination::PdfFile)
        printer.setOutputFormat(QPrinter::PdfFormat);
    setUp(printer, size, tmpl.landscape, title);

    // The rows are read and the pages laid out off the GUI thread; the pages
    // are painted on it (where the printer and the preview live) a page at
    // a time, the window's events running between them.
    RenderedReport report;
    bool rendered = false;
    std::unique_ptr<PagedReport> pages;
    const auto layOut = [&](ReportProgress& progress, const QSizeF& area) {
        if (!rendered) {
            // The fill, the reading and the first layout are one
            // transaction: given up half-way, they leave the print
            // database as it was.
            db::Database print = schema::openDatabase(schema::Kind::Print, job.printDatabasePath);
            db::Transaction t(print);
            if (job.fill && !job.fill(print, progress)) {
                t.commit();
                throw NoReportRows();
            }
            progress.stage(QStringLiteral("Reading the report's rows..."));
            report = renderReport(tmpl, print, job.title, &progress);
            pages = std::make_unique<PagedReport>(report, area, &progress);
            t.commit();
            rendered = true;
        }
        if (!pages || pages->area() != area)
            pages = std::make_unique<PagedReport>(report, area, &progress);
    };
    // Lays the pages out for the printer's page (again where it changed) and
    // paints them on it.
    const auto layOutAndPaint = [&](QWidget* over, QPrinter& target) {
        const QSizeF area = paintArea(target);
        runReportWork(
            over, title, [&](ReportProgress& progress) { layOut(progress, area); },
            [&](ReportProgress& progress) { pages->paint(target, &progress); });
    };
    // A PDF file is laid out, painted, finished and placed off the GUI
    // thread: the earlier document stays until the new one is whole in its
    // place.
    const auto layOutAndWrite = [&](QWidget* over, const QPrinter& settings, const QString& file) {
        const QSizeF area = paintArea(settings);
        QString failedAfter;
        runReportWork(over, title, [&](ReportProgress& progress) {
            layOut(progress, area);
            failedAfter = writePdfFile(*pages, settings, file, writeFault_, progress);
        });
        if (!failedAfter.isEmpty())
            prompter_.message(failedAfter, kAppTitle, Prompter::Icon::Warning);
    };

    switch (job.destination) {
    case ReportDestination::PdfFile:
        layOutAndWrite(parent_, printer, job.pdfPath);
        return;
    case ReportDestination::Printer:
        layOutAndPaint(parent_, printer);
        return;
    case ReportDestination::Preview: {
        runReportWork(parent_, title, [&](ReportProgress& progress) { layOut(progress, paintArea(printer)); });
        PreviewWindow preview(&printer, parent_);
        preview.setWindowTitle(report.title);
        // The tool bar's two boxes, which carry no label: the zoom and the page.
        for (QComboBox* zoom : preview.findChildren<QComboBox*>()) {
            zoom->setAccessibleName(QStringLiteral("Zoom"));
            if (zoom->lineEdit())
                zoom->lineEdit()->setAccessibleName(QStringLiteral("Zoom"));
        }
        for (QLineEdit* page : preview.findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(page->parentWidget()))
                page->setAccessibleName(QStringLiteral("Page"));
        // The preview's pages, and those of the printer it prints on, are
        // painted the same way; a page set up anew is laid out anew.
        bool cancelled = false;
        const auto showPages = [&](QPrinter& target) {
            try {
                layOutAndPaint(&preview, target);
            } catch (const ReportCancelled&) {
                cancelled = true;
                QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
            } catch (const std::exception&) {
                // The preview stays empty; the run goes on.
            }
        };
        // A print to a PDF file is written beside the file's name and moved
        // there once whole, so a print that fails or is cancelled leaves no
        // file, and a file of that name from before as it was.
        const auto print = [&](QPrinter& target) {
            const QString file = target.outputFormat() == QPrinter::PdfFormat ? target.outputFileName() : QString();
            try {
                if (file.isEmpty())
                    layOutAndPaint(&preview, target);
                else
                    layOutAndWrite(&preview, target, file);
                return;
            } catch (const ReportCancelled&) {
            } catch (const PdfNotWritten& e) {
                prompter_.message(e.text(), kAppTitle, Prompter::Icon::Critical);
            } catch (const std::exception&) {
                prompter_.message(file.isEmpty() ? notPrinted(target.printerName()) : fileNotWritten(file), kAppTitle,
                                  Prompter::Icon::Critical);
            }
            preview.stayOpen();
        };
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            // The preview paints its pages through a recording engine of its
            // own; a print paints on the printer's.
            if (target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture)
                showPages(*target);
            else
                print(*target);
        });
        offerCommandsByKeys(preview);
        preview.setWindowState(Qt::WindowMaximized);
        preview.exec();
        if (cancelled)
            throw ReportCancelled();
        return;
    }
    }
}

}  // namespace plankora::reports
