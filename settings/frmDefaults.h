#pragma once

#include "DefaultsLogic.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace plankora {

class CApplication;
class ctlEditableFlexGrid;
class ctlTextBoxPlus;

// The defaults of the system: cut settings of the cuttable product groups,
// products' inventory settings and ranked lengths, blocking limits and the
// order of the cut preferences, folders, the length display and two
// inventory options. Edits collect until Apply or OK.
class frmDefaults : public QDialog {
    Q_OBJECT
public:
    // cutTabShows tells at closing whether the main window's cut
    // optimisation tab shows, which keeps the program-function lock.
    frmDefaults(CApplication& app, std::function<bool()> cutTabShows = {}, QWidget* parent = nullptr);
    ~frmDefaults() override;

    // The opening sequence; call once before showing the dialog.
    void Load();
    DefaultsLogic& logic() { return logic_; }

    void setupGrid();
    void resetUnits();
    // The window opened by a command named otherwise (the cut tab's Cut
    // Preferences): its title says both.
    void openedFor(const QString& command);

    QTabWidget* tabDefaults;
    QWidget *picCutDefaults, *picInvDef, *picPrefLen, *picProgPrefs;
    QGroupBox *fraCutDefaults, *fraBlocking, *fraCutInfluences, *fraInvGroup, *fraInvProd, *fraPrefGroup, *fraPrefProd,
        *fraPrefLength, *fraPaths, *fraLengthDisplay;
    ctlEditableFlexGrid *grdCutGroups, *grdInvGroups, *grdInvProducts, *grdPrefGroups, *grdPrefProducts, *grdPrefLength;
    QLabel *lblMinBlocking, *lblMaxBlocking, *lblDatabase, *lblProducts, *lblImport;
    ctlTextBoxPlus *txtMinBlocking, *txtMaxBlocking;
    QListWidget* lstPrefs;
    QPushButton *cmdUp, *cmdDown;
    QPlainTextEdit* txtPrefDesc;
    QCheckBox *chkUseFixedInventory, *chkTrackPO, *chkGroupsWithInv;
    QLineEdit *txtDatabase, *txtProducts, *txtImport;
    QPushButton *cmdBrowseDB, *cmdBrowseProducts, *cmdBrowseImport;
    std::array<QRadioButton*, 5> optLength;
    QPushButton *cmdOK, *cmdApply, *cmdCancel;

protected:
    void done(int result) override;
    // The focus starts in the first field of the page shown.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadCaptions();
    void PopulateProductGroupsGrid(ctlEditableFlexGrid* grid);
    void PopulateProductsGrid(ctlEditableFlexGrid* grid, int32_t groupID);
    void PopulateRankedLengthsGrid(int32_t productID);
    void FillPreferences();
    std::array<QString, 10> rankCells();
    bool ApplyChanges();
    void changed();
    void filterChanged();
    void saveFilter();
    void invGroupsRowColChange();
    void prefGroupsRowColChange();
    void prefProductsRowColChange();
    void selectFirst(ctlEditableFlexGrid* grid, void (frmDefaults::*reaction)());
    void movePreference(int step);
    void browse(QLineEdit* field, QLabel* label);

    CApplication& app_;
    DefaultsLogic logic_;
    std::function<bool()> cutTabShows_;
    bool filling_ = false;
    int invGroupRow_ = 0, prefGroupRow_ = 0, prefProductRow_ = 0, prefProductGroupRow_ = 0;
};

}  // namespace plankora
