/*
 * Lets the operator pick a drive, a folder, a job file and its levels, and imports the checked
 * levels into the order it was given. Control runs down one chain: setFolder fills the folder and
 * file lists, fillFiles selects the first file, filSelectedFile_Click reads it, and showLevels
 * lists its levels, which switches on OK and Select. Both buttons go through runImport, Select on
 * a copy of the order and OK on the order itself. What passes from choosing a file to importing it
 * is folder_, fileType_, job_ and the check marks in lstLevels. setOrder has to be called before
 * either button has anything to import into.
 */
#include "frmImportFromVelstron.h"

#include "ImportSettings.h"
#include "PkiFile.h"
#include "frmSelectImportProducts.h"

#include "controls/frmReadOnlyList.h"
#include "core/context/CError.h"
#include "model/COrder.h"
#include "model/ModelContext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTextDocument>
#include <QVBoxLayout>

namespace plankora {

namespace {

// "/jobs" becomes "/jobs/" and "/" stays as it is. selectedPath relies on the slash when it
// appends a file name.
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// A tip that names a folder or a file shows the name as it is: a tip's text
// that looks like markup would be read as markup.
QString plainToolTip(const QString& name) { return name.isEmpty() ? name : Qt::convertFromPlainText(name); }

}  // namespace

// The order of the steps matters: the widgets are built, then the signals connected, then the
// stored options applied, and the folder opened last. Opening the folder reads the first file at
// once, and that needs the drive list, the file pattern and the level comment box already in
// place.
frmImportFromVelstron::frmImportFromVelstron(ModelContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmImportFromVelstron"));
    setModal(true);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    drvSelectedDrive = new QComboBox(this);
    named(drvSelectedDrive, "drvSelectedDrive");
    drvSelectedDrive->setAccessibleName(QStringLiteral("Drive"));
    lblDirectories = new QLabel(this);
    named(lblDirectories, "lblDirectories");
    dirSelectedDirectory = new QListWidget(this);
    named(dirSelectedDirectory, "dirSelectedDirectory");
    lblDirectories->setBuddy(dirSelectedDirectory);
    lblJobs = new QLabel(this);
    named(lblJobs, "lblJobs");
    filSelectedFile = new QListWidget(this);
    named(filSelectedFile, "filSelectedFile");
    lblJobs->setBuddy(filSelectedFile);
    txtFilter = new QLineEdit(this);
    named(txtFilter, "txtFilter");
    txtFilter->setAccessibleName(QStringLiteral("File pattern"));
    lblLabel0 = new QLabel(this);
    named(lblLabel0, "lblLabel(0)");
    lstLevels = new QListWidget(this);
    named(lstLevels, "lstLevels");
    lblLabel0->setBuddy(lstLevels);
    lblStatus = new QPlainTextEdit(this);
    named(lblStatus, "lblStatus");
    lblStatus->setReadOnly(true);
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    lblStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblStatus->setTabChangesFocus(true);
    chkImportComments0 = new QCheckBox(this);
    named(chkImportComments0, "chkImportComments(0)");
    chkImportComments1 = new QCheckBox(this);
    named(chkImportComments1, "chkImportComments(1)");

    fraProducts = new QGroupBox(this);
    named(fraProducts, "fraProducts");
    optProducts0 = new QRadioButton(fraProducts);
    named(optProducts0, "optProducts(0)");
    optProducts1 = new QRadioButton(fraProducts);
    named(optProducts1, "optProducts(1)");
    cmdSelect = new QPushButton(fraProducts);
    named(cmdSelect, "cmdSelect");
    auto* productsLayout = new QVBoxLayout(fraProducts);
    productsLayout->addWidget(optProducts0);
    productsLayout->addWidget(optProducts1);
    productsLayout->addWidget(cmdSelect);

    lblImportBlocking = new QLabel(QStringLiteral("Import Blocking As: "), this);
    named(lblImportBlocking, "lblImportBlocking");
    optImportBlocking0 = new QRadioButton(QStringLiteral("Total Length"), this);
    named(optImportBlocking0, "optImportBlocking(0)");
    optImportBlocking1 = new QRadioButton(QStringLiteral("Separate Pieces"), this);
    named(optImportBlocking1, "optImportBlocking(1)");
    lblImportBlocking->setBuddy(optImportBlocking0);
    // The two blocking buttons have the dialog itself as parent, so a group of their own keeps
    // them exclusive whatever other radio buttons the dialog gains. The product buttons are kept
    // exclusive by their parent, fraProducts.
    auto* blockingGroup = new QButtonGroup(this);
    blockingGroup->addButton(optImportBlocking0);
    blockingGroup->addButton(optImportBlocking1);

    cmdOK = new QPushButton(this);
    named(cmdOK, "cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    named(cmdCancel, "cmdCancel");

    auto* left = new QVBoxLayout;
    left->addWidget(drvSelectedDrive);
    left->addWidget(lblDirectories);
    left->addWidget(dirSelectedDirectory, 1);
    left->addWidget(lblJobs);
    left->addWidget(filSelectedFile, 1);
    left->addWidget(txtFilter);
    auto* right = new QVBoxLayout;
    right->addWidget(lblLabel0);
    right->addWidget(lstLevels, 1);
    right->addWidget(lblStatus, 1);
    right->addWidget(chkImportComments0);
    right->addWidget(chkImportComments1);
    right->addWidget(fraProducts);
    auto* blocking = new QHBoxLayout;
    blocking->addWidget(lblImportBlocking);
    blocking->addWidget(optImportBlocking0);
    blocking->addWidget(optImportBlocking1);
    blocking->addStretch();
    right->addLayout(blocking);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    const QList<QWidget*> order{drvSelectedDrive, dirSelectedDirectory, filSelectedFile, txtFilter, lstLevels,        lblStatus,
                                chkImportComments0, chkImportComments1, optProducts0,   optProducts1, cmdSelect, optImportBlocking0,
                                optImportBlocking1, cmdOK,              cmdCancel};
    // setTabOrder links one pair at a time, so the chain must be built from front to back.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // activated is sent only when the operator picks an entry, not when code changes the current
    // index.
    connect(drvSelectedDrive, &QComboBox::activated, this, command([this](int index) { drvSelectedDrive_Change(index); }));
    connect(dirSelectedDirectory, &QListWidget::itemActivated, this, command([this] { dirSelectedDirectory_Activated(); }));
    connect(dirSelectedDirectory, &QListWidget::itemClicked, this, command([this](QListWidgetItem* item) {
        dirSelectedDirectory->setToolTip(plainToolTip(item->data(Qt::UserRole).toString()));
    }));
    // The row is -1 when the list loses its current item, and then there is no file to read.
    connect(filSelectedFile, &QListWidget::currentRowChanged, this, command([this](int row) {
        if (row >= 0)
            filSelectedFile_Click();
    }));
    connect(txtFilter, &QLineEdit::textChanged, this, command([this] { txtFilter_Change(); }));
    // Connected before the options are loaded: when the stored choice is selected products,
    // checking optProducts1 below fires this and loads the import switches. Only the change to
    // checked counts, not the one away from it.
    connect(optProducts1, &QRadioButton::toggled, this, command([this](bool on) {
        if (on)
            optProducts_Click();
    }));
    connect(cmdSelect, &QPushButton::clicked, this, command([this] { cmdSelect_Click(); }));
    connect(cmdOK, &QPushButton::clicked, this, command([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));

    // Load.
    SetupCaptions();
    optProducts0->setChecked(true);
    optImportBlocking0->setChecked(true);
    // Applied before setFolder, because reading a .job file passes the state of chkImportComments1
    // on to listJobLevels.
    const auto settings = ImportDialogSettings::load(context_);
    chkImportComments0->setChecked(settings.jobComments);
    chkImportComments1->setChecked(settings.levelComments);
    (settings.allProducts ? optProducts0 : optProducts1)->setChecked(true);
    (settings.totalLength ? optImportBlocking0 : optImportBlocking1)->setChecked(true);
    setWindowTitle(QStringLiteral("Import Material List"));

    // Several mounts can share a root path. findText returns -1 for a path not yet in the box, so
    // each path is added once.
    for (const auto& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && drvSelectedDrive->findText(volume.rootPath()) < 0)
            drvSelectedDrive->addItem(volume.rootPath());
    // The root is always on offer, even if it was not among the volumes that are valid and ready.
    if (drvSelectedDrive->findText(QStringLiteral("/")) < 0)
        drvSelectedDrive->insertItem(0, QStringLiteral("/"));

    {
        // Without the blocker, textChanged would run txtFilter_Change while folder_ is still
        // empty, and QDir takes an empty path as the working directory.
        const QSignalBlocker quiet(txtFilter);
        txtFilter->setText(QStringLiteral("*.job;*.pki"));
    }
    ResetControls();
    // A Jobs folder that cannot be opened leaves the lists at the home folder.
    if (!setFolder(context_.VelstronJobsPath()))
        setFolder(QDir::homePath());
}

frmImportFromVelstron::~frmImportFromVelstron() = default;

// The captions come from the context's numbered messages. Those of the blocking choice are fixed
// texts set in the constructor.
void frmImportFromVelstron::SetupCaptions() {
    cmdOK->setText(context_.GetMessage(2));
    cmdCancel->setText(context_.GetMessage(3));
    lblDirectories->setText(context_.GetMessage(10002));
    lblJobs->setText(context_.GetMessage(10003));
    lblLabel0->setText(context_.GetMessage(10004));
    chkImportComments0->setText(context_.GetMessage(10005));
    chkImportComments1->setText(context_.GetMessage(10006));
    fraProducts->setTitle(context_.GetMessage(10007));
    optProducts0->setText(context_.GetMessage(10008));
    optProducts1->setText(context_.GetMessage(10009));
    cmdSelect->setText(context_.GetMessage(10010));
    // The choice between all and selected products is made through the
    // filter button alone.
    optProducts0->hide();
    optProducts1->hide();
}

bool frmImportFromVelstron::setFolder(const QString& folder) {
    const QDir dir(folder);
    // All checks come before the first change, so a refused folder leaves folder_ and the lists as
    // they were. The empty name needs its own test, since QDir would take it as the working
    // directory and find that it exists.
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    // Stored absolute, cleaned and with a closing slash: "/jobs/old/../new" becomes "/jobs/new/".
    folder_ = withSlash(QDir::cleanPath(dir.absolutePath()));
    showFolderInDriveBox();

    lblStatus->clear();
    dirSelectedDirectory->clear();
    dirSelectedDirectory->setToolTip(QString());
    QDir here(folder_);
    // The entry for the parent folder is made by hand, with its path worked out here: "/jobs/new/"
    // plus ".." is cleaned to "/jobs". The root has no parent and gets no such row.
    if (!here.isRoot()) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), dirSelectedDirectory);
        up->setData(Qt::UserRole, QDir::cleanPath(folder_ + QStringLiteral("..")));
    }
    // Each row shows the bare name and carries the full path in UserRole. Opening a row and its
    // tool tip both use that path, not the text.
    for (const auto& sub : here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(sub.fileName(), dirSelectedDirectory);
        item->setData(Qt::UserRole, sub.absoluteFilePath());
    }
    fillFiles(true);
    return true;
}

void frmImportFromVelstron::showFolderInDriveBox() {
    // The box shows the folder listed, above the devices it can switch to.
    const QSignalBlocker quiet(drvSelectedDrive);
    // This role marks the one entry that stands for a folder rather than a device. There is at
    // most one, and it sits at row 0.
    constexpr int kFolderEntry = Qt::UserRole + 1;
    // The former folder entry goes first. Otherwise they would pile up with each folder visited,
    // and findText could match the old one instead of a device.
    if (drvSelectedDrive->count() > 0 && drvSelectedDrive->itemData(0, kFolderEntry).toBool())
        drvSelectedDrive->removeItem(0);
    // For the folder "/" the device entry itself is selected. A folder that matches no entry is
    // inserted on top and marked.
    const int device = drvSelectedDrive->findText(folder_);
    if (device >= 0) {
        drvSelectedDrive->setCurrentIndex(device);
        return;
    }
    drvSelectedDrive->insertItem(0, folder_);
    drvSelectedDrive->setItemData(0, true, kFolderEntry);
    drvSelectedDrive->setCurrentIndex(0);
}

// Lists the files of folder_ that match a pattern in txtFilter. Levels and buttons are reset
// first, because the file they belonged to is no longer selected. With readFirst the first file is
// selected and thereby read; txtFilter_Change passes false, so that typing a pattern does not open
// a file at each key.
void frmImportFromVelstron::fillFiles(bool readFirst) {
    lstLevels->clear();
    cmdSelect->setEnabled(false);
    cmdOK->setEnabled(false);
    {
        // Clearing the list must not reach the row handler. The blocker ends with this block, so
        // that setCurrentRow below does get through to filSelectedFile_Click.
        const QSignalBlocker quiet(filSelectedFile);
        filSelectedFile->clear();
        QList<QRegularExpression> patterns;
        // "*.job;*.pki" gives two patterns. The expressions match the whole name and ignore case,
        // so "*.job" takes "HOUSE.JOB" but not "house.job.bak". An empty filter gives no pattern
        // and therefore an empty list. Parts that make no valid expression are passed over, as can
        // happen while one is being typed.
        for (const auto& part : txtFilter->text().split(u';', Qt::SkipEmptyParts)) {
            QRegularExpression re(QRegularExpression::wildcardToRegularExpression(part.trimmed()),
                                  QRegularExpression::CaseInsensitiveOption);
            if (re.isValid())
                patterns << re;
        }
        for (const auto& file : QDir(folder_).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
            for (const auto& re : patterns)
                if (re.match(file.fileName()).hasMatch()) {
                    filSelectedFile->addItem(file.fileName());
                    // One match is enough. Without the break, a name matching two patterns would
                    // be listed twice.
                    break;
                }
    }
    if (filSelectedFile->count() == 0)
        filSelectedFile->setToolTip(QString());
    else if (readFirst)
        filSelectedFile->setCurrentRow(0);  // reads it as a click would
}

void frmImportFromVelstron::drvSelectedDrive_Change(int index) {
    lblStatus->clear();
    // The text is copied before setFolder runs, since showFolderInDriveBox may remove or insert
    // row 0 and shift what index points at.
    const QString root = drvSelectedDrive->itemText(index);
    if (!QDir(root).isReadable() || !setFolder(root)) {
        context_.prompter().message(QStringLiteral("Warning: the device you selected is unavailable.  Please select another device and continue."),
                                    context_.AppName(), Prompter::Icon::Warning);
        // The box already shows the entry picked, while folder_ is still the old folder. This puts
        // the box back in step with it.
        showFolderInDriveBox();
    }
}

void frmImportFromVelstron::dirSelectedDirectory_Activated() {
    // toString makes a copy of the path. That matters because setFolder clears this list and so
    // deletes the item.
    if (auto* item = dirSelectedDirectory->currentItem())
        setFolder(item->data(Qt::UserRole).toString());
}

// The new list has no current file, so the levels, both buttons and the status text of the former
// file go too.
void frmImportFromVelstron::txtFilter_Change() {
    fillFiles(false);
    ResetControls();
}

// Clears only what is shown about a file. job_, fileType_ and the file list are left alone.
void frmImportFromVelstron::ResetControls() {
    lstLevels->clear();
    cmdSelect->setEnabled(false);
    cmdOK->setEnabled(false);
    lblStatus->clear();
}

// Empty when no file is current. Otherwise the name is joined directly to folder_, which setFolder
// keeps ending in a slash.
QString frmImportFromVelstron::selectedPath() const {
    const auto* item = filSelectedFile->currentItem();
    return item ? folder_ + item->text() : QString();
}

// Runs for a click, for the arrow keys and for the automatic choice of the first file, as all of
// them change the current row.
void frmImportFromVelstron::filSelectedFile_Click() {
    const auto* item = filSelectedFile->currentItem();
    if (!item)
        return;
    filSelectedFile->setToolTip(plainToolTip(item->text()));
    lblStatus->clear();
    // The last three characters decide the reader, whatever their case: "House.Job" gives "JOB".
    const QString kind = item->text().right(3).toUpper();
    if (kind == QLatin1String("JOB")) {
        fileType_ = kJobFile;
        getLevelsFromJob(selectedPath());
    } else if (kind == QLatin1String("PKI")) {
        fileType_ = kItemList;
        getLevelsFromPKX(selectedPath());
    } else {
        // Including "XML": there is no reader for it, so nothing can be imported.
        ResetControls();
    }
    // A refused file and a file without levels both end with an empty list, so neither can be
    // imported.
    const bool any = lstLevels->count() > 0;
    cmdSelect->setEnabled(any);
    cmdOK->setEnabled(any);
}

// Fills lstLevels from a listing made by either reader. With withNumbers each row also carries its
// level number, which runImport reads back for a .job file; rows of a .pki file are known by name
// alone.
void frmImportFromVelstron::showLevels(const LevelListing& listing, bool withNumbers) {
    lstLevels->clear();
    if (!listing.problem.isEmpty()) {
        // Refused as it is chosen, in the status line only: the window may
        // have chosen it by itself, or the operator be passing over it on
        // the way to another file. No level lists, so OK stays off.
        lblStatus->setPlainText(refusedFileText(
            filSelectedFile->currentItem() ? filSelectedFile->currentItem()->text() : QString(), listing.problem));
        return;
    }
    for (const auto& level : listing.levels) {
        // Passing the list as parent appends the row, and the list then owns it. Levels start
        // checked, so OK without further clicks imports the whole file.
        auto* entry = new QListWidgetItem(level.name, lstLevels);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Checked);
        if (withNumbers)
            entry->setData(Qt::UserRole, level.levelNumber);
    }
    lblStatus->setPlainText(listing.status);
}

void frmImportFromVelstron::getLevelsFromJob(const QString& path) {
    // The opened file is kept in job_, so Select and OK import what was read here without opening
    // it again. The comment box is read at this moment too; changing it later does not list the
    // levels anew.
    job_ = jobfile::JobFile::open(path);
    showLevels(listJobLevels(*job_, chkImportComments1->isChecked(), context_.GetMessage(11702)), true);
}

void frmImportFromVelstron::getLevelsFromPKX(const QString& path) {
    // The PkiFile is not kept. runImport opens the path again, so a .pki file is imported as it
    // stands on disk at that time.
    showLevels(listPkiLevels(pkifile::PkiFile::open(path)), false);
}

void frmImportFromVelstron::optProducts_Click() {
    // The stored switches are loaded at most once per dialog. A second load could overwrite what
    // the operator has since set in the filter window.
    if (!switchesLoaded_) {
        context_.LoadImportSettings();
        switchesLoaded_ = true;
    }
}

// Shared by the preview and the real import. The options always come from the widgets; the caller
// decides with the two flags whether all products are taken and whether warnings are shown.
bool frmImportFromVelstron::runImport(COrder& order, bool bAllProducts, bool bShowWarnings) {
    JobImportOptions options;
    options.importJobComment = chkImportComments0->checkState() != Qt::Unchecked;
    options.importLevelComments = chkImportComments1->checkState() != Qt::Unchecked;
    options.allProducts = optProducts0->isChecked();
    options.totalLength = optImportBlocking0->isChecked();
    // A presenter set through setWarningPresenter replaces the list window. The lambda holds this,
    // and the import object lives no longer than this call.
    CJobImport import(context_, options, [this](const ImportWarnings& w) {
        if (presentWarnings_)
            presentWarnings_(w);
        else
            showWarningList(w);
    });
    const QString fileName = filSelectedFile->currentItem() ? filSelectedFile->currentItem()->text() : QString();
    if (fileType_ == kJobFile) {
        // Without an opened job there is nothing to import; false keeps the dialog open in
        // cmdOK_Click.
        if (!job_)
            return false;
        std::vector<jobfile::ImportableLevel> levels;
        // Only checked rows are passed on, in list order, each with the number showLevels stored
        // in it.
        for (int i = 0; i < lstLevels->count(); ++i)
            if (lstLevels->item(i)->checkState() == Qt::Checked)
                levels.push_back({lstLevels->item(i)->text(), static_cast<int16_t>(lstLevels->item(i)->data(Qt::UserRole).toInt())});
        return import.saveJobToOrder(order, *job_, fileName, levels, bAllProducts, bShowWarnings);
    } else {
        QStringList levels;
        for (int i = 0; i < lstLevels->count(); ++i)
            if (lstLevels->item(i)->checkState() == Qt::Checked)
                levels << lstLevels->item(i)->text();
        return import.savePKXToOrder(order, pkifile::PkiFile::open(selectedPath()), fileName, levels, bAllProducts,
                                     bShowWarnings);
    }
}

void frmImportFromVelstron::cmdSelect_Click() {
    if (!order_)
        return;
    // The preview works on a copy, so that looking at the filter adds nothing to the order being
    // edited. It takes all products, for the filter window to choose from, and shows no warnings.
    auto preview = std::make_shared<COrder>(context_);
    preview->Copy(*order_);
    {
        // The inner block ends the busy pointer before the filter window opens and waits for the
        // operator.
        BusyPointer busy(context_.prompter());
        runImport(*preview, true, false);
    }
    frmSelectImportProducts filter(context_, this);
    filter.setCurrentOrder(preview);
    filter.exec();
    // Whichever way the filter closed, its switches now hold.
    switchesLoaded_ = true;
    optProducts1->setChecked(true);
}

void frmImportFromVelstron::cmdOK_Click() {
    // Stays true when there is no order or no current file, and the dialog then closes as accepted
    // without an import. Only a false from runImport keeps it open.
    bool imported = true;
    {
        BusyPointer busy(context_.prompter());
        if (order_ && filSelectedFile->currentItem())
            imported = runImport(*order_, false, true);
    }
    // A file refused on the way stays on screen with the window, for another.
    if (imported)
        accept();
}

// accept and reject both end here, which makes this the one place where the options are stored.
void frmImportFromVelstron::done(int result) {
    // An import keeps the options it ran with and the folder it read; Cancel
    // and Escape keep those stored before.
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    ImportDialogSettings settings;
    settings.jobComments = chkImportComments0->isChecked();
    settings.levelComments = chkImportComments1->isChecked();
    settings.allProducts = optProducts0->isChecked();
    settings.totalLength = optImportBlocking0->isChecked();
    settings.save(context_);
    // folder_ is the path the constructor asks the context for when the dialog is next opened.
    try {
        context_.setVelstronJobsPath(folder_);
    } catch (const std::exception& e) {
        // The folder stays as it was; the dialog closes all the same.
        CError(context_.prompter()).Handle(QStringLiteral("frmImportFromVelstron.done"), e);
    }
    QDialog::done(result);
}

// exec waits for the operator, so the import that called this goes on only after the list is
// closed. There is no Cancel, as the list is there only to be read.
void frmImportFromVelstron::showWarningList(const ImportWarnings& warnings) {
    frmReadOnlyList list(context_.prompter(), this);
    list.setFormCaption(warnings.caption);
    list.setMessage(warnings.message);
    list.setAllowCancel(false);
    for (const auto& line : warnings.lines)
        list.AddItem(line);
    list.exec();
}

}  // namespace plankora
