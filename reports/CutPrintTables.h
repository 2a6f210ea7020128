#pragma once

// The work tables of the print dialog's three documents: order details, the
// cut list (preliminary from the cut engine's patterns, saved from a
// deducted cut order) and the shipping ticket in its two styles; with the
// small routines they share. No widgets: the dialog hands its choices over.

#include "core/db/Database.h"
#include "cutting/CCutEngine.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace plankora {

class CApplication;
class COrder;
class COrdersCollection;
class cCutPatterns;

namespace reports {

// The print database is missing; the operator has been told, and the print
// run ends.
class PrintDatabaseMissing : public std::runtime_error {
public:
    PrintDatabaseMissing() : std::runtime_error("The print database could not be opened.") {}
};

class CutPrintTables {
public:
    explicit CutPrintTables(CApplication& app) : app_(app) {}

    // What the builders read of the print dialog.
    int32_t CutOrderID = 0;
    int32_t OrderSource = 2;  // 1: the dialog was given one order
    std::shared_ptr<COrdersCollection> Orders;
    int32_t ShipOrientation = 0;  // 0 Vertical, 1 Horizontal
    QString ShippingNotes;        // the dialog's ticket notes
    bool ShippingLabels = true;   // plot labels on the ticket
    QString MainWindowCutNotes;   // the cut-list notes of the main window

    // Shared routines.
    db::Database OpenPrintDatabase();  // PrintDatabaseMissing when missing
    // Empties a work table of the print database (only those the program
    // knows can be named).
    static void ClearDBTable(db::Database& print, const QString& table);
    // Drops the work table when the database has it.
    static void DropTable(db::Database& print, const QString& table);
    // One ReportComments row; any failure is shown and the caller goes on.
    void InsertReportComment(const QString& desc, const QString& comment, db::Database* print = nullptr);
    int16_t GetOrderLegendCount(int32_t cutOrderID);
    bool HasMultipleOrders(int32_t cutOrderID);

    // Order details (the dialog empties both tables first).
    void UpdateOrderDetails(bool includeLabels);

    // Cut list.
    void SetPreliminaryHeader();
    void UpdatePreliminaryLegend();
    bool UpdatePreliminaryCutList(const cCutPatterns* patterns, bool includeLabels, const QString& notes);
    void UpdateCutListLegend();
    bool UpdateCutList(bool includeLabels, const QString& notes);
    void UpdateCutListCustInfo();

    // Shipping ticket.
    bool UpdateShippingTicketItems(bool includeLabels);
    bool UpdateShippingTicketCutList();

    // A length in decimal inches as the workstation shows lengths.
    QString lengthText(float inches);
    // The fall column of a cut list (FallText in the workstation's unit).
    QString fallText(const FallSplit& split);

private:
    bool shippingTicket(bool onSiteCutList, bool includeLabels);
    void copyTicketAddresses(db::Database& print);
    void UpdateShippingTicketNoncuttable(db::Database& print, bool includeLabels);
    QString shipDateText(COrder& order);

    CApplication& app_;
};

}  // namespace reports
}  // namespace plankora
