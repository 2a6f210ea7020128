#include "frmHelp.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace plankora {

namespace {

constexpr int kPathRole = Qt::UserRole;

// The document's name, which every page's title ends with and the window's
// title carries after the page's.
const QString kDocumentName = QStringLiteral("Plankora Help");
const QString kTitleEnding = QStringLiteral(" - ") + kDocumentName;

// The window's title for a page: the contents page is titled with the
// document's name alone, which is said once.
QString windowTitleFor(const QString& pageTitle) {
    return pageTitle.isEmpty() || pageTitle == kDocumentName ? kDocumentName : pageTitle + kTitleEnding;
}

// The pages are written for a web browser; the text layout here knows a
// subset of it. A figure and its caption become blocks of their own (else the
// picture stands inline in the paragraph before it, stretching one of its
// lines), and the style sheet, which the layout does not load from the
// page's link, is given to the document as its default.
QString forTextLayout(QString html) {
    html.replace(QStringLiteral("<figure>"), QStringLiteral("<div class=\"figure\">"));
    html.replace(QStringLiteral("</figure>"), QStringLiteral("</div>"));
    html.replace(QStringLiteral("<figcaption>"), QStringLiteral("<p class=\"caption\">"));
    html.replace(QStringLiteral("</figcaption>"), QStringLiteral("</p>"));
    return html;
}

QString styleSheetForTextLayout(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("help.css")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString css = QString::fromUtf8(file.readAll());
    // A bare line height is taken as pixels here; the layout's own spacing
    // reads well.
    static const QRegularExpression lineHeight(QStringLiteral("line-height:[^;}]*;?"));
    css.remove(lineHeight);
    // The page's width and margins are the window's here: a picture drawn
    // to the window's width then fits beside no margin of the page's own.
    static const QRegularExpression bodyBox(QStringLiteral("(body\\s*\\{[^}]*?)(max-width|margin|padding):[^;}]*;?"));
    while (css.contains(bodyBox))
        css.replace(bodyBox, QStringLiteral("\\1"));
    // The figure rules, for the blocks the figures become.
    css.replace(QStringLiteral("figcaption {"), QStringLiteral(".caption {"));
    css.replace(QStringLiteral("figure {"), QStringLiteral(".figure {"));
    return css;
}

// Pages, pictures and style sheets come from the help folder alone: a page
// that names anything outside it gets nothing. A page's screenshots are as
// wide as the windows they show: each is drawn no wider than the page's
// width, so the text beside it is read without scrolling sideways.
class HelpPageBrowser : public QTextBrowser {
public:
    HelpPageBrowser(QString folder, QWidget* parent) : QTextBrowser(parent), folder_(std::move(folder)) {}

    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl base = source().isValid() ? source() : QUrl::fromLocalFile(folder_ + QLatin1Char('/'));
        const QString file = fileInHelpFolder(folder_, name.isRelative() ? base.resolved(name) : name);
        // Empty rather than none: on none the document would read the file
        // itself.
        if (file.isEmpty())
            return QByteArray();
        QVariant resource = QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
        if (type == QTextDocument::HtmlResource)
            return forTextLayout(QString::fromUtf8(resource.toByteArray()));
        if (type != QTextDocument::ImageResource)
            return resource;
        QImage image = resource.typeId() == QMetaType::QImage ? resource.value<QImage>()
                                                              : QImage::fromData(resource.toByteArray());
        const int room = std::max(320, viewport()->width() - 40);
        if (!image.isNull() && image.width() > room)
            return image.scaledToWidth(room, Qt::SmoothTransformation);
        return resource;
    }

protected:
    // Tab goes from link to link and, after the last one, on out of the page;
    // Shift+Tab the same way back. The toolkit finds a link that stands at
    // the very start of the page (the "Contents" link at the top) again
    // from that link itself, so that Shift+Tab would never leave: a move
    // that stays on the same link leaves the page instead.
    bool focusNextPrevChild(bool next) override {
        const QTextCursor before = textCursor();
        const bool moved = QTextBrowser::focusNextPrevChild(next);
        const QTextCursor after = textCursor();
        const bool sameLink = before.hasSelection() && after.hasSelection() &&
                              before.selectionStart() == after.selectionStart() && before.selectionEnd() == after.selectionEnd();
        if (moved && !(sameLink && hasFocus()))
            return true;
        QTextCursor none = after;
        none.clearSelection();
        setTextCursor(none);
        return QWidget::focusNextPrevChild(next);
    }

private:
    QString folder_;
};

}  // namespace

QString helpPageTitle(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(QString::fromUtf8(file.read(4096)));
    QString text = match.hasMatch() ? match.captured(1).simplified() : QString();
    if (text.endsWith(kTitleEnding))
        text.chop(kTitleEnding.size());
    return text;
}

QString fileInHelpFolder(const QString& folder, const QUrl& address) {
    if (!address.isLocalFile())
        return {};
    const QString inside = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(address.toLocalFile());
    const QString path = file.canonicalFilePath();
    if (inside.isEmpty() || path.isEmpty() || !file.isFile() || !path.startsWith(inside + QLatin1Char('/')))
        return {};
    return path;
}

frmHelp::frmHelp(QString folder, QString contents, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(std::move(folder)), contents_(std::move(contents)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(kDocumentName);

    cmdBack_ = new QPushButton(QStringLiteral("&Back"), this);
    cmdBack_->setObjectName(QStringLiteral("cmdBack"));
    cmdForward_ = new QPushButton(QStringLiteral("&Forward"), this);
    cmdForward_->setObjectName(QStringLiteral("cmdForward"));
    cmdContents_ = new QPushButton(QStringLiteral("&Contents"), this);
    cmdContents_->setObjectName(QStringLiteral("cmdContents"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdBack_);
    buttons->addWidget(cmdForward_);
    buttons->addWidget(cmdContents_);
    buttons->addStretch();

    auto* pagesPane = new QWidget(this);
    txtFindPage_ = new QLineEdit(pagesPane);
    txtFindPage_->setObjectName(QStringLiteral("txtFindPage"));
    txtFindPage_->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("Find a &page:"), pagesPane);
    findLabel->setBuddy(txtFindPage_);
    lstPages_ = new QListWidget(pagesPane);
    lstPages_->setObjectName(QStringLiteral("lstPages"));
    lstPages_->setAccessibleName(QStringLiteral("Help pages"));
    auto* pagesLayout = new QVBoxLayout(pagesPane);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->addWidget(findLabel);
    pagesLayout->addWidget(txtFindPage_);
    pagesLayout->addWidget(lstPages_);

    brwPage_ = new HelpPageBrowser(folder_, this);
    brwPage_->setObjectName(QStringLiteral("brwPage"));
    brwPage_->setAccessibleName(QStringLiteral("Help page"));
    brwPage_->setOpenLinks(false);
    brwPage_->setSearchPaths({folder_});
    brwPage_->document()->setDefaultStyleSheet(styleSheetForTextLayout(folder_));

    // The address of a refused link is shown as typed, never as markup.
    lblRefused_ = new QLabel(this);
    lblRefused_->setObjectName(QStringLiteral("lblRefused"));
    lblRefused_->setTextFormat(Qt::PlainText);
    lblRefused_->setWordWrap(true);
    lblRefused_->setFrameShape(QFrame::StyledPanel);
    lblRefused_->hide();

    auto* splitter = new QSplitter(this);
    splitter->addWidget(pagesPane);
    splitter->addWidget(brwPage_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 680});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(lblRefused_);
    layout->addWidget(splitter, 1);
    resize(960, 720);

    setTabOrder(cmdBack_, cmdForward_);
    setTabOrder(cmdForward_, cmdContents_);
    setTabOrder(cmdContents_, txtFindPage_);
    setTabOrder(txtFindPage_, lstPages_);
    setTabOrder(lstPages_, brwPage_);

    connect(cmdBack_, &QPushButton::clicked, brwPage_, &QTextBrowser::backward);
    connect(cmdForward_, &QPushButton::clicked, brwPage_, &QTextBrowser::forward);
    connect(cmdContents_, &QPushButton::clicked, this,
            [this] { showPage(QUrl::fromLocalFile(QDir(folder_).filePath(contents_))); });
    connect(brwPage_, &QTextBrowser::backwardAvailable, cmdBack_, &QPushButton::setEnabled);
    connect(brwPage_, &QTextBrowser::forwardAvailable, cmdForward_, &QPushButton::setEnabled);
    // The title of the page the browser goes to, which the signal names (the
    // browser's own source may still be the page it leaves).
    connect(brwPage_, &QTextBrowser::sourceChanged, this, [this](const QUrl& page) {
        setWindowTitle(windowTitleFor(helpPageTitle(page.adjusted(QUrl::RemoveFragment).toLocalFile())));
    });
    connect(txtFindPage_, &QLineEdit::textChanged, this, &frmHelp::narrowPages);
    connect(txtFindPage_, &QLineEdit::returnPressed, this, &frmHelp::openListedPage);
    connect(lstPages_, &QListWidget::itemActivated, this, &frmHelp::openListedPage);
    connect(lstPages_, &QListWidget::itemClicked, this, &frmHelp::openListedPage);
    // Links lead to pages of the document; an address outside it opens nothing.
    connect(brwPage_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { showPage(brwPage_->source().resolved(link)); });

    cmdBack_->setEnabled(false);
    cmdForward_->setEnabled(false);
    fillPages();
}

void frmHelp::fillPages() {
    const QDir folder(folder_);
    for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        if (fileInHelpFolder(folder_, QUrl::fromLocalFile(folder.filePath(name))).isEmpty())
            continue;
        const QString title = helpPageTitle(folder.filePath(name));
        auto* item = new QListWidgetItem(title.isEmpty() ? name : title, lstPages_);
        item->setData(kPathRole, folder.filePath(name));
    }
    lstPages_->sortItems();
}

void frmHelp::narrowPages(const QString& typed) {
    const QString words = typed.simplified();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < lstPages_->count(); ++i) {
        QListWidgetItem* item = lstPages_->item(i);
        const bool shown = item->text().contains(words, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    lstPages_->setCurrentItem(first);
}

void frmHelp::openListedPage() {
    if (QListWidgetItem* item = lstPages_->currentItem(); item && !item->isHidden())
        showPage(QUrl::fromLocalFile(item->data(kPathRole).toString()));
}

void frmHelp::showPage(const QUrl& page) {
    if (fileInHelpFolder(folder_, page.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery)).isEmpty()) {
        lblRefused_->setText(QStringLiteral("%1 is not opened: the help window shows only the pages of the help document.")
                                 .arg(page.toDisplayString()));
        lblRefused_->show();
        return;
    }
    lblRefused_->hide();
    brwPage_->setSource(page);
    brwPage_->setFocus(Qt::OtherFocusReason);
}

void frmHelp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QUrl frmHelp::currentPage() const { return brwPage_->source().adjusted(QUrl::RemoveFragment); }

QString frmHelp::currentTitle() const { return helpPageTitle(currentPage().toLocalFile()); }

}  // namespace plankora
