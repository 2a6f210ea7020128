#pragma once

// How the main window and its tabs speak to each other. The window (the
// frame) holds the menus, the tab switch, the load and the end; each tab is a
// widget of its own that the frame works through the hooks of MainWindowTab,
// and that asks the frame through MainWindowHost for what belongs to the
// frame.

#include "core/context/CError.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace plankora {

class COrder;
class ctlEditableFlexGrid;

namespace reports {
class ReportRunner;
}

// The main window's tabs, in the order they stand.
enum class MainTab : int { Orders = 0, Cut = 1, Inventory = 2 };

// What a tab asks of the window that holds it.
class MainWindowHost {
public:
    virtual bool isCurrentTab(MainTab tab) const = 0;
    virtual bool isTabEnabled(MainTab tab) const = 0;
    virtual void setTabEnabled(MainTab tab, bool enabled) = 0;
    // The File, Tools and Reports menus as a whole.
    virtual void setMenusEnabled(bool enabled) = 0;
    // Hands a saved order to the cut optimisation tab, made current through
    // the tab switch (which may refuse it).
    virtual void optimizeOrder(const std::shared_ptr<COrder>& order) = 0;
    // The runner that prints the reports (the templates' own unless set).
    virtual reports::ReportRunner& reportRunner() = 0;
    // Reports > Inventory, as the menu runs it.
    virtual void showInventoryReport() = 0;
    // The tab captions say whether any stock is low.
    virtual void updateTabCaptions() = 0;
    // The window's controls, menus and their shortcuts held off while a long
    // run works under it (a progress window it owns stays live).
    virtual void holdForRun(bool held) = 0;
    // The defaults dialog, as Tools > Defaults opens it; a command of a tab
    // that opens it (Cut Preferences) names itself, and the dialog opens at
    // its first page with a title that says both.
    virtual void showDefaults(const QString& openedBy) = 0;
    // The guard every command of the window runs under.
    virtual CommandGuard& commands() = 0;

protected:
    ~MainWindowHost() = default;
};

// The hooks by which the window works a tab. A tab does nothing in a hook it
// has no use for.
class MainWindowTab : public QWidget {
public:
    MainWindowTab(MainWindowHost& host, QWidget* parent) : QWidget(parent), commands_(host.commands()) {}

    // Once, at the window's load, after the first tab was entered.
    virtual void load() {}
    // The tab becomes the current one.
    virtual void enter() {}
    // Whether the operator lets the tab go (it may ask); false keeps it.
    virtual bool mayLeave() { return true; }
    // The tab stops being the current one.
    virtual void leave() {}
    // Tools > Refresh Data: the tab reads what other workstations changed.
    virtual void refreshData() {}
    // Before the defaults dialog opens (Tools > Defaults, Cut Preferences).
    virtual void beforeDefaults() {}
    // The dialog is about to write a change that alters how orders are cut:
    // false when the operator keeps the tab's cut plan (the dialog then
    // writes nothing and stays open).
    virtual bool mayChangePlan() { return true; }
    // The dialog has closed; planChanged tells whether a change that alters
    // the cut plan was written.
    virtual void afterDefaults(bool /*planChanged*/) {}
    // Whether the window may close (File > Exit, the title bar): false
    // keeps it open, with the work the operator wants kept that could not
    // be saved. Asked before unload.
    virtual bool mayClose() { return true; }
    // The window closes.
    virtual void unload() {}
    // A command stopped by an error after part of its work was stored: the
    // tab reads its lists again, so that it shows what is stored. An entry
    // being typed stays as it is.
    virtual void readAgain() {}
    // What became of saves told that they may have been written is learned,
    // and the objects they wrote hold what is stored (SavesInDoubtWatch):
    // the tab shows what is stored of what it holds (counts, rows added or
    // deleted, entries gone), keeping what the operator typed and has not
    // saved.
    virtual void showStored() {}

    // Headings and widths of the tab's grids, in the display units.
    virtual void setupGrids() = 0;
    // The grids whose widths the window keeps, with their stored names.
    virtual std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const = 0;
    // The page of the help document that covers the tab.
    virtual QString helpPage() const = 0;

protected:
    // The slot for connect that runs f as a command of the window (under
    // its CommandGuard): what it raises is told, and ends only the command.
    template <class F>
    auto command(F f) {
        return asCommand(commands_, std::move(f));
    }

private:
    CommandGuard& commands_;
};

}  // namespace plankora
