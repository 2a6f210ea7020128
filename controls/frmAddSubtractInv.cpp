/*
 * Turns a typed number into a signed stock count change and runs the small modal box it is typed
 * in. LoadFormParameters stores the sign and bundle size and empties the box; while it is open,
 * the event filter screens the keys, and Enter or Escape closes it. AddValue then passes the text
 * and tick, with the stored sign and size, to countToApply. The hidden box keeps its text, so
 * AddValue works after closing.
 */
#include "frmAddSubtractInv.h"

#include "Twips.h"
#include "core/context/CoreContext.h"
#include "core/text/NumberRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <cmath>

namespace plankora {

// The magnitude is checked before sign and bundles come in, so the two failures stay apart: 32001
// sets beyondLimit, while 9999 in bundles of 4 passes that check and sets overflow at 39996.
// Either way value keeps its default 0. fabs drops a sign in the typed text; plusMinus alone gives
// the direction.
AddSubtractCount countToApply(const QString& typed, const QString& plusMinus, int16_t bundleCount, bool bundles) {
    AddSubtractCount result;
    double typedValue = 0;
    try {
        typedValue = std::fabs(leadingValue(typed));
    } catch (const NumberError&) {
        // When leadingValue throws, a size far above the limit sends the input down the
        // beyondLimit path below.
        typedValue = 1e300;
    }
    if (typedValue > 32000) {
        result.beyondLimit = true;
        return result;
    }
    // 32 bits hold the widest product, 32000 * 32767 = 1048544000, so the range test below sees
    // the true value.
    int32_t count = 0;
    if (plusMinus == QLatin1String("+"))
        count = toInt16(typedValue);
    else if (plusMinus == QLatin1String("-"))
        count = -toInt16(typedValue);
    if (bundleCount > 0 && bundles)
        count *= bundleCount;
    if (count > INT16_MAX || count < INT16_MIN) {
        result.overflow = true;
        return result;
    }
    result.value = static_cast<int16_t>(count);
    return result;
}

frmAddSubtractInv::frmAddSubtractInv(CoreContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint), context_(context) {
    setObjectName(QStringLiteral("frmAddSubtractInv"));
    setModal(true);

    lblPlusMinus = new QLabel(QStringLiteral("<Subtract>"), this);
    lblPlusMinus->setTextFormat(Qt::PlainText);  // its captions hold angle brackets
    lblPlusMinus->setObjectName(QStringLiteral("lblPlusMinus"));
    lblPlusMinus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPlusMinus->setMinimumWidth(twipsToPixels(615, *this));
    txtPlusMinus = new QLineEdit(this);
    txtPlusMinus->setObjectName(QStringLiteral("txtPlusMinus"));
    txtPlusMinus->setMaxLength(4);
    txtPlusMinus->setFixedWidth(twipsToPixels(615, *this));
    txtPlusMinus->installEventFilter(this);
    lblPlusMinus->setBuddy(txtPlusMinus);
    chkBundle = new QCheckBox(context_.GetMessage(13403), this);
    chkBundle->setObjectName(QStringLiteral("chkBundle"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(lblPlusMinus);
    layout->addWidget(txtPlusMinus);
    layout->addWidget(chkBundle);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString frmAddSubtractInv::caption(std::optional<QString>& held, int32_t number) {
    if (!held)
        held = context_.GetMessage(number);
    return *held;
}

void frmAddSubtractInv::LoadFormParameters(const QString& sPlusMinus, int16_t iBundleCount) {
    plusMinus_ = sPlusMinus;
    bundleCount_ = iBundleCount;
    if (sPlusMinus == QLatin1String("+"))
        lblPlusMinus->setText(caption(addCaption_, 13401));
    else if (sPlusMinus == QLatin1String("-"))
        lblPlusMinus->setText(caption(subtractCaption_, 13402));
    else
        lblPlusMinus->clear();
    // The strip shows no title bar; assistive tools read the title as the
    // window's name.
    setWindowTitle(lblPlusMinus->text());
    txtPlusMinus->clear();
}

// Reads the text and the tick afresh at each call, so a second call for the same use beeps or
// shows the message again.
int16_t frmAddSubtractInv::AddValue() {
    const AddSubtractCount count = countToApply(txtPlusMinus->text(), plusMinus_, bundleCount_, chkBundle->isChecked());
    if (count.beyondLimit)
        QApplication::beep();
    if (count.overflow) {
        context_.prompter().message(
            QStringLiteral("%1 bundles of %2 pieces are more pieces than a stock count can change by at once. "
                           "Nothing was changed.")
                .arg(txtPlusMinus->text())
                .arg(bundleCount_),
            context_.AppName(), Prompter::Icon::Warning);
    }
    return count.value;
}

void frmAddSubtractInv::setVisible(bool visible) {
    // Placed before it shows, so that it appears where it stays: assistive
    // tools read its place the moment it appears.
    if (visible && !isVisible())
        placeUnderOwner();
    QDialog::setVisible(visible);
}

void frmAddSubtractInv::placeUnderOwner() {
    // Just below the middle of the owner, so the stock length being changed
    // stays in sight; the same place at every use. Its layout sets its size
    // first; it is placed by its inside, which a frame the window gets as it
    // first shows would otherwise shift.
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // A new caption changes the size the box needs; polishing it and activating the layout here
    // bring width() and height() up to date for the placing below.
    ensurePolished();
    layout()->activate();
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    // The centre of the box lands 350 twips below the owner's centre; a box 200 pixels wide starts
    // 100 pixels left of it.
    setGeometry(QRect(QPoint(centre.x() - width() / 2, centre.y() - height() / 2 + twipsToPixels(350, *this)), size()));
}

void frmAddSubtractInv::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    txtPlusMinus->setFocus();
}

void frmAddSubtractInv::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        txtPlusMinus->setFocus();
        accept();
        return;
    case Qt::Key_Escape:
        txtPlusMinus->setFocus();
        // With 0 in the box, AddValue gives 0 even to a caller that does not look at the dialog's
        // result.
        txtPlusMinus->setText(QStringLiteral("0"));
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool frmAddSubtractInv::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtPlusMinus && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            // Handled and stopped here, so the line edit does not process the key as well.
            keyPressEvent(key);
            return true;
        }
        // Digits and Backspace only; keys that type nothing (arrows, Delete)
        // go through.
        const QString text = key->text();
        // isDigit also accepts the digits of other scripts, hence the bound of 128. Control
        // characters are not printable and go through, so Ctrl+V can still bring in letters, which
        // countToApply has to cope with.
        if (!text.isEmpty() && text.at(0).isPrint() && !(text.size() == 1 && text.at(0).isDigit() && text.at(0) < QChar(128)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace plankora
