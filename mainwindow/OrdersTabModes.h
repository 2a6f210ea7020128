#pragma once

// The orders tab's edit modes without widgets: what becomes of an order the
// operator leaves, which entry routine a mode runs, and which controls each
// mode and each enabling routine makes usable. frmMain asks and applies the
// answer to its widgets.

#include <cstdint>
#include <optional>

namespace plankora {

// The usable state of the orders tab's controls, group by group. An empty
// entry is left as it is on screen. "Enabled" for the text boxes means
// unlocked.
struct OrdersTabScreen {
    // Main tabs (rights already applied) and the order-items page.
    std::optional<bool> ordersTab, cutTab, inventoryTab, itemsPage;
    bool showShippingPage = false;
    std::optional<bool> menus;  // File, Tools, Reports
    // lstCustomer with its three buttons, lstLocation with its three.
    std::optional<bool> customerList, cmdAddCustomer, cmdEditCustomer, cmdDeleteCustomer;
    std::optional<bool> locationList, cmdAddLocation, cmdEditLocation, cmdDeleteLocation;
    // The orders grid and the order buttons.
    std::optional<bool> grdOrder, cmdAddOrder, cmdSaveOrder, cmdDeleteOrder, cmdCopyOrder, cmdCancelOrder, cmdFind;
    std::optional<bool> cmdOptimizeOrder, cmdPrint;
    std::optional<bool> customerName;   // txtCustomerName unlocked
    std::optional<bool> addressFields;  // location name and bill-to address
    std::optional<bool> shippingFields; // order number, ship date, ship-to
    std::optional<bool> cmdSaveCustInfo, cmdCancelCustInfo, cmdCustAddCopy;
    std::optional<bool> cmdAddOrderItem, cmdDeleteOrderItem;
};

// How the ship date shows: the text box (no order, or a will-call order)
// or the date picker (an order with a date).
enum class ShipDateShown { None, WillCall, Dated };

// The item entry row's usable state.
struct ItemEntryScreen {
    bool lengthUnlocked = false, qtyUnlocked = false, skuUnlocked = false;
    bool picker = false, blocking = false;
    bool emptyBoxes = false;  // a deducted order: the boxes are emptied
    bool createsItem = false; // a new item is made for the entry
};

class OrdersTabModes {
public:
    enum Mode : int32_t {
        kBrowse = 1,
        kAddCustomer = 2,
        kEditCustomer = 3,
        kAddLocation = 4,
        kEditLocation = 5,
        kAddOrder = 6,
        kEditOrder = 7,
    };
    enum ItemMode : int32_t { kNoItem = 1, kAddItem = 2, kEditItem = 3 };

    // What is done with the edited order when SetMode is asked to move.
    enum class LeaveOrder {
        Nothing,     // no order was being edited
        CancelEdit,  // clean: its lock goes and its items reload
        Keep,        // dirty, but it stays the order being edited
        // Clean and staying the order being edited: its items and levels
        // reload, its lock stays held (no other operator can take it between).
        ReloadKeepingLock,
        AskToSave,   // dirty and being left: the operator is asked
    };
    // The entry routine a mode runs.
    enum class Entry {
        BeginBrowse,
        BeginAddCustomer,
        BeginEditCustomer,
        BeginAddLocation,
        BeginEditLocation,
        BeginAddOrder,
        BeginEditOrder,
        None,     // an edit mode asked for with nothing selected
        BadMode,  // a mode outside 1 to 7: message 12330
    };
    enum class ItemEntry { None, BeginAddItem, BeginEditItem };

    // What the tab knows when it lays out its controls.
    struct Facts {
        bool orderRights = false;
        bool cutRights = false;
        bool hasCustomer = false;
        bool hasLocation = false;
        bool hasOrder = false;
        ShipDateShown shipDate = ShipDateShown::None;
    };
    // What the order buttons follow.
    struct OrderFacts {
        bool valid = false;
        bool isNew = false;
        int32_t status = 1;
        bool cutRights = false;
    };

    // The modes the window holds (lMode, lItemMode); SetMode stores the new
    // ones before any entry routine runs.
    explicit OrdersTabModes(int32_t mode = kBrowse, int32_t itemMode = kNoItem) : mode_(mode), itemMode_(itemMode) {}
    int32_t mode() const { return mode_; }
    int32_t itemMode() const { return itemMode_; }

    // Step 1 of SetMode: leaving mode 7. sameOrderOnRow: the edited order is
    // the very one of the orders grid's current row.
    static LeaveOrder leavingOrder(int32_t currentMode, bool orderDirty, int32_t newMode, bool sameOrderOnRow);
    // After a refused save of the order (leaving it, Save, Copy), a
    // customer or a location: whether its edits are dropped and the
    // customers reloaded (the row, or what it belongs to, is gone or held
    // elsewhere). Every other refusal (a name in use, a database busy or out
    // of reach) leaves the entry as typed, still being edited.
    static bool dropsEditsAfterRefusal(int32_t code);
    // A refused save that reloads the order from its row (Save and Copy: 304
    // when the row can no longer be read back, and 308) rather than the
    // customers (302 and 303). A plain 304 keeps what was typed.
    static bool reloadsOrderAfterRefusal(int32_t code) { return code == 304 || code == 308; }
    static Entry entryFor(int32_t newMode, bool customerSelected, bool locationSelected);
    static ItemEntry itemEntryFor(int32_t mode, int32_t itemMode);

    // The enabling routines, each written onto a screen in the order the
    // entry routines call them.
    void EnableMainTabs(OrdersTabScreen& s, const Facts& f, bool orders, bool cut, bool inventory) const;
    void EnableMenus(OrdersTabScreen& s, bool enabled) const { s.menus = enabled; }
    void EnableCustomerButtons(OrdersTabScreen& s, bool enabled) const;
    void EnableLocationButtons(OrdersTabScreen& s, bool enabled) const;
    void EnableOrderButtons(OrdersTabScreen& s, const Facts& f, bool enabled) const;
    void EnableShippingFields(OrdersTabScreen& s, bool enabled) const { s.shippingFields = enabled; }
    void EnableAddressFields(OrdersTabScreen& s, bool enabled) const { s.addressFields = enabled; }
    // UpdateOrderButtons: the buttons by the order's validity, newness and
    // status.
    void UpdateOrderButtons(OrdersTabScreen& s, const OrderFacts& o) const;
    // ShowOrderStatus: Print once the order has items, Optimize Order while
    // it is entered (and the operator may cut).
    static void ShowOrderStatus(OrdersTabScreen& s, int32_t status, bool cutRights);

    // The screens the entry routines lay out.
    OrdersTabScreen BeginBrowse(const Facts& f) const;
    // Modes 2 to 5 lock the rest of the window down; Save follows the
    // object's validity.
    OrdersTabScreen BeginCustomerOrLocation(const Facts& f, bool objectValid) const;
    OrdersTabScreen BeginAddOrder(const Facts& f) const;
    OrdersTabScreen BeginEditOrder(const Facts& f) const;

    // The item entry for a new item (sub-mode 2) or an existing one (3).
    // previousWasStockLength: the item current until now refers to a stock
    // length; editedIsStockLength: the edited item does.
    static ItemEntryScreen AddItemEntry(int32_t orderStatus, bool previousWasStockLength);
    static ItemEntryScreen EditItemEntry(int32_t orderStatus, bool editedIsStockLength);

    // The ship-date controls: which one shows and whether it takes input.
    struct ShipDateControls {
        bool textVisible = true, textUnlocked = false;
        bool pickerVisible = false, pickerEnabled = false;
    };
    static ShipDateControls shipDateControls(ShipDateShown shown, bool enabled);

private:
    int32_t mode_;
    int32_t itemMode_;
};

}  // namespace plankora
