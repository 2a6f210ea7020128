#pragma once

// The work tables of the inventory and history reports: each builder copies
// the rows of a stored query of the dealer database into its table of the
// print database, those of the workstation's report selection only, lengths
// turned into text in the workstation's display unit. No widgets: the report
// dialogs hand their choices over.

#include "ReportSelection.h"

#include "core/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace plankora {

class CApplication;

namespace reports {

// A history period: from the first moment of start to the last of end.
struct HistoryPeriod {
    QDate start;
    QDate end;
    QString accumulate = QStringLiteral("yyyy");  // "d", "m", "q" or "yyyy"
};

// Which picker the period check sent the operator back to.
enum class PeriodField { None, Start, End };

struct PeriodCheck {
    std::optional<HistoryPeriod> period;  // none: the check failed and nothing runs
    PeriodField focus = PeriodField::None;
};

// The period check of the history reports. Texts are the pickers' (empty
// when a picker holds no date); valid ones are rewritten in the short date
// form. Both empty: from 1 January 1900 to today (fiveYearsAhead: to five
// years from today). One empty: message 10717. Otherwise each must be a date
// no later than now and the start no later than the end.
PeriodCheck CheckHistoryPeriod(CApplication& app, QString& startText, QString& endText, bool fiveYearsAhead,
                               const QDateTime& now = QDateTime::currentDateTime());

// The date a history period text names: "3/2005" the first day of that month,
// "2005" 1 January of that year, a day's date that day.
std::optional<QDate> PeriodDate(const QString& dateGroup);

// The default since dates of the inventory reports.
inline const QDate kCurrentInventorySince{1000, 1, 1};
inline const QDate kLowInventorySince{1900, 1, 1};

class ReportProgress;

class ReportTables {
public:
    // Copies from the dealer database into the print database, both
    // connections of the thread that fills (a report run fills on a thread
    // of its own, ReportJob::fill); lengths are written in `unitType`, the
    // workstation's display unit (OutputUnitType). With a progress, each row
    // is a step, and a run given up raises ReportCancelled between rows.
    ReportTables(db::Database dealer, db::Database print, QString unitType, ReportSelection selection = {},
                 ReportProgress* progress = nullptr);

    // Each builder empties its own tables and adds its rows in one
    // transaction, so a failure or a cancel leaves the tables as they were.
    // True when it added rows; false when there were none, and the emptied
    // tables stay empty.
    bool FillCurrentInventory(const QDate& since);
    bool FillLowInventory(const QDate& since);

    enum class CustomerMode { Without = 1, With = 2 };
    enum class ReportSort { ByCustomer = 1, ByTimePeriod = 2 };
    enum class CutSort { ByLength = 1, ByRank = 2 };
    // Rows are written in the report's order, chosen from a fixed list by
    // the three modes.
    bool FillCutHistory(const HistoryPeriod& period, CustomerMode customers, ReportSort reportSort, CutSort cutSort);

    enum class VendorMode { Without = 1, With = 2 };
    bool FillPurchaseHistory(const HistoryPeriod& period, VendorMode vendors);

    bool FillWasteHistory(const HistoryPeriod& period);

    // A length in decimal inches as the workstation shows lengths.
    QString lengthText(double inches) const;

private:
    bool fillInventory(const QString& query, const QString& table, const QDate& since, bool lowInventory);
    // One more row written: the progress's step.
    void added(int rows);

    db::Database dealer_;
    db::Database print_;
    QString unitType_;
    ReportSelection selection_;
    ReportProgress* progress_;
};

}  // namespace reports
}  // namespace plankora
