// The orders tab's records: customers, locations, orders and order items.

#include "OrdersTab.h"

#include "FormBuilding.h"

#include "app/CApplication.h"
#include "controls/FocusBack.h"
#include "controls/frmFind.h"
#include "controls/frmProducts.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "jobimport/frmImportFromVelstron.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "reports/frmCutPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace plankora {

using namespace formbuild;

namespace {

// A name in a sorted list: "acme builders" comes before "Zenith Homes", as a
// person reads the list; names that differ only in letter case keep a fixed
// order between them.
class NameListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // The tie-break matters for names such as "Acme" and "acme": the first comparison gives 0, and
    // the second puts "Acme" first because its capital has the lower code. Without it neither
    // would come before the other and their order could vary.
    bool operator<(const QListWidgetItem& other) const override {
        const int byLetters = text().compare(other.text(), Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : text() < other.text();
    }
};

}  // namespace

namespace {

// The text is cut at the first carriage return plus line feed, so "Beams\r\nsecond floor" gives
// "Beams". A lone line feed does not count as an end, and a text without the pair comes back
// whole.
QString firstLine(const QString& text) {
    const int end = text.indexOf(QStringLiteral("\r\n"));
    return end < 0 ? text : text.left(end);
}

}  // namespace

// ---- Customers and locations ------------------------------------------------

void OrdersTab::FillCustomerList(ReadCustomers read) {
    if (!oCustomers)
        return;
    // Read before the list is emptied: a read that fails (the dealer
    // database out of reach) leaves the list as it was.
    if (read == ReadCustomers::Again)
        oCustomers->Refresh();
    lstCustomer->clear();
    for (int i = 0; i < oCustomers->Count(); ++i) {
        auto* item = new NameListItem(oCustomers->itemAt(i)->Name());
        // The list is sorted by name, so a row says nothing about the place in oCustomers. Each
        // row carries its collection index plus 1, and every reader takes the 1 off again before
        // calling findAt.
        item->setData(kItemData, i + 1);
        lstCustomer->addItem(item);
    }
    // The customer made current is selected once: by the list's click, or
    // else here (its locations and orders are read once a refill).
    const int selectedBefore = customerSelections_;
    // The current customer is found again by name, because the refill replaced all the rows. With
    // no current customer the first row is taken, which is what the cancel and delete paths rely
    // on after they reset oCustomer.
    if (oCustomer) {
        const auto found = lstCustomer->findItems(oCustomer->Name(), Qt::MatchExactly);
        if (!found.isEmpty())
            lstCustomer->setCurrentItem(found.first());
    } else if (lstCustomer->count() > 0) {
        lstCustomer->setCurrentRow(0);
    }
    // The counter tells whether the list's click already did the work. If it stood at 5 and the
    // click reached SelectCustomer it is now 6, and nothing more is needed. If the click returned
    // early because the customer was unchanged it is still 5, and the selection is made here.
    if (customerSelections_ == selectedBefore)
        SelectCustomer();
}

// Starts the chain that fills the tab from the top down: customer name, location list, address,
// then the orders grid. With no current row oCustomer keeps its value, so callers that want it
// empty must reset it themselves.
void OrdersTab::SelectCustomer() {
    ++customerSelections_;
    if (QListWidgetItem* item = lstCustomer->currentItem())
        oCustomer = oCustomers->findAt(item->data(kItemData).toInt() - 1);
    txtCustomerName->InitializeText(oCustomer ? oCustomer->Name() : QString());
    for (QPushButton* b : {cmdAddLocation, cmdEditCustomer, cmdDeleteCustomer})
        b->setEnabled(oCustomer != nullptr);
    FillLocationList();
}

void OrdersTab::lstCustomer_Click() {
    QListWidgetItem* item = lstCustomer->currentItem();
    if (!item || !oCustomers)
        return;
    // The comparison is between objects, not IDs, so a click on the customer already shown costs
    // no reading. dtpHistoryCutoffDate_Change resets oCustomer first precisely to get past this
    // check.
    if (oCustomers->findAt(item->data(kItemData).toInt() - 1) == oCustomer)
        return;
    BusyPointer busy(app_->prompter());
    SetMode(1, 1);
    // The row is looked up again after SetMode instead of through item. Should leaving the mode
    // refill the list, its old rows are deleted and the earlier pointer would be left dangling.
    if (QListWidgetItem* chosen = lstCustomer->currentItem())
        oCustomer = oCustomers->findAt(chosen->data(kItemData).toInt() - 1);
    // Everything that belongs to the previous customer goes before the new one is shown. With
    // oLocation and oOrder empty, the two calls below blank the address, the orders grid and the
    // shipping boxes, and SelectCustomer then fills them afresh.
    oLocation.reset();
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    ShowLocationAddress();
    ShowShippingInfo();
    SelectCustomer();
}

void OrdersTab::FillLocationList() {
    // Read again, unless the first look reads them now; before the list is
    // emptied, as the customers.
    if (oCustomer && oCustomer->locationsLoaded())
        oCustomer->Locations().Refresh(oCustomer->CustomerID());
    lstLocation->clear();
    // The null test must come first, as the count is asked of the customer. Without a location
    // there is nothing to hang an order on, so adding an order is disabled along with editing and
    // deleting the location.
    if (!oCustomer || oCustomer->Locations().Count() == 0) {
        EnableShippingFields(false);
        for (QPushButton* b : {cmdAddOrder, cmdEditLocation, cmdDeleteLocation})
            b->setEnabled(false);
    } else {
        auto& locations = oCustomer->Locations();
        for (int i = 0; i < locations.Count(); ++i) {
            auto* item = new QListWidgetItem(locations.itemAt(i)->Name());
            item->setData(kItemData, i + 1);
            lstLocation->addItem(item);
        }
        lstLocation->setCurrentRow(0);
        cmdAddOrder->setEnabled(true);
    }
    // Runs for both branches. When the first row was selected by its click the address is already
    // shown, but a click that found the same location did nothing, and the address and grid still
    // have to be drawn from the refilled list.
    ShowLocationAddress();
}

// Moves the selection to the row of a location ID and lets the list's click do the loading. An ID
// that is not listed leaves the selection as it was, so cmdFind_Click checks oLocation afterwards.
// A customer must be current whenever the list has rows.
void OrdersTab::showLocation(int32_t locationID) {
    for (int i = 0; i < lstLocation->count(); ++i) {
        const auto l = oCustomer->Locations().findAt(lstLocation->item(i)->data(kItemData).toInt() - 1);
        if (l && l->LocationID() == locationID) {
            lstLocation->setCurrentRow(i);
            return;
        }
    }
}

void OrdersTab::lstLocation_Click() {
    QListWidgetItem* item = lstLocation->currentItem();
    if (!item || !oCustomer)
        return;
    // As in lstCustomer_Click, a click on the location already open changes nothing. For another
    // one the tab goes back to browsing before oLocation is replaced, so that an open order is
    // left while its own location is still current.
    if (oCustomer->Locations().findAt(item->data(kItemData).toInt() - 1) != oLocation) {
        BusyPointer busy(app_->prompter());
        SetMode(1, 1);
        grdOrderDetails->setRows(1);
        SelectLocation();
    }
    cmdAddOrder->setEnabled(true);
}

void OrdersTab::SelectLocation() {
    QListWidgetItem* item = lstLocation->currentItem();
    if (!item || !oCustomer)
        return;
    // The steps have an order: the location is set before ShowLocationAddress, which also fills
    // the grid from it, and the order is dropped before ShowShippingInfo, which blanks its boxes
    // when there is none.
    oLocation = oCustomer->Locations().findAt(item->data(kItemData).toInt() - 1);
    ShowLocationAddress();
    oOrder.reset();
    oOrderDetail.reset();
    ShowShippingInfo();
    for (QPushButton* b : {cmdEditLocation, cmdDeleteLocation, cmdAddOrder})
        b->setEnabled(true);
    EnableOrderButtons(true);
}

void OrdersTab::ShowLocationAddress() {
    ctlTextBoxPlus* boxes[] = {txtLocation,     txtLocationAddress, txtLocationCity, txtLocationState,
                               txtLocationZip,  txtLocationPhone,   txtLocationFax};
    if (!oLocation) {
        for (auto* box : boxes)
            box->InitializeText(QString());
        {
            FlagScope filling(bFilling);
            cboLocationCountry->setCurrentIndex(-1);
        }
        EnableShippingFields(false);
    } else {
        const CAddress& a = oLocation->BillTo();
        const QString texts[] = {oLocation->Name(), a.Street(), a.City(), a.State(), a.ZIP(), a.Phone(), a.Fax()};
        // The boxes and texts are paired by position alone: box 0 is the location name, box 6 the
        // fax. A box added to one array needs its text at the same place in the other.
        for (size_t i = 0; i < std::size(boxes); ++i)
            boxes[i]->InitializeText(texts[i]);
        // Goes through cboLocationCountry_Click, which puts the same country back into the address
        // and, unless bFilling is set, stores it as the default. Showing a location therefore also
        // makes its country the default one.
        SelectComboItemData(cboLocationCountry, a.CountryID());
    }
    FillOrdersGrid();
}

void OrdersTab::FillCountryCombos() {
    auto rs = app_->Database().openRecordset(QStringLiteral("SELECT CountryID, Name FROM Country ORDER BY Name"), {},
                                             db::RecordsetType::Snapshot);
    // The rows are collected first because both combos are filled from the same single query.
    std::vector<std::pair<QString, int32_t>> countries;
    for (; !rs.eof(); rs.moveNext())
        countries.emplace_back(rs.value(1).toString(), rs.value(0).toInt());
    if (countries.empty()) {
        cboLocationCountry->setEnabled(false);
        cboShipAddCountry->setEnabled(false);
        return;
    }
    for (QComboBox* combo : {cboLocationCountry, cboShipAddCountry}) {
        combo->clear();
        for (const auto& [name, id] : countries)
            combo->addItem(name, id);
        // Qt makes the first entry current when it is added to an empty combo. The selection is
        // cleared here so that a default country that is missing or not listed leaves the combo
        // blank instead of showing whichever name sorts first.
        combo->setCurrentIndex(-1);
    }
    GetDefaultCountry(cboLocationCountry);
    GetDefaultCountry(cboShipAddCountry);
}

void OrdersTab::GetDefaultCountry(QComboBox* combo) {
    QVariant stored;
    app_->GetDefault(QStringLiteral("Default Country"), true, stored);
    // A stored default that is no number is looked up as 0. If no country has that ID,
    // SelectComboItemData returns without touching the combo.
    const auto id = convert::number(stored);
    SelectComboItemData(combo, id ? static_cast<int32_t>(*id) : 0);
}

// Calls the click handler itself rather than relying on a signal: setting an index that is already
// current changes nothing in Qt, yet the labels and the open record must still follow.
void OrdersTab::SelectComboItemData(QComboBox* combo, int32_t itemData) {
    const int index = combo->findData(itemData, kItemData);
    if (index < 0)
        return;  // the earlier selection stays
    combo->setCurrentIndex(index);
    // Selecting an entry from code is a click on it.
    if (combo == cboLocationCountry)
        cboLocationCountry_Click();
    else
        cboShipAddCountry_Click();
}

// The labels go by the position in the combo, not by the country's ID, so they depend on the ORDER
// BY Name in FillCountryCombos. Positions 0 and 1 share one pair of labels and 2 has the other; a
// blank combo or a later position leaves the labels as they are.
void OrdersTab::countryLabels(QComboBox* combo, QLabel* zip, QLabel* state) {
    const int position = combo->currentIndex();
    if (position == 0 || position == 1) {
        zip->setText(QStringLiteral("Postal Code:"));
        state->setText(QStringLiteral("Province:"));
    } else if (position == 2) {
        zip->setText(QStringLiteral("Zip Code:"));
        state->setText(QStringLiteral("State:"));
    }
}

void OrdersTab::cboLocationCountry_Click() {
    const int index = cboLocationCountry->currentIndex();
    // The record is written just for a real choice with a location open. The labels are updated
    // outside this test, so they follow the combo even while it is being filled.
    if (!bFilling && index >= 0 && oLocation) {
        const int32_t id = cboLocationCountry->itemData(index, kItemData).toInt();
        oLocation->BillTo().setCountryID(id);
        app_->SaveDefault(QStringLiteral("Default Country"), id);
        if (lMode == OrdersTabModes::kAddLocation || lMode == OrdersTabModes::kEditLocation)
            cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    }
    countryLabels(cboLocationCountry, lblCustAddZip, lblCustAddState);
}

void OrdersTab::cboShipAddCountry_Click() {
    const int index = cboShipAddCountry->currentIndex();
    // ShowShippingInfo holds bFilling when it selects the country, so showing an order reaches
    // just the labels. A choice by the operator also writes the order's address and the stored
    // default.
    if (!bFilling && index >= 0 && oOrder) {
        const int32_t id = cboShipAddCountry->itemData(index, kItemData).toInt();
        oOrder->ShipToAddress().setCountryID(id);
        app_->SaveDefault(QStringLiteral("Default Country"), id);
    }
    countryLabels(cboShipAddCountry, lblShipAddZip, lblShipAddState);
}

void OrdersTab::RefreshCustomers() {
    if (!oCustomers)
        return;
    // What is remembered is a row, not a customer. If row 4 was deleted at another workstation,
    // row 4 afterwards holds the next name. Row 0 needs no restoring, which is why the test below
    // is for more than 0.
    const int position = oCustomer ? lstCustomer->currentRow() : 0;
    FillCustomerList();  // reloads every customer
    if (position > 0 && position < lstCustomer->count())
        lstCustomer->setCurrentRow(position);
}

void OrdersTab::cmdEditLocation_Click() {
    SetMode(5, 1);
    tabOrderInfo->setCurrentIndex(0);
    txtLocation->setFocus();
}

void OrdersTab::cmdSaveCustInfo_Click() {
    Prompter& prompter = app_->prompter();
    // A refused save is told. The entry stays as typed, still being edited
    // with Save on, to be mended or saved again; after a change made at
    // another workstation since it was read, Save writes over that change
    // knowingly and Cancel shows it. Only a row that is gone, or whose
    // customer is, is read again (and the tab goes back to browsing).
    const auto keepsEditing = [&](int32_t r, CEntity& record, const std::function<void()>& cancelEdit) {
        prompter.message(app_->ErrMsg(r, &record), app_->AppName(), Prompter::Icon::Warning);
        // When the row was changed elsewhere, taking over its stored stamps is what lets the next
        // Save go through. If that fails, the code falls to the test below like any other refusal.
        if (r == CEntity::kChangedByOther && record.AdoptStoredStamps() == 0)
            return true;
        if (!OrdersTabModes::dropsEditsAfterRefusal(r))
            return true;
        // The undo comes in as a function because the record is a customer in one call and a
        // location in the other. It runs before RefreshCustomers, so the refill does not meet a
        // record that still holds the refused entry.
        cancelEdit();
        RefreshCustomers();
        return false;
    };
    try {
        if (lMode == OrdersTabModes::kAddCustomer || lMode == OrdersTabModes::kEditCustomer) {
            const int32_t r = oCustomer->save();
            if (r == 0) {
                if (lMode == OrdersTabModes::kAddCustomer)
                    oCustomers->Add(oCustomer);
                FillCustomerList();
            } else if (keepsEditing(r, *oCustomer, [this] { oCustomer->CancelEdit(); })) {
                return;
            }
        } else if (lMode == OrdersTabModes::kAddLocation || lMode == OrdersTabModes::kEditLocation) {
            const int32_t r = oLocation->save();
            if (r == 0) {
                if (lMode == OrdersTabModes::kAddLocation)
                    oCustomer->Locations().Add(oLocation);
                if (cboLocationCountry->currentIndex() >= 0)
                    app_->SaveDefault(QStringLiteral("Default Country"), cboLocationCountry->currentData(kItemData).toInt());
                FillLocationList();
            } else if (keepsEditing(r, *oLocation, [this] { oLocation->CancelEdit(); })) {
                return;
            }
        }
    } catch (const std::exception& e) {
        // The entry stays as it is, to be corrected and saved again.
        prompter.message(CError::descriptionOf(e), app_->AppName());
        return;
    }
    endEntry();
}

void OrdersTab::cmdCancelCustInfo_Click() {
    // An added record has nothing stored behind it and is simply let go, while an edited one is
    // put back by CancelEdit. The list is refilled after either, so the boxes show a record again
    // instead of the cancelled typing.
    switch (lMode) {
    case OrdersTabModes::kAddCustomer:
        oCustomer.reset();
        FillCustomerList();
        break;
    case OrdersTabModes::kEditCustomer:
        oCustomer->CancelEdit();
        FillCustomerList();
        break;
    case OrdersTabModes::kAddLocation:
        oLocation.reset();
        FillLocationList();
        break;
    case OrdersTabModes::kEditLocation:
        oLocation->CancelEdit();
        FillLocationList();
        break;
    default:
        app_->prompter().message(app_->GetMessage(12328), app_->AppName());
    }
    endEntry();
}

// Called by both deletes once the operator has agreed. When every order is already listed it
// returns without leaving the mode; otherwise the orders are loaded in full before browse mode
// redraws the tab.
void OrdersTab::ResetLocationOrders() {
    if (!app_->bLoadOnlyOpenOrders())
        return;  // every order is listed already
    BusyPointer busy(app_->prompter());
    // Only this location's list is read again, deducted orders included, so
    // that the delete reaches them; the shared open-orders setting stays.
    if (oLocation)
        oLocation->LoadAllOrders();
    SetMode(1, 1);
}

void OrdersTab::DeleteCurrentCustomer() {
    if (!lstCustomer->currentItem() || !oCustomer)
        return;
    if (app_->prompter().ask(app_->GetMessage(12331) + QStringLiteral("\n\n") +
                                 QStringLiteral("Its locations and all their orders, open and deducted, are deleted with "
                                                "it. The cut history keeps what was cut for them."),
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    ResetLocationOrders();
    const int32_t r = oCustomer->Delete();
    // A refusal may mean the stored data differs from what the tab shows, so the customers are
    // read again after the message. The customer is taken out of the collection just on success,
    // and before oCustomer is reset, since Remove needs it.
    if (r != 0) {
        app_->prompter().message(app_->ErrMsg(r, oCustomer.get()), app_->AppName(), Prompter::Icon::Warning);
        RefreshCustomers();
        return;
    }
    oCustomers->Remove(oCustomer);
    oCustomer.reset();
    oLocation.reset();
    FillCustomerList();
    SetMode(1, 1);
}

void OrdersTab::DeleteCurrentLocation() {
    if (!lstLocation->currentItem() || !oLocation || !oCustomer)
        return;
    if (app_->prompter().ask(app_->GetMessage(12332) + QStringLiteral("\n\n") +
                                 QStringLiteral("All its orders, open and deducted, are deleted with it. The cut history "
                                                "keeps what was cut for them."),
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    ResetLocationOrders();
    // A copy of the pointer, because RefreshCustomers below can replace oLocation while the
    // deleted location is still needed for its stored state, its ID and the message.
    const auto location = oLocation;
    // Counted after ResetLocationOrders, so that deducted orders are included. Counted earlier
    // under the open-orders setting, the number could not be compared with what is stored after a
    // stopped delete.
    const int ordersBefore = location->Orders().Count();
    // The orders go one by one, each on its own, and the first refusal or
    // error stops the delete with what went before it deleted.
    QString refusal, cause;
    try {
        // Both outcomes of a failed delete end in the same pair of texts. The refusal is shown as
        // it is when nothing was deleted; the cause is the part that goes in front of the account
        // of what was.
        if (const int32_t r = location->Delete())
            refusal = cause = app_->ErrMsg(r, location.get());
    } catch (const std::exception& e) {
        refusal = CError::descriptionOf(e);
        cause = CError::causeOf(e);
    }
    if (refusal.isEmpty()) {
        oCustomer->Locations().Remove(location);
        oLocation.reset();
        FillLocationList();
        return;
    }
    // What the delete left is read from the database, and the lists show it:
    // an order it deleted is no longer listed, nor opened.
    QString text = refusal;
    try {
        const auto left = location->storedNow();
        // With 5 orders before and 5 still stored, the plain refusal stands. With 3 left, the
        // delete got part of the way, and the text says so and tells the operator how to go on.
        if (!left.location || left.orders != ordersBefore)
            text = cause + QStringLiteral("\n\n") + CCustLocation::stoppedDeleteText(ordersBefore, left) +
                   QStringLiteral(" Delete the location again to delete the rest.");
    } catch (const std::exception& e) {
        text = cause + QStringLiteral("\n\n") +
               QStringLiteral("Some of the location's orders may have been deleted: what is stored could not be read (%1).")
                   .arg(CError::causeOf(e));
    }
    // Has its own try, so that a database that fails again adds a sentence to the message instead
    // of replacing it. The message comes last, when the lists behind it have been brought up to
    // date as far as possible.
    try {
        RefreshCustomers();
        if (oCustomer)
            showLocation(location->LocationID());
    } catch (const std::exception& e) {
        text += QStringLiteral("\n\n") +
                QStringLiteral("The lists could not be read again (%1): look at the location once the database answers.")
                    .arg(CError::causeOf(e));
    }
    app_->prompter().message(text, app_->AppName(), Prompter::Icon::Warning);
}

// ---- Orders -------------------------------------------------------------------

QString OrdersTab::orderRowText(COrder& order) {
    QStringList levels;
    for (const auto& level : order.VelstronLevels())
        if (level->KVJobID() != 1)
            levels << level->JobName() + QLatin1Char('-') + level->LevelName();
    const auto shipDate = order.ShipDate();
    const auto cutDate = order.CutDate();
    // The seven texts stand in the order of the grid's columns, and the tab character separates
    // them. The will-call text takes precedence over a ship date, and a missing date leaves its
    // column empty so that the later ones do not shift.
    return QStringList{order.Number(),
                       order.StatusText(),
                       order.WillCall() ? app_->GetMessage(3069) : shipDate ? shortDateText(*shipDate) : QString(),
                       firstLine(order.Description()),
                       levels.isEmpty() ? QStringLiteral("<none>") : levels.join(QStringLiteral(", ")),
                       shortDateText(order.DateEntered()),
                       cutDate ? cutDate->toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) : QString()}
        .join(QLatin1Char('\t'));
}

void OrdersTab::FillOrdersGrid() {
    FlagScope filling(bFilling);
    // Cuts the grid back to its heading row. The orders then go in unsorted, so grid row n is the
    // order at index n - 1, which grdOrder_Click and cmdFind_Click both count on. bFilling keeps
    // the row changes made here from opening an order.
    grdOrder->setRows(1);
    if (!oLocation)
        return;
    auto& orders = oLocation->Orders();
    orders.LoadAllLevels();  // each row shows its order's levels
    for (const auto& order : orders)
        grdOrder->AddItem(orderRowText(*order));
}

void OrdersTab::ShowShippingInfo() {
    // Held to the end of the method, because setting these controls would otherwise act as the
    // operator's own choice. An order without a ship date shows today's date, for instance, and
    // dtpShipDate_Change would write that into the order.
    FlagScope filling(bFilling);
    ctlTextBoxPlus* address[] = {txtShippingAddress, txtShippingCity, txtShippingState,
                                 txtShippingZip,     txtShippingPhone, txtShippingFax};
    if (!oOrder) {
        txtShipDate->InitializeText(QString());
        txtShipDate->hide();
        dtpShipDate->setDate(QDate::currentDate());
        dtpShipDate->setEnabled(false);
        dtpShipDate->show();
        txtOrderNumber->InitializeText(QString());
        txtShipTo->InitializeText(QString());
        for (auto* box : address)
            box->InitializeText(QString());
        return;
    }
    txtOrderNumber->InitializeText(oOrder->Number());
    if (oOrder->WillCall()) {
        optWillCall->setChecked(true);
        txtShipDate->InitializeText(app_->GetMessage(3069));
        txtShipDate->setLocked(true);
        txtShipDate->show();
        dtpShipDate->hide();
    } else {
        optDate->setChecked(true);
        dtpShipDate->setDate(oOrder->ShipDate().value_or(QDate::currentDate()));
        txtShipDate->hide();
        dtpShipDate->show();
    }
    txtShipTo->InitializeText(oOrder->ShipTo());
    const CAddress& a = oOrder->ShipToAddress();
    const QString texts[] = {a.Street(), a.City(), a.State(), a.ZIP(), a.Phone(), a.Fax()};
    for (size_t i = 0; i < std::size(address); ++i)
        address[i]->InitializeText(texts[i]);
    SelectComboItemData(cboShipAddCountry, a.CountryID());
}

void OrdersTab::grdOrder_Click() {
    if (bFilling || !oLocation)
        return;
    const int row = grdOrder->Row();
    // The heading row is no order. Below it, a click on the order already open is ignored, so its
    // edits are not disturbed.
    if (row < grdOrder->FixedRows())
        return;
    const auto order = oLocation->Orders().findAt(row - 1);
    if (!order || order == oOrder)
        return;
    // The order found above serves just for the comparison; opening it is left to SetMode. That
    // can end without an order, hence the second look at oOrder before Delete is enabled.
    SetMode(7, 2);
    if (oOrder)
        cmdDeleteOrder->setEnabled(true);
}

void OrdersTab::cmdSaveOrder_Click() {
    if (!oOrder)
        return;
    // Save by its access key leaves the focus in the item's length, which an
    // item being edited has already taken as typed: it is taken as leaving
    // the box would take it, and a refused one saves nothing.
    if (!txtOrderLength->CommitLength()) {
        txtOrderLength->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The item open and typed into whose delete was kept after all: said
    // once, with its name, and nothing is saved; the item leaves the screen.
    if (lItemMode == OrdersTabModes::kEditItem && oOrderDetail) {
        oOrder->settleOwnSave();
        if (oOrderDetail->ChangedSinceOwnDelete()) {
            app_->prompter().message(app_->ErrMsg(CEntity::kDeletedByOwnDelete, oOrderDetail.get()), app_->AppName(),
                                     Prompter::Icon::Warning);
            FillOrderDetailsGrid();
            SetMode(lMode, OrdersTabModes::kAddItem);
            UpdateOrderButtons();
            return;
        }
    }
    BusyPointer busy(app_->prompter());
    const int32_t result = oOrder->save(true);
    if (result != 0) {
        showOrderRefusal(result);
        return;
    }
    // The row is read before FillOrdersGrid, which empties the grid and with it the selection. A
    // new order is added at the end: with 3 orders and the heading there were 4 rows, now there
    // are 5, and the order is in row 4.
    int row = grdOrder->Row();
    if (lMode == OrdersTabModes::kAddOrder) {
        oLocation->Orders().Add(oOrder);
        FillOrdersGrid();
        row = grdOrder->Rows() - 1;
    } else {
        FillOrdersGrid();
    }
    grdOrder->setRow(row);
    grdOrder_Click();
    // Needed besides the click, which returns early when the row's order is already oOrder. This
    // is the step that takes a newly added order from mode 6 to mode 7.
    SetMode(7, 2);
    FillOrderDetailsGrid();
    UpdateOrderButtons();
}

void OrdersTab::cmdCancelOrder_Click() {
    // The edits are undone before SetMode, since leavingOrder would otherwise find a dirty order
    // going from mode 7 to 1 and offer to save it. The order itself is reset just after SetMode,
    // which still needs it to give the lock back.
    if (lMode == OrdersTabModes::kEditOrder && oOrder)
        oOrder->CancelEdit();
    // A new order whose save was kept after all, although its answer was
    // lost: it is stored, so it is listed, and the lock its save took goes.
    if (lMode == OrdersTabModes::kAddOrder && oOrder && oOrder->keptAfterAll()) {
        oOrder->ReleaseLock();
        oOrder->Refresh();  // as stored: what was typed since is cancelled
        if (oLocation)
            oLocation->Orders().Add(oOrder);
    }
    SetMode(1, 1);
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    FillOrdersGrid();
    ShowShippingInfo();
    // The order's row, where the operator picks the next one.
    focusOnOrNear(grdOrder);
}

void OrdersTab::DeleteCurrOrder() {
    if (!oOrder)
        return;
    // An order waiting to be cut may not be deleted. The comparison is by OrderID, so it also
    // holds when the cut list has its own object for the same order.
    for (const auto& cut : app_->CutEngine().OrdersToBeCut()) {
        if (cut->OrderID() == oOrder->OrderID()) {
            app_->prompter().message(app_->GetMessage(12008), app_->AppName(), Prompter::Icon::Information);
            return;
        }
    }
    const int items = oOrder->OrderDetails().Count();
    // One item reads "1 item goes with it.", three read "3 items go with it."; zero takes the
    // plural too.
    const QString goes = QString::number(items) + (items == 1 ? QStringLiteral(" item goes") : QStringLiteral(" items go")) +
                         QStringLiteral(" with it.") +
                         (oOrder->Status() == COrder::kDeducted
                              ? QStringLiteral(" The cut history keeps what was cut for it.")
                              : QString());
    if (app_->prompter().ask(app_->GetMessage(12333) + QLatin1Char(' ') + oOrder->Number() + QLatin1Char('?') +
                                 QStringLiteral("\n\n") + goes,
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    if (oOrder->IsDirty())
        oOrder->CancelEdit();
    const int32_t result = oOrder->Delete();
    if (result != 0) {
        app_->prompter().message(app_->ErrMsg(result, oOrder.get()), app_->AppName(), Prompter::Icon::Warning);
        RefreshCustomers();
        return;
    }
    // The order leaves the collection while oOrder still points to it, and before the grid is
    // filled, or its row would be listed again.
    if (oLocation)
        oLocation->Orders().Remove(oOrder);
    oOrder.reset();  // gone: nothing of it is left to cancel
    FillOrdersGrid();
    SetMode(1, 1);
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    ShowShippingInfo();
}

void OrdersTab::cmdCopyOrder_Click() {
    if (!oOrder)
        return;
    // The order is saved before it is copied, so a refusal stops the copy and leaves the original
    // open as it was. A new order that has just been stored is also added to its location's list.
    const int32_t result = oOrder->save(false);
    if (result != 0) {
        showOrderRefusal(result);
        return;
    }
    const auto saved = oOrder;
    if (lMode == OrdersTabModes::kAddOrder && oLocation)
        oLocation->Orders().Add(saved);
    FillOrdersGrid();
    SetMode(6, 2);
    // SetMode replaces oOrder with the new order, which is why the source is held in saved. If the
    // mode change did not bring a new order, the method stops here; otherwise the source would be
    // copied onto itself and lose its number.
    if (!oOrder || oOrder == saved)
        return;
    oOrder->Copy(*saved);
    // Set after Copy, so that whatever it took over, the number and entry date are the new order's
    // own. Without automatic numbering the number is left empty for the operator to type, and the
    // focus goes to its box at the end.
    oOrder->setNumber(chkAutoNumber->isChecked() ? oOrder->NextOrderNumber() : QString());
    oOrder->setDateEntered(QDate::currentDate());
    ShowShippingInfo();
    FillOrderDetailsGrid();
    EnableShippingFields(true);
    EnableOrderInfoTabs(true, true);
    EnableOrderButtons(true);
    UpdateOrderButtons();
    tabOrderInfo->setCurrentIndex(0);
    txtOrderNumber->setFocus();
}

void OrdersTab::cmdOptimizeOrder_Click() {
    if (!oOrder)
        return;
    // A pointer of its own keeps the order alive and the same throughout, even if the tab moves to
    // another one while the host is optimising.
    const auto order = oOrder;
    const int32_t result = order->save(false);
    if (result != 0) {
        app_->prompter().message(app_->ErrMsg(result, order.get()), app_->AppName(), Prompter::Icon::Warning);
        // 302 and 303 drop the edits and refresh the customers, 304 and 308 drop them and read
        // this one order again. After any other code the typed changes stay. A refusal of either
        // kind ends here, so optimising starts from a saved order.
        if (result == 302 || result == 303) {
            order->CancelEdit();
            app_->Customers().Refresh();
        } else if (result == 304 || result == 308) {
            order->CancelEdit();
            order->Refresh();
        }
        return;
    }
    host_.optimizeOrder(order);
}

void OrdersTab::cmdCustAddCopy_Click() {
    if (!oOrder || !oLocation)
        return;
    // The billing address becomes the ship-to address, with the customer's name as the recipient.
    // ShowShippingInfo holds bFilling while it redraws, so the buttons are updated separately
    // afterwards.
    oOrder->ShipToAddress().Copy(oLocation->BillTo());
    if (oCustomer)
        oOrder->setShipTo(oCustomer->Name());
    ShowShippingInfo();
    UpdateOrderButtons();
}

void OrdersTab::optDate_Click() {
    if (bFilling || !oOrder)
        return;
    oOrder->setWillCall(false);
    // A switch back to a dated order starts from today, not from a date it had before. The order
    // is given the date directly as well, because the picker emits no change when it already shows
    // today.
    dtpShipDate->setDate(QDate::currentDate());
    oOrder->setShipDate(dtpShipDate->date());
    dtpShipDate->setEnabled(true);
    dtpShipDate->show();
    txtShipDate->hide();
    dtpShipDate->setFocus();
    UpdateOrderButtons();
}

void OrdersTab::optWillCall_Click() {
    if (bFilling || !oOrder)
        return;
    oOrder->setWillCall(true);  // its ship date is stored as none
    txtShipDate->InitializeText(app_->GetMessage(3069));
    txtShipDate->setLocked(true);
    txtShipDate->show();
    dtpShipDate->hide();
    dtpShipDate->setEnabled(false);
    UpdateOrderButtons();
}

void OrdersTab::chkAutoNumber_Click() {
    if (!oOrder)
        return;
    if (chkAutoNumber->isChecked()) {
        // A number that was typed in stays; just an empty box is given the next one. Clearing the
        // check box puts the order's own number back, and either choice is remembered for later
        // orders.
        if (txtOrderNumber->text().isEmpty())
            txtOrderNumber->setText(oOrder->NextOrderNumber());
        txtOrderNumber->setLocked(false);
    } else {
        txtOrderNumber->InitializeText(oOrder->Number());
    }
    app_->SaveDefault(QStringLiteral("AutoNumber Orders"), chkAutoNumber->isChecked());
    UpdateOrderButtons();
}

void OrdersTab::chkOnlyShowOpenOrders_Click() {
    BusyPointer busy(app_->prompter());
    // The setting must change before ResetOrders, since FillOrdersGrid asks for the orders again
    // and they are to be read under the new setting.
    app_->setbLoadOnlyOpenOrders(chkOnlyShowOpenOrders->isChecked());
    if (oLocation)
        oLocation->ResetOrders();
    FillOrdersGrid();
    SetMode(1, 1);
}

void OrdersTab::dtpHistoryCutoffDate_Change() {
    const QDate date = dtpHistoryCutoffDate->date();
    if (date == historyCutoffDate_ || !oCustomers)
        return;
    // An invalid date is not stored, but the lists below are still read again. Remembering the
    // accepted date lets the check above ignore further change events that carry the same day.
    if (date.isValid()) {
        app_->SaveGlobalDefault(QStringLiteral("AppOpenOrderDate"), date);
        historyCutoffDate_ = date;
    }
    // The customer's locations and the location's orders load again under
    // the new date.
    oCustomer.reset();
    // Taken before lstCustomer_Click, whose refill selects the first location again. Row 0 is
    // where the refill ends anyway, so just a later row is put back, and only if it still exists.
    const int location = lstLocation->currentRow();
    lstCustomer_Click();
    if (location > 0 && location < lstLocation->count())
        lstLocation->setCurrentRow(location);
}

void OrdersTab::dtpShipDate_Change() {
    if (bFilling || !oOrder)
        return;
    oOrder->setShipDate(dtpShipDate->date());
    UpdateOrderButtons();
}

void OrdersTab::cmdFind_Click() {
    const auto op = app_->Operator();
    if (!op || !op->OrderRights() || !oCustomers)
        return;
    // An open order is left before the dialog appears, so the search starts from browse mode even
    // if the operator cancels it.
    SetMode(1, 1);
    SubWindowGuard aside(*window(), SubWindowGuard::While::Enabled);
    frmFind dialog(*app_, window());
    dialog.exec();
    const auto found = dialog.selectedOrder();
    if (dialog.IsCanceled() || !found)
        return;
    const int32_t customerID = dialog.SelectedOrderCustomerID();
    for (int i = 0; i < lstCustomer->count(); ++i) {
        const auto c = oCustomers->findAt(lstCustomer->item(i)->data(kItemData).toInt() - 1);
        if (c && c->CustomerID() == customerID) {
            lstCustomer->setCurrentRow(i);
            break;
        }
    }
    // The order is reached from the top down, through customer, location and row, and each
    // selection runs its own click handler. The result is checked after each step, because a
    // selection that did not take hold would make the next one search the wrong list.
    if (!oCustomer || oCustomer->CustomerID() != customerID)
        return;
    showLocation(found->LocationID());
    if (!oLocation || oLocation->LocationID() != found->LocationID())
        return;
    // An order the list leaves out (deducted, while only open orders show)
    // is not opened.
    for (int row = 1; row < grdOrder->Rows(); ++row) {
        const auto order = oLocation->Orders().findAt(row - 1);
        if (order && order->OrderID() == found->OrderID()) {
            grdOrder->setRow(row);
            grdOrder_Click();
            aside.focusAfter(grdOrder);  // on the order found
            break;
        }
    }
}

// ---- Order items ----------------------------------------------------------------

namespace {

// The catalogue cache, read again when it was dropped.
CProductGroupsCollection& catalogue(CApplication& app) {
    auto& groups = app.ProductGroups();
    // The count itself is not used; asking for it is what makes a dropped cache load again before
    // the caller looks something up in it.
    groups.Count();
    return groups;
}

QString lengthText(CApplication& app, float inches) {
    double ignored = 0;
    return FormattedOutput(singleText(inches), app.OutputUnitType(), 0, ignored);
}

}  // namespace

QString OrdersTab::itemRowText(COrderDetail& item) {
    // All rows have the same five columns: quantity, length, SKU, name and blocking. A product
    // fills them all; a stock length shows its description under length or under name, as its
    // product's DisplayInvAsLength says. An item with neither reference gives an empty text, which
    // FillOrderDetailsGrid leaves out.
    const QString qty = QString::number(item.Qty());
    if (const auto product = item.ProductRefAsProduct())
        return QStringList{qty, lengthText(*app_, item.DesiredLength()), product->ProductSKUNumber(), product->Name(),
                           item.IsBlocking() ? QStringLiteral("Yes") : QString()}
            .join(QLatin1Char('\t'));
    const auto length = item.ProductRefAsLength();
    if (!length)
        return QString();
    const auto product = catalogue(*app_).GetProductByID(length->ProductID());
    if (product && product->DisplayInvAsLength())
        return QStringList{qty, length->ObjDesc(), QString(), product->Name(), QString()}.join(QLatin1Char('\t'));
    return QStringList{qty, QString(), QString(), length->ObjDesc(), QString()}.join(QLatin1Char('\t'));
}

void OrdersTab::FillOrderDetailsGrid() {
    // The grid's own row changes while it fills are not the operator's.
    const bool wasQuiet = inOrderDetailsClick_;
    inOrderDetailsClick_ = true;
    grdOrderDetails->setUpdatesEnabled(false);
    grdOrderDetails->setRows(1);
    lstVelstronJob->clear();
    if (!oOrder) {
        FlagScope filling(bFilling);
        txtDescription->clear();
        lblStatusValue->clear();
    } else {
        {
            FlagScope filling(bFilling);
            txtDescription->setPlainText(oOrder->Description());
        }
        lblStatusValue->setText(oOrder->StatusText());
        for (const auto& item : oOrder->OrderDetails()) {
            const QString row = itemRowText(*item);
            if (!row.isEmpty())
                grdOrderDetails->AddItem(row);
        }
        for (const auto& level : oOrder->VelstronLevels())
            if (level->KVJobID() != 1)
                lstVelstronJob->addItem(level->JobName() + QLatin1Char('-') + level->LevelName());
    }
    grdOrderDetails->setUpdatesEnabled(true);
    inOrderDetailsClick_ = wasQuiet;
}

void OrdersTab::ClearItemEntry() {
    txtOrderQty->InitializeText(QStringLiteral("0"));
    txtOrderLength->InitializeText(QStringLiteral("0"));
    txtOrderSku->InitializeText(QString());
    lblOrderProduct->clear();
}

void OrdersTab::applyItemEntry(const ItemEntryScreen& e) {
    txtOrderLength->setLocked(!e.lengthUnlocked);
    txtOrderQty->setLocked(!e.qtyUnlocked);
    txtOrderSku->setLocked(!e.skuUnlocked);
    cmdSelectProductForDetail->setEnabled(e.picker);
    chkBlocking->setEnabled(e.blocking);
    if (e.emptyBoxes)
        for (auto* box : {txtOrderLength, txtOrderQty, txtOrderSku})
            box->InitializeText(QString());
}

void OrdersTab::BeginAddItem() {
    if (!oOrder)
        return;
    // Read before oOrderDetail is replaced below, since the entry depends on the previous item:
    // after a stock length the length box stays locked and Blocking off.
    const bool previousWasLength = oOrderDetail && oOrderDetail->ProductRefAsLength();
    const ItemEntryScreen entry = OrdersTabModes::AddItemEntry(oOrder->Status(), previousWasLength);
    applyItemEntry(entry);
    if (!entry.createsItem)
        return;  // a deducted order takes no new item
    oOrderDetail = std::make_shared<COrderDetail>(*app_);
    oOrderDetail->setOrderID(oOrder->OrderID());
    auto level = std::make_shared<CVelstronImport>(*app_);
    level->Load(1);
    oOrderDetail->setKVOImportRef(level);
    // The new item takes over the product or stock length chosen last, so several items of one
    // product need it picked just once. The product goes first when both are set.
    if (oItemProduct)
        oOrderDetail->setProductRef(oItemProduct);
    else if (oItemLength)
        oOrderDetail->setProductRef(oItemLength);
    cmdAddOrderItem->setText(QStringLiteral("Add Item"));
    txtOrderQty->InitializeText(QString());
    txtOrderLength->InitializeText(QString());
    ValidateOrderItemEntry();
    cmdDeleteOrderItem->setEnabled(false);
    // Only where the operator sees the entry: a new order starts on its
    // shipping page, whose boxes keep the focus.
    if (tabOrderInfo->currentWidget() == elaOrderDetails)
        txtOrderQty->setFocus();
}

void OrdersTab::BeginEditItem() {
    if (!oOrder)
        return;
    const auto item = oOrder->OrderDetails().findAt(grdOrderDetails->Row() - 1);
    if (!item)
        return;
    const bool isLength = item->ProductRefAsLength() != nullptr;
    const ItemEntryScreen entry = OrdersTabModes::EditItemEntry(oOrder->Status(), isLength);
    applyItemEntry(entry);
    // The entry has been locked and emptied by now, and the item is not taken up, so nothing typed
    // can reach an item of a deducted order.
    if (oOrder->Status() == COrder::kDeducted)
        return;
    oOrderDetail = item;
    oItemLength = item->ProductRefAsLength();
    oItemProduct = item->ProductRefAsProduct();
    txtOrderQty->InitializeText(QString::number(item->Qty()));
    if (!oItemLength) {
        lblOrderProduct->setText(oItemProduct ? oItemProduct->Name() : QString());
        txtOrderLength->InitializeText(lengthText(*app_, item->DesiredLength()));
        {
            // Without bFilling, putting the SKU in the box would run txtOrderSku_Change, which
            // looks the product up again and changes the reference of the item that was just
            // opened.
            FlagScope filling(bFilling);
            txtOrderSku->InitializeText(oItemProduct ? oItemProduct->ProductSKUNumber() : QString());
        }
        chkBlocking->setChecked(item->IsBlocking());
    } else {
        const auto product = catalogue(*app_).GetProductByID(oItemLength->ProductID());
        // The same choice as in itemRowText, so the entry reads like the row clicked: either the
        // product's name with the length's description in the length box, or the length's own name
        // with that box empty.
        if (product && product->DisplayInvAsLength()) {
            lblOrderProduct->setText(product->Name());
            txtOrderLength->InitializeText(oItemLength->ObjDesc());
        } else {
            lblOrderProduct->setText(oItemLength->Name());
            txtOrderLength->InitializeText(QString());
        }
        FlagScope filling(bFilling);
        txtOrderSku->InitializeText(QString());
    }
    cmdDeleteOrderItem->setEnabled(true);
    cmdAddOrderItem->setText(QStringLiteral("Save Item"));
    ValidateOrderItemEntry();
}

void OrdersTab::txtOrderSku_Change() {
    if (bFilling)
        return;
    // A typed SKU names a product, so a stock length chosen before no longer applies. The length
    // box and Blocking, which a stock length keeps closed, are opened again.
    oItemLength.reset();
    oItemProduct = catalogue(*app_).GetProductBySku(txtOrderSku->text());
    lblOrderProduct->setText(oItemProduct ? oItemProduct->Name() : QString());
    txtOrderLength->setLocked(false);
    chkBlocking->setEnabled(true);
    if (oOrderDetail) {
        if (oItemProduct)
            oOrderDetail->setProductRef(oItemProduct);
        else
            oOrderDetail->clearProductRef();  // no product: the item stays invalid
    }
    ValidateOrderItemEntry();
}

void OrdersTab::txtOrderLength_Change() {
    // The item follows the typing with the length the box would keep; a text
    // the box would refuse is no length.
    if (oOrderDetail)
        oOrderDetail->setDesiredLength(static_cast<float>(txtOrderLength->LengthIfLeft().value_or(0)));
    ValidateOrderItemEntry();
}

void OrdersTab::txtOrderQty_Change() {
    // The value is rounded and then held within 16 bits before the cast: 2.6 becomes 3 and 40000
    // becomes 32767. A bare cast would turn 40000 into -25536.
    if (oOrderDetail)
        oOrderDetail->setQty(static_cast<int16_t>(std::clamp<long>(std::lround(txtOrderQty->getValue()), INT16_MIN, INT16_MAX)));
    ValidateOrderItemEntry();
}

void OrdersTab::chkBlocking_Click() {
    if (oOrderDetail)
        oOrderDetail->setIsBlocking(chkBlocking->isChecked());
    ValidateOrderItemEntry();
}

void OrdersTab::cmdSelectProductForDetail_Click() {
    SubWindowGuard aside(*window());
    bool picked = false;
    {
        frmProducts picker(*app_, window());
        picker.exec();
        picked = !picker.Canceled();
        if (!picker.Canceled() && oOrderDetail) {
            // A stock length wins over a product. Without one the pick is a product, or nothing at
            // all, in which case the item's reference is cleared. bFilling is held while the SKU
            // box is set, so txtOrderSku_Change does not repeat the lookup.
            const auto length = picker.SelectedLength();
            if (!length) {
                const auto product = picker.SelectedProduct();
                if (product)
                    oOrderDetail->setProductRef(product);
                else
                    oOrderDetail->clearProductRef();
                lblOrderProduct->setText(product ? product->Name() : QString());
                txtOrderLength->setLocked(false);
                FlagScope filling(bFilling);
                txtOrderSku->setText(product ? product->ProductSKUNumber() : QString());
                chkBlocking->setEnabled(true);
            } else {
                oOrderDetail->setProductRef(length);
                FlagScope filling(bFilling);
                const auto product = catalogue(*app_).GetProductByID(length->ProductID());
                if (product && product->DisplayInvAsLength()) {
                    lblOrderProduct->setText(product->Name());
                    txtOrderLength->InitializeText(length->ObjDesc());
                } else {
                    lblOrderProduct->setText(length->Name());
                    txtOrderLength->InitializeText(QString());
                }
                txtOrderLength->setLocked(true);
                txtOrderSku->InitializeText(QString());
                chkBlocking->setEnabled(false);
            }
        }
    }
    UpdateOrderButtons();
    ValidateOrderItemEntry();
    // The focus goes where the item still needs typing, else to the entry's
    // next field (Blocking, which a blocking item still needs, or Add Item),
    // or back to the button. The window is still set aside here: what the
    // fields will be once it is back counts.
    if (picked && oOrderDetail) {
        // The first field that still lacks something wins: with no quantity the focus goes there,
        // whatever the length. isEnabledTo(window()) ignores that the window itself is disabled
        // for now, where isEnabled would report every field as off.
        if (txtOrderQty->getValue() <= 0)
            aside.focusAfter(txtOrderQty);
        else if (!txtOrderLength->Locked() && txtOrderLength->getValue() <= 0)
            aside.focusAfter(txtOrderLength);
        else if (chkBlocking->isEnabledTo(window()))
            aside.focusAfter(chkBlocking);
        else if (cmdAddOrderItem->isEnabledTo(window()))
            aside.focusAfter(cmdAddOrderItem);
    }
}

void OrdersTab::cmdAddOrderItem_Click() {
    if (!oOrder || !oOrderDetail)
        return;
    if (!txtOrderLength->CommitLength()) {
        txtOrderLength->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The item has the length the box shows now: one too small to show is
    // none, as when the box is left by Tab.
    if (!oOrderDetail->IsValid())
        return;
    // For an added item the row count before the refill is the new row's index: a heading and 2
    // items make 3 rows, and the third item lands in row 3. For an edited item its own row is
    // kept.
    int previousRow = grdOrderDetails->Row();
    // SetMode below starts the next entry and puts another item in oOrderDetail, so the one just
    // taken is held here to pass its product on.
    const auto taken = oOrderDetail;
    if (lItemMode == OrdersTabModes::kAddItem) {
        previousRow = grdOrderDetails->Rows();
        oOrder->OrderDetails().Add(taken);
        if (oOrder->OrderDetails().Count() == 1)
            ShowOrderStatus(2);
    }
    FillOrderDetailsGrid();
    SetMode(lMode, 2);
    // The next item starts with the same product, no quantity, length or
    // blocking.
    if (oOrderDetail && oOrderDetail != taken) {
        if (const auto product = taken->ProductRefAsProduct())
            oOrderDetail->setProductRef(product);
        else if (const auto length = taken->ProductRefAsLength())
            oOrderDetail->setProductRef(length);
        oOrderDetail->setIsBlocking(taken->IsBlocking());
    }
    txtOrderLength->InitializeText(QString());
    txtOrderQty->InitializeText(QString());
    // Clearing a checked box runs chkBlocking_Click, which clears the item's flag as well. An
    // unchecked box sends no signal when it is cleared, so then the flag copied from the last item
    // has to be removed directly.
    if (chkBlocking->isChecked())
        chkBlocking->setChecked(false);
    else if (oOrderDetail)
        oOrderDetail->setIsBlocking(false);
    ValidateOrderItemEntry();
    txtOrderQty->setFocus();
    lblStatusValue->setText(oOrder ? oOrder->StatusText() : QString());
    UpdateOrderButtons();
    if (previousRow > 0 && previousRow < grdOrderDetails->Rows())
        grdOrderDetails->ShowGridRow(previousRow);
}

void OrdersTab::cmdDeleteOrderItem_Click() {
    if (!oOrder)
        return;
    if (app_->prompter().ask(QStringLiteral("WARNING: This will permanently delete the order item.  Do you want to continue?"),
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    // An item still being entered is not part of the order yet, so letting go of it is enough. An
    // item being edited leaves the collection just when its delete succeeded, and the last one to
    // go puts the order back to status 1.
    if (lItemMode == OrdersTabModes::kAddItem) {
        oOrderDetail.reset();
    } else if (lItemMode == OrdersTabModes::kEditItem && oOrderDetail) {
        // The order is edited under its lock, which stays held.
        const int32_t result = oOrderDetail->Delete(lMode == OrdersTabModes::kEditOrder);
        if (result != 0) {
            app_->prompter().message(app_->ErrMsg(result, oOrderDetail.get()), app_->AppName(), Prompter::Icon::Warning);
        } else {
            oOrder->OrderDetails().Remove(oOrderDetail);
            if (oOrder->OrderDetails().Count() == 0)
                ShowOrderStatus(1);
        }
    }
    FillOrderDetailsGrid();
    SetMode(lMode, 2);
    UpdateOrderButtons();
}

void OrdersTab::grdOrderDetails_Click() {
    if (inOrderDetailsClick_ || !oOrder)
        return;
    // Refilling the grid, moving its row and changing the mode can each call this handler again.
    // The flag makes those nested calls return at once.
    inOrderDetailsClick_ = true;
    const int top = grdOrderDetails->TopRow();
    const int row = grdOrderDetails->Row();
    // With a changed item open the rows are written anew, which takes the selection back to the
    // heading. The row clicked was read beforehand and is set again, as SetMode opens the item of
    // the grid's current row.
    if (oOrderDetail && oOrderDetail->IsDirty()) {
        FillOrderDetailsGrid();
        if (row < grdOrderDetails->Rows())
            grdOrderDetails->setRow(row);
    }
    if (grdOrderDetails->Row() >= 1)
        SetMode(lMode, 3);
    if (top > 0 && top < grdOrderDetails->Rows())
        grdOrderDetails->setTopRow(top);
    inOrderDetailsClick_ = false;
}

void OrdersTab::cmdImportJob_Click() {
    if (!oOrder)
        return;
    const SubWindowGuard aside(*window(), SubWindowGuard::While::Enabled);
    {
        frmImportFromVelstron dialog(*app_, window());
        dialog.setOrder(oOrder);
        dialog.exec();
    }
    FillOrderDetailsGrid();
    // More than the heading row means the order has items, so it gets status 2 and a new entry
    // starts; an order still empty gets status 1. This is asked after the dialog whether or not
    // anything was imported.
    if (grdOrderDetails->Rows() > 1) {
        ShowOrderStatus(2);
        SetMode(lMode, 2);
    } else {
        ShowOrderStatus(1);
    }
    UpdateOrderButtons();
}

void OrdersTab::cmdPrint_Click() {
    if (!oOrder)
        return;
    const SubWindowGuard aside(*window());
    reports::frmCutPrint dialog(*app_, host_.reportRunner(), window());
    // A deducted order is loaded with 2, any other with 1. Unlike cmdOptimizeOrder_Click, this
    // does not save the order first.
    dialog.LoadOrders(oOrder, oOrder->Status() == COrder::kDeducted ? 2 : 1);
    dialog.exec();
}

}  // namespace plankora
