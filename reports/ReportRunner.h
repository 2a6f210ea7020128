#pragma once

// The report layer: a template (ReportTemplate) is filled from the work
// tables of the print database and laid out on pages (ReportLayout.h), with
// the dealer's heading (OperatorInfo) and the page number on every page, to
// a preview window, the printer or a PDF file. The work runs off the GUI
// thread (ReportProgress.h).

#include "ReportProgress.h"
#include "ReportTemplate.h"

#include "core/config/FilePlacing.h"
#include "core/db/Database.h"

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QPrinter;
class QWidget;

namespace plankora {
class Prompter;
}

namespace plankora::reports {

enum class ReportDestination {
    Preview = 0,  // a preview window, from which the operator may print
    Printer = 1,  // the default printer
    PdfFile = 2,  // a PDF file
};

// Fills the work tables a template reads, on the run's connection to the
// print database and on the thread that reads the rows (a connection serves
// only the thread that made it, so a fill opens the others it needs there).
// Its steps are the run's progress. False when it found no rows to report.
using ReportFill = std::function<bool(db::Database& print, ReportProgress& progress)>;

// A run whose fill found no rows: it showed and printed nothing, and the
// caller tells the operator.
class NoReportRows : public std::runtime_error {
public:
    NoReportRows() : std::runtime_error("The report has no rows.") {}
};

// One run of a template.
struct ReportJob {
    QString templatePath;       // the template in the program folder
    QString printDatabasePath;  // "Plankora Printing.mdb" in the program folder
    QString title;              // the window's or the document's title
    ReportDestination destination = ReportDestination::Preview;
    QString pdfPath;            // for PdfFile
    // The work tables' fill, run before the rows are read; none when the
    // caller filled them. The fill, the reading and the layout are one
    // transaction of the print database: a run that fails or is cancelled
    // before its pages are laid out leaves the tables as they were.
    ReportFill fill{};

    // A run of a template of the program folder on the print database beside it.
    static ReportJob inProgramFolder(const QString& programPath, const QString& templateName, const QString& title,
                                     ReportDestination destination) {
        return {programPath + templateName, programPath + QStringLiteral("Plankora Printing.mdb"), title, destination, {}};
    }
};

// What the print dialogs call to run a template; tests put one in that
// records the runs.
class ReportRunner {
public:
    virtual ~ReportRunner() = default;
    // Raises on failure; ReportCancelled when the operator gave the run up,
    // NoReportRows when its fill found nothing to report.
    virtual void run(const ReportJob& job) = 0;
};

// The job's fill alone, on this thread and in one transaction, for a runner
// that shows nothing. Raises NoReportRows when it found no rows.
void fillWorkTables(const ReportJob& job);

// A template filled with the print database's rows, ready to be painted.
struct RenderedReport {
    QString title;
    bool landscape = false;
    QStringList heading;  // the dealer's lines of OperatorInfo, empty ones left out
    QString printedOn;
    QString html;
};

// Fills the template's body with the print database's rows. Raises
// ReportCancelled when the progress says the run was given up.
RenderedReport renderReport(const ReportTemplate& tmpl, db::Database& print, const QString& title,
                            ReportProgress* progress = nullptr);
// A value of the print database as every document prints it: without the
// blanks and line ends around it, and with the blanks inside a length
// (4' 3 3/4", (8) 12', 1.234 m) made non-breaking, so that a line never
// ends in the middle of a length; the separators between lengths may break.
QString printedText(const QString& value);
// Lays the report out on the printer's pages and paints them: the heading
// and the title at the top of every page, the date and "Page n of m" at the
// foot.
void paintReport(const RenderedReport& report, QPrinter& printer);
// Letter in the United States and Canada, A4 elsewhere.
QPageSize defaultPageSize();

// The program's runner: renders the template and sends it where the job
// says. A print from the preview window that fails is told through the
// prompter, naming the file or the printer (and a full disk as such); one
// that fails or is cancelled leaves the preview open. A PDF file is painted,
// finished, made durable and moved under its name off the GUI thread, under
// the progress window, and only once the writer and every write to the file
// went through and the file ends as a whole PDF ends: otherwise no file is
// left, and a file of that name from before is as it was.
class TemplateReportRunner : public ReportRunner {
public:
    explicit TemplateReportRunner(Prompter& prompter, QWidget* parent = nullptr) : prompter_(prompter), parent_(parent) {}
    void setPageSize(const QPageSize& size) { pageSize_ = size; }
    // The tests' stand-in for a disk that fills up while a PDF is written
    // (FilePlacing.h); asked on the thread that writes.
    void setWriteFault(WriteFault fault) { writeFault_ = std::move(fault); }
    void run(const ReportJob& job) override;

private:
    Prompter& prompter_;
    QWidget* parent_;
    std::optional<QPageSize> pageSize_;
    WriteFault writeFault_;
};

// A PDF file that could not be written whole, in the operator's words:
// the file, why, and that an earlier file of that name is as it was.
class PdfNotWritten : public std::runtime_error {
public:
    PdfNotWritten(const QString& file, const QString& why, bool diskFull);
    QString text() const { return QString::fromUtf8(what()); }
    bool diskFull() const { return diskFull_; }

private:
    bool diskFull_;
};

// Whether the bytes of a PDF file end as a whole one ends: its last line
// "%%EOF", after "startxref" and the offset of its cross-reference table,
// which lies within the file.
bool PdfEndsWhole(qint64 size, const std::function<QByteArray(qint64 offset, qint64 size)>& read);

}  // namespace plankora::reports
