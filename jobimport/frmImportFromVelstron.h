#pragma once

#include "JobFile.h"
#include "JobImport.h"

#include <QDialog>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace plankora {

class COrder;
class ModelContext;

// The dialog through which the operator fills the order being edited with
// the material list of a design job: a drive, a folder and a job file (a
// binary .job or a .pki item list), the levels to import, and the options.
// It changes only the order object it is given (and saves the stock lengths
// the catalogue has to gain); the caller saves the order later.
class frmImportFromVelstron : public QDialog {
    Q_OBJECT
public:
    enum FileKind { kJobFile = 0, kItemList = 1 };

    explicit frmImportFromVelstron(ModelContext& context, QWidget* parent = nullptr);
    ~frmImportFromVelstron() override;

    std::shared_ptr<COrder> Order() const { return order_; }
    void setOrder(std::shared_ptr<COrder> order) { order_ = std::move(order); }
    int FileType() const { return fileType_; }
    void setFileType(int type) { fileType_ = type; }
    QString currentFolder() const { return folder_; }

    // Where the list of items that could not be imported goes; the
    // read-only list window unless set.
    void setWarningPresenter(CJobImport::WarningPresenter presenter) { presentWarnings_ = std::move(presenter); }

    QComboBox* drvSelectedDrive;
    QListWidget* dirSelectedDirectory;
    QListWidget* filSelectedFile;
    QLineEdit* txtFilter;
    QListWidget* lstLevels;
    QPlainTextEdit* lblStatus;
    QCheckBox* chkImportComments0;
    QCheckBox* chkImportComments1;
    QGroupBox* fraProducts;
    QRadioButton* optProducts0;
    QRadioButton* optProducts1;
    QPushButton* cmdSelect;
    QRadioButton* optImportBlocking0;
    QRadioButton* optImportBlocking1;
    QLabel* lblImportBlocking;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* lblDirectories;
    QLabel* lblJobs;
    QLabel* lblLabel0;

    // Opens a folder: the folder and file lists follow, and the first file
    // is read. False when the folder cannot be opened (nothing changes).
    bool setFolder(const QString& folder);

public slots:
    void done(int result) override;

private:
    void SetupCaptions();
    void drvSelectedDrive_Change(int index);
    void dirSelectedDirectory_Activated();
    void txtFilter_Change();
    void filSelectedFile_Click();
    void ResetControls();
    void optProducts_Click();
    void cmdSelect_Click();
    void cmdOK_Click();
    void getLevelsFromJob(const QString& path);
    void getLevelsFromPKX(const QString& path);
    void fillFiles(bool readFirst);
    void showLevels(const LevelListing& listing, bool withNumbers);
    QString selectedPath() const;
    // False when the file was refused and nothing was imported.
    bool runImport(COrder& order, bool bAllProducts, bool bShowWarnings);
    void showFolderInDriveBox();
    void showWarningList(const ImportWarnings& warnings);

    ModelContext& context_;
    std::shared_ptr<COrder> order_;
    int fileType_ = kJobFile;
    QString folder_;
    std::optional<jobfile::JobFile> job_;
    bool switchesLoaded_ = false;
    CJobImport::WarningPresenter presentWarnings_;
};

}  // namespace plankora
