/*
 * Shows a message above a list of text lines in a modal dialog, and prints the whole or saves it
 * as a text file. Callers set the caption, message and lines before the first show, because the
 * window is fitted to its lines only then. Saving joins the caption, message and lines into one
 * text and writes it in a single step; printing draws the same parts, wrapping the message to the
 * page width. Every way of closing ends in one of two handlers, which record whether the dialog
 * was cancelled before it is hidden. Questions and warnings go through the prompter passed in.
 */
#include "frmReadOnlyList.h"

#include "Twips.h"
#include "core/config/FilePlacing.h"
#include "core/context/Prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace plankora {

namespace {

// Returns an empty path when the operator backs out, which the save handler takes as "do nothing".
// The default suffix is added only to a name without one: "list" becomes "list.txt".
QString chooseWithDialog(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Select a File to save to."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The dialog asks about an existing file through the prompter instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// CustomizeWindowHint with only the title hint leaves out the close button, so the dialog is left
// by its own buttons or Escape. The caption and message set here are placeholders until the
// setters replace them.
frmReadOnlyList::frmReadOnlyList(Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      prompter_(prompter),
      chooseFile_(chooseWithDialog) {
    setObjectName(QStringLiteral("frmReadOnlyList"));
    setWindowTitle(QStringLiteral("Form Caption"));
    setModal(true);

    lblMessage = new QLabel(QStringLiteral("A Message From the Programmer Goes Here."), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);  // may name files and jobs
    lblMessage->setWordWrap(true);
    lstDisplay = new QListWidget(this);
    lstDisplay->setObjectName(QStringLiteral("lstDisplay"));
    // The lines keep the order in which they were added; the file and the printout walk the list
    // by index and follow the same order.
    lstDisplay->setSortingEnabled(false);
    lblMessage->setBuddy(lstDisplay);
    cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdSaveToFile = new QPushButton(QStringLiteral("&Save To File"), this);
    cmdSaveToFile->setObjectName(QStringLiteral("cmdSaveToFile"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter outside a button presses Cancel (Close for a list shown for
    // reading), so it never confirms, prints or saves by accident. Escape
    // cancels.
    cmdCancel->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdSaveToFile);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    // The stretch factor gives the list the extra height when the dialog grows; the message and
    // buttons take only what they need.
    layout->addWidget(lstDisplay, 1);
    layout->addLayout(buttons);
    resize(twipsToPixels(5880, *this), twipsToPixels(4215, *this));
    // The list may be long: the dialog can be enlarged, and the list
    // scrolls both ways.
    setSizeGripEnabled(true);
    lstDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstDisplay->setMinimumHeight(lstDisplay->fontMetrics().height() * 5);

    connect(cmdOK, &QPushButton::clicked, this, &frmReadOnlyList::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmReadOnlyList::cmdCancel_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmReadOnlyList::cmdPrint_Click);
    connect(cmdSaveToFile, &QPushButton::clicked, this, &frmReadOnlyList::cmdSaveToFile_Click);
}

// show and exec both pass through here, which makes it the one place to catch the first showing.
// The flag keeps later showings from undoing a size the operator has set; lines added after the
// first showing do not resize the dialog.
void frmReadOnlyList::setVisible(bool visible) {
    if (visible && !fitted_) {
        fitted_ = true;
        fitToLines();
    }
    QDialog::setVisible(visible);
}

// Grows the dialog from its design size towards what its lines need, up to
// most of the screen; it never shrinks below the design size.
void frmReadOnlyList::fitToLines() {
    // The layout must be applied first: before that the list does not have its real size, and the
    // space around it, measured below, would be wrong.
    if (QLayout* l = layout())
        l->activate();
    const QFontMetrics metrics(lstDisplay->font());
    int widest = 0;
    for (int i = 0; i < lstDisplay->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(lstDisplay->item(i)->text()));
    // An empty list has no row to ask, so the font height serves as the lower limit. The first
    // row's height is taken for all rows.
    const int rowHeight = std::max(lstDisplay->count() > 0 ? lstDisplay->sizeHintForRow(0) : 0, metrics.height());
    // Room for the frame on both sides, a scroll bar and two characters of slack, added to the
    // width as well as the height, so a scroll bar in one direction does not force one in the
    // other.
    const int chrome = 2 * lstDisplay->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstDisplay) +
                       metrics.averageCharWidth() * 2;
    const QSize listWanted(widest + chrome, rowHeight * lstDisplay->count() + chrome);
    // What the dialog needs besides the list: margins, message and buttons.
    const QSize around = size() - lstDisplay->size();
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize most(available.width() * 4 / 5, available.height() * 4 / 5);
    // The order matters: the screen limit is applied first and the present size last, so the
    // dialog never shrinks. On a screen 1024 wide the limit is 819: a wanted width of 1500 becomes
    // 819, while a wanted 200 leaves the width as it is.
    resize((listWanted + around).boundedTo(most).expandedTo(size()));
}

int frmReadOnlyList::NumberOfItems() const { return lstDisplay->count(); }
void frmReadOnlyList::ClearList() { lstDisplay->clear(); }
void frmReadOnlyList::AddItem(const QString& line) { lstDisplay->addItem(line); }
void frmReadOnlyList::setMessage(const QString& message) { lblMessage->setText(message); }
void frmReadOnlyList::setFormCaption(const QString& caption) { setWindowTitle(caption); }

// For a list that is only read, OK goes and the remaining button is renamed. It still runs the
// cancel handler, so such a dialog reports cancelled after Close.
void frmReadOnlyList::setAllowCancel(bool allowCancel) {
    cmdOK->setVisible(allowCancel);
    cmdCancel->setVisible(true);
    cmdCancel->setText(allowCancel ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

void frmReadOnlyList::cmdOK_Click() {
    cancelled_ = false;
    QDialog::accept();
}

// The base class is named explicitly because reject is overridden below to call this method; a
// plain reject() would recurse without end.
void frmReadOnlyList::cmdCancel_Click() {
    cancelled_ = true;
    QDialog::reject();
}

// Escape reaches the dialog through reject, so it sets the cancelled flag just as the button does.
void frmReadOnlyList::reject() { cmdCancel_Click(); }

QStringList frmReadOnlyList::FileLines() const {
    QStringList lines{windowTitle(), QString(), lblMessage->text(), QString(80, u'-')};
    for (int i = 0; i < lstDisplay->count(); ++i)
        lines << lstDisplay->item(i)->text();
    return lines;
}

// Writes UTF-8 with CR LF after every line, the last included. The result says whether the new
// content is in place, so it can be true although a warning was shown. Path and note are passed to
// one arg call, which fills both places at once; a "%2" inside a path is therefore left as it is.
bool frmReadOnlyList::SaveToFile(const QString& path) {
    QByteArray content;
    for (const QString& line : FileLines())
        content += line.toUtf8() + "\r\n";
    // Written beside the file and moved over it: a failure leaves the old
    // file as it was and no half-written one.
    const Placed saved = WriteFileThroughLink(path, content);
    if (saved)
        return true;
    // Saved all the same where the new file is in place; what the disk
    // holds beside it is told as it is.
    prompter_.message(saved.inPlace() ? QStringLiteral("The list was saved to %1. %2").arg(path, saved.inPlaceNote())
                                      : QStringLiteral("The list could not be saved to %1: %2").arg(path, saved.problem()),
                      QString(), Prompter::Icon::Warning);
    return saved.inPlace();
}

void frmReadOnlyList::cmdSaveToFile_Click() {
    const QString path = chooseFile_(this);
    if (path.isEmpty())
        return;
    // This takes the place of the file dialog's own overwrite question, which is switched off. Any
    // answer but Yes leaves the file untouched.
    if (QFileInfo::exists(path)) {
        const auto answer = prompter_.ask(
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
            QString(), Prompter::Buttons::DestructiveYesNo, Prompter::Icon::Question);
        if (answer != Prompter::Answer::Yes)
            return;
    }
    // The result is not needed here, since SaveToFile tells the operator about problems itself.
    SaveToFile(path);
}

// Breaks the message at spaces into lines that fits accepts, taking the longest piece each time.
// fits must accept an empty string: from the second line on, the backward search relies on that to
// stop at b. An empty message gives one empty line.
QStringList frmReadOnlyList::WrapMessage(const QString& message, const std::function<bool(const QString&)>& fits) {
    // Positions count from 1 as in the message; b is where the printed part
    // ends, e where the next line may end.
    QStringList lines;
    const qsizetype length = message.size();
    qsizetype b = 0;
    qsizetype e = length;
    for (;;) {
        const QString rest = message.right(length - b);
        if (fits(rest)) {
            lines << rest;
            return lines;
        }
        // The first test needs b at 0 to see the whole message; from here b is a 1-based position,
        // so that mid(b - 1) starts at the first character.
        if (b == 0)
            b = 1;
        // Walks back from the end to the last space whose text before it fits. With room for five
        // characters, "aa bb cc" stops at e = 6 and yields "aa bb"; b becomes 6, and the next
        // round finds that "cc" fits.
        for (;;) {
            --e;
            if (e <= 0) {
                e = 1;
                break;
            }
            if (message[e - 1] == u' ' && fits(message.mid(b - 1, e - b)))
                break;
        }
        // No usable space was found, so the next word alone is too wide. Words are not split:
        // everything left goes out as one line and the loop ends.
        if (b == e) {
            lines << (lines.isEmpty() ? message : message.mid(b));
            return lines;
        }
        lines << message.mid(b - 1, e - b);
        b = e;
        e = length;
    }
}

void frmReadOnlyList::PrintOn(QPagedPaintDevice& device) {
    // The painter ends the printing when it is destroyed on return, while the caller's device
    // still exists.
    QPainter painter(&device);
    const QRectF page = QRectF(0, 0, device.width(), device.height());
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSizeF(24);
    painter.setFont(font);
    qreal y = 0;
    // y is the top of the next line, but drawText places the baseline, hence the added ascent. The
    // font is measured at each call, so the caption moves y by its own larger height.
    const auto printLine = [&](const QString& text, qreal x) {
        const QFontMetricsF metrics(painter.font(), &device);
        painter.drawText(QPointF(x, y + metrics.ascent()), text);
        y += metrics.lineSpacing();
    };
    {
        const QFontMetricsF metrics(painter.font(), &device);
        printLine(windowTitle(), (page.width() - metrics.horizontalAdvance(windowTitle())) / 2);
    }
    font.setBold(false);
    font.setPointSizeF(8);
    painter.setFont(font);
    printLine(QString(), 0);
    // Built after the switch to 8 points and for this device, so the widths compared with the page
    // are in the device's own units.
    const QFontMetricsF metrics(painter.font(), &device);
    const auto fits = [&](const QString& piece) { return metrics.horizontalAdvance(piece) < page.width(); };
    for (const QString& line : WrapMessage(lblMessage->text(), fits))
        printLine(line, 0);
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
    printLine(QString(), 0);
    for (int i = 0; i < lstDisplay->count(); ++i) {
        // Tested before drawing, so no list line is cut at the bottom. With a page height of 1000
        // and a spacing of 30, a line at 960 still fits, and the next, at 990, starts a new page.
        if (y + metrics.lineSpacing() > page.height()) {
            device.newPage();
            y = 0;
        }
        printLine(lstDisplay->item(i)->text(), 0);
    }
}

// Prints straight to the default printer without asking which one to use.
void frmReadOnlyList::cmdPrint_Click() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        prompter_.message(QStringLiteral("No printer is installed."), QString(), Prompter::Icon::Warning);
        return;
    }
    // Created after the printer check, so the message above appears without it, and kept until
    // PrintOn has returned.
    BusyPointer busy(prompter_);
    QPrinter printer(info);
    PrintOn(printer);
}

}  // namespace plankora
