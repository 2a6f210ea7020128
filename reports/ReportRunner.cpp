#include "ReportRunner.h"

#include "PreviewKeys.h"
#include "ReportLayout.h"

#include "core/config/FilePlacing.h"
#include "core/schema/Schema.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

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

}  // namespace

void TemplateReportRunner::run(const ReportJob& job) {
    const ReportTemplate tmpl = ReportTemplate::load(job.templatePath);
    const QPageSize size = pageSize_ ? *pageSize_ : defaultPageSize();
    const QString title = job.title.isEmpty() ? tmpl.title : job.title;
    if (job.destination == ReportDestination::Printer && QPrinterInfo::availablePrinters().isEmpty())
        throw std::runtime_error("No printer is set up on this computer. Use Print Preview to save the report as a PDF file.");

    QPrinter printer(QPrinter::HighResolution);
    // A PDF is made beside its path and moved there only when complete.
    const QString partial = PartialName(job.pdfPath);
    if (job.destination == ReportDestination::PdfFile) {
        RemovePath(partial);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
    }
    setUp(printer, size, tmpl.landscape, title);

    // The rows are read and the pages laid out off the GUI thread; the pages
    // are painted on it (where the printer and the preview live) a page at
    // a time, the window's events running between them.
    RenderedReport report;
    bool rendered = false;
    std::unique_ptr<PagedReport> pages;
    const auto layOut = [&](ReportProgress& progress, const QSizeF& area) {
        if (!rendered) {
            progress.stage(QStringLiteral("Reading the report's rows..."));
            db::Database print = schema::openDatabase(schema::Kind::Print, job.printDatabasePath);
            report = renderReport(tmpl, print, job.title, &progress);
            print.close();
            rendered = true;
        }
        if (!pages || pages->area() != area)
            pages = std::make_unique<PagedReport>(report, area, &progress);
    };
    const QSizeF area = paintArea(printer);

    switch (job.destination) {
    case ReportDestination::PdfFile:
        try {
            runReportWork(
                parent_, title, [&](ReportProgress& progress) { layOut(progress, area); },
                [&](ReportProgress& progress) { pages->paint(printer, &progress); });
        } catch (...) {
            RemovePath(partial);
            throw;
        }
        // The earlier document stays until the new one is complete in its place.
        if (!MoveIntoPlace(partial, job.pdfPath))
            throw std::runtime_error(QStringLiteral("The PDF file %1 could not be written.").arg(job.pdfPath).toStdString());
        return;
    case ReportDestination::Printer:
        runReportWork(
            parent_, title, [&](ReportProgress& progress) { layOut(progress, area); },
            [&](ReportProgress& progress) { pages->paint(printer, &progress); });
        return;
    case ReportDestination::Preview: {
        runReportWork(parent_, title, [&](ReportProgress& progress) { layOut(progress, area); });
        QPrintPreviewDialog preview(&printer, parent_);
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
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
            const QSizeF targetArea = paintArea(*target);
            try {
                runReportWork(
                    &preview, title, [&](ReportProgress& progress) { layOut(progress, targetArea); },
                    [&](ReportProgress& progress) { pages->paint(*target, &progress); });
            } catch (const ReportCancelled&) {
                cancelled = true;
                QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
            } catch (const std::exception&) {
                // The preview stays empty; the run goes on.
            }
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
