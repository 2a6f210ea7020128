#include "ctlTextBoxPlus.h"

#include "ScreenUnits.h"
#include "Twips.h"
#include "core/text/Arithmetic.h"
#include "core/text/Dates.h"
#include "core/text/Notice.h"
#include "core/text/NumberRules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

#include <optional>

namespace plankora {

namespace {

enum MouseKind { Down, Move, Up };

// The inner box hands its focus changes to the control after its own
// handling, so the control's selection wins over the line edit's.
class InnerTextBox : public QLineEdit {
public:
    InnerTextBox(QWidget* parent, std::function<void(Qt::FocusReason)> focusIn, std::function<void()> focusOut)
        : QLineEdit(parent), focusIn_(std::move(focusIn)), focusOut_(std::move(focusOut)) {}
    // The control ends before its inner box: no notice reaches it after.
    void detach() {
        focusIn_ = [](Qt::FocusReason) {};
        focusOut_ = [] {};
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        focusIn_(event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        focusOut_();
    }

private:
    std::function<void(Qt::FocusReason)> focusIn_;
    std::function<void()> focusOut_;
};

std::optional<LengthUnit> layoutOf(int outputType) {
    switch (outputType) {
    case ctlTextBoxPlus::NotFormatted: return LengthUnit::NotFormatted;
    case ctlTextBoxPlus::FeetInchesSixteenths: return LengthUnit::FeetInchesSixteenths;
    case ctlTextBoxPlus::FeetInchesEighths: return LengthUnit::FeetInchesEighths;
    case ctlTextBoxPlus::FeetDecimalInches: return LengthUnit::FeetDecimalInches;
    case ctlTextBoxPlus::FractionalInches: return LengthUnit::FractionalInches;
    case ctlTextBoxPlus::Millimeters: return LengthUnit::Millimeters;
    case ctlTextBoxPlus::Meters: return LengthUnit::Meters;
    case ctlTextBoxPlus::DecimalInches: return LengthUnit::DecimalInches;
    default: return std::nullopt;
    }
}

// Signs and unit letters a length may hold besides digits, points and commas.
// A sign no length holds (the backslash) is taken all the same, so that the
// text is refused whole when the entry is complete rather than read without
// it; both brackets, so that the arithmetic forms can be typed.
constexpr QStringView kLengthSigns = u" \"'()*+/[]\\^FIKMNTfikmnt";

bool isDigit(int key) { return key >= '0' && key <= '9'; }

}  // namespace

ctlTextBoxPlus::ctlTextBoxPlus(QWidget* parent)
    : QWidget(parent), backColor_(OleColor::WindowBackground), foreColor_(OleColor::WindowText) {
    edit_ = new InnerTextBox(
        this,
        [this](Qt::FocusReason reason) {
            if (edit_->isReadOnly()) {
                // A locked box passes the focus on in the direction it came
                // from: Shift+Tab goes on backwards past it.
                if (reason == Qt::BacktabFocusReason)
                    focusPreviousChild();
                else
                    focusNextChild();
                return;
            }
            edit_->selectAll();
            emit GotFocus();
        },
        [this] {
            if (refusing_)
                return;  // the box's own message took the focus: the entry is not left
            QWidget* now = QApplication::focusWidget();
            if (now && now != edit_ && now->window() == window()) {
                if (isVisible() && !CommitLength()) {
                    edit_->setFocus(Qt::OtherFocusReason);
                    return;
                }
                bool cancel = false;
                emit Validate(cancel);
                if (cancel) {
                    edit_->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            emit LostFocus();
        });
    edit_->setObjectName(QStringLiteral("txtTextBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
    setFocusPolicy(edit_->focusPolicy());
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        toldRefusal_.reset();
        if (!settingText_)
            emit Change();
    });
}

ctlTextBoxPlus::~ctlTextBoxPlus() {
    edit_->removeEventFilter(this);
    static_cast<InnerTextBox*>(edit_)->detach();
    disconnect(edit_, nullptr, this, nullptr);
}

QString ctlTextBoxPlus::text() const { return edit_->text(); }

void ctlTextBoxPlus::setText(const QString& text) {
    // Writing the text replaces the undo step and the changed mark, as the
    // operator's edits are measured from here.
    edit_->setText(text);
}

void ctlTextBoxPlus::InitializeText(const QString& text) {
    settingText_ = true;
    edit_->setText(text);
    edit_->setModified(false);
    settingText_ = false;
}

bool ctlTextBoxPlus::HasChanged() const { return edit_->isModified(); }
void ctlTextBoxPlus::Undo() { edit_->undo(); }

int ctlTextBoxPlus::MaxLength() const {
    // QLineEdit keeps 32767 as "no limit".
    return edit_->maxLength() >= 32767 ? 0 : edit_->maxLength();
}
void ctlTextBoxPlus::setMaxLength(int length) { edit_->setMaxLength(length <= 0 ? 32767 : length); }

QString ctlTextBoxPlus::SelText() const { return edit_->selectedText(); }
void ctlTextBoxPlus::setSelText(const QString& text) { edit_->insert(text); }

int ctlTextBoxPlus::SelStart() const {
    return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}
void ctlTextBoxPlus::setSelStart(int start) { edit_->setCursorPosition(start); }
int ctlTextBoxPlus::SelLength() const { return edit_->hasSelectedText() ? edit_->selectionLength() : 0; }
void ctlTextBoxPlus::setSelLength(int length) {
    const int start = SelStart();
    if (length <= 0)
        edit_->setCursorPosition(start);
    else
        edit_->setSelection(start, length);
}

void ctlTextBoxPlus::setContentsFormat(int format) {
    format_ = format;
    edit_->setEchoMode(format == Password ? QLineEdit::Password : QLineEdit::Normal);
    if (format == Integer || format == Decimal || format == Length) {
        if (isNumeric(edit_->text().trimmed())) {
            float value = 0;
            try {
                value = toSingle(getValue(FeetInchesSixteenths));
            } catch (const NumberError&) {
                value = maxValue_;
            }
            if (value < minValue_)
                InitializeText(singleText(minValue_));
            else if (value > maxValue_)
                InitializeText(singleText(maxValue_));
        } else {
            InitializeText(minValue_ > 0 ? singleText(minValue_) : QStringLiteral("0"));
        }
    }
    edit_->update();
}

bool ctlTextBoxPlus::Locked() const { return edit_->isReadOnly(); }

void ctlTextBoxPlus::setLocked(bool locked) {
    edit_->setReadOnly(locked);
    setBackColor(locked ? OleColor::ButtonFace : OleColor::WindowBackground);
}

void ctlTextBoxPlus::setBackColor(uint32_t color) {
    backColor_ = color;
    applyColors();
}

void ctlTextBoxPlus::setForeColor(uint32_t color) {
    foreColor_ = color;
    applyColors();
}

void ctlTextBoxPlus::applyColors() {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, toQColor(backColor_));
    palette.setColor(QPalette::Text, toQColor(foreColor_));
    edit_->setPalette(palette);
}

int ctlTextBoxPlus::BorderStyle() const { return edit_->hasFrame() ? 1 : 0; }
void ctlTextBoxPlus::setBorderStyle(int style) { edit_->setFrame(style != 0); }

// Below a foot the three-number layouts would read "0 6 8": the box shows
// decimal inches, plainer than the formatter's feet and decimal inches.
static LengthUnit boxDisplayForm(double inches, LengthUnit requested) {
    if ((requested == LengthUnit::FeetInchesSixteenths || requested == LengthUnit::FeetInchesEighths) && toSingle(inches) < 12)
        return LengthUnit::DecimalInches;
    return requested;
}

LengthReading ctlTextBoxPlus::readLengthText(const QString& text, int outputType, int defaultUnits, const NoticeHandler& notify) {
    // Read as the length routine reads it, so that the box never takes a text
    // the routine refuses ("3\4"): only the layout differs.
    return readLength(text, layoutOf(outputType), defaultUnits, notify, LengthReadOptions{boxDisplayForm});
}

double ctlTextBoxPlus::getValue(int outputType) const {
    switch (format_) {
    case Integer:
    case Decimal: {
        QString text = edit_->text().trimmed();
        CommaToPoint(text);
        try {
            return isNumeric(text) ? leadingValue(text) : 0.0;
        } catch (const NumberError&) {
            return 0.0;
        }
    }
    case Length: return readLengthText(edit_->text(), outputType, defaultUnits_, notice_).inches;
    case Date: {
        const std::optional<QDate> date = readDate(edit_->text());
        return date ? static_cast<double>(QDate(1899, 12, 30).daysTo(*date)) : 0.0;
    }
    default: return 0.0;
    }
}

QString ctlTextBoxPlus::getFormattedLengthString(int outputType) const {
    if (format_ != Length)
        return {};
    return readLengthText(edit_->text(), outputType, defaultUnits_, notice_).text;
}

int ctlTextBoxPlus::judgeKey(int key) const {
    if (isDigit(key) || key == 8)
        return key;
    const QString text = edit_->text();
    switch (key) {
    case '.':
    case ',': {
        if (format_ == Length)
            return key;
        if (format_ != Decimal)
            return 0;
        // Refused when the same character stays in the text once the
        // selection is replaced.
        const qsizetype at = text.indexOf(QChar(key));
        if (at < 0)
            return key;
        const int position = static_cast<int>(at) + 1;
        const bool stays = position <= SelStart() || position > SelStart() + SelLength();
        return stays ? 0 : key;
    }
    case '-':
        if (format_ == Length || format_ == Date)
            return key;
        return (minValue_ < 0 && !text.contains(u'-') && SelStart() == 0) ? key : 0;
    case '=':
        return (format_ == Length && SelStart() + SelLength() == text.size()) ? key : 0;
    default: break;
    }
    if (kLengthSigns.contains(QChar(key))) {
        if (format_ == Length)
            return key;
        if (format_ == Date && key == '/')
            return key;
    }
    return 0;
}

LengthEntry ctlTextBoxPlus::lengthEntry() const {
    return takeTypedLength(edit_->text(), layoutOf(lengthLayout_).value_or(LengthUnit::NotFormatted), defaultUnits_,
                           LengthRange{minValue_, maxValue_}, notice_, LengthReadOptions{boxDisplayForm});
}

std::optional<double> ctlTextBoxPlus::LengthIfLeft() const {
    if (format_ != Length)
        return std::nullopt;
    const LengthEntry entry = lengthEntry();
    return entry.refused ? std::nullopt : std::optional(entry.inches);
}

bool ctlTextBoxPlus::CommitLength() {
    if (format_ != Length || Locked())
        return true;
    const QString typed = edit_->text();
    const LengthEntry entry = lengthEntry();
    if (entry.refused) {
        if (toldRefusal_ != typed) {
            refusing_ = true;
            notice_(entry.refusal);
            refusing_ = false;
        }
        toldRefusal_ = typed;
        return false;
    }
    toldRefusal_.reset();
    if (entry.shown != typed) {
        // The length shown is the one kept; the operator's edit stays an edit.
        const bool modified = edit_->isModified();
        edit_->setText(entry.shown);
        edit_->setModified(modified);
    }
    return true;
}

bool ctlTextBoxPlus::withinRange(int key) const {
    const QString text = edit_->text();
    const int start = SelStart();
    QString would = text.left(start);
    if (key != 8)
        would += QChar(key);
    would += text.mid(start + SelLength());
    try {
        const float value = toSingle(leadingValue(would));
        return minValue_ <= value && value <= maxValue_;
    } catch (const NumberError&) {
        return false;
    }
}

bool ctlTextBoxPlus::filterKey(QKeyEvent& event) {
    // Enter leaves a length entry: a length refused is mended first, and the
    // host hears of the Enter only with the length taken.
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && !CommitLength()) {
        swallowEnterRelease_ = true;
        return true;
    }
    int keyCode = keyCodeOf(event);
    int shift = shiftState(event.modifiers());
    const int pressed = keyCode;
    emit KeyDown(keyCode, shift);
    if (pressed != 0 && keyCode == 0)
        return true;  // the host took the key

    const bool numeric = format_ != Text && format_ != Password;
    // Pasting would bring in text no key filter has seen: refused in number,
    // length and date boxes, by Ctrl+V and by Shift+Insert alike.
    if (numeric && event.matches(QKeySequence::Paste))
        return true;
    // Other chords (copy, cut, undo, AltGr characters) pass untouched.
    if (event.modifiers() & Qt::ControlModifier)
        return false;

    const int typed = keyAsciiOf(event);
    if (typed == 0)
        return false;  // navigation and Delete: no character, no filter

    settingText_ = true;
    int key = numeric ? judgeKey(typed) : typed;
    if (key != 0 && numeric && format_ <= Date && format_ != Length && minValue_ != maxValue_ && !withinRange(key))
        key = 0;
    settingText_ = false;

    emit KeyPress(key);
    if (typed == 13 || typed == 27)
        return false;  // Enter and Escape go on to the form's buttons
    if (key == 0)
        return true;
    if (key == typed)
        return false;
    // The host typed another key in place of this one.
    if (key == 8)
        edit_->backspace();
    else
        edit_->insert(QString(QChar(key)));
    return true;
}

void ctlTextBoxPlus::mouseEvent(QMouseEvent& event, int kind) {
    int button = mouseButtonOf(kind == Move ? event.buttons() : event.button());
    int shift = shiftState(event.modifiers());
    float x = static_cast<float>(pixelsToTwips(event.position().toPoint().x(), *this));
    float y = static_cast<float>(pixelsToTwips(event.position().toPoint().y(), *this));
    if (kind == Down)
        emit MouseDown(button, shift, x, y);
    else if (kind == Move)
        emit MouseMove(button, shift, x, y);
    else
        emit MouseUp(button, shift, x, y);
}

bool ctlTextBoxPlus::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A key the window may take as a shortcut (a button's mnemonic) is
        // the operator acting again.
        toldRefusal_.reset();
        return false;
    case QEvent::KeyPress:
        toldRefusal_.reset();
        return filterKey(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (swallowEnterRelease_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            swallowEnterRelease_ = false;
            return true;
        }
        int keyCode = keyCodeOf(*key);
        int shift = shiftState(key->modifiers());
        emit KeyUp(keyCode, shift);
        return false;
    }
    case QEvent::MouseButtonPress:
        toldRefusal_.reset();
        mouseEvent(*static_cast<QMouseEvent*>(event), Down);
        return false;
    case QEvent::MouseMove: mouseEvent(*static_cast<QMouseEvent*>(event), Move); return false;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        mouseEvent(*mouse, Up);
        if (mouse->button() == Qt::LeftButton && edit_->rect().contains(mouse->position().toPoint()))
            emit Click();
        return false;
    }
    case QEvent::MouseButtonDblClick: emit DblClick(); return false;
    default: return false;
    }
}

void ctlTextBoxPlus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The label is the outer control's buddy, so the inner box, the one
    // assistive tools see, takes its name from there.
    if (const QString name = accessibleNameOf(*this); !name.isEmpty())
        edit_->setAccessibleName(name);
}

QString captionOf(const QLabel& label) {
    QString text = label.text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

QString accessibleNameOf(const QWidget& control) {
    if (!control.accessibleName().isEmpty())
        return control.accessibleName();
    for (const QLabel* label : control.window()->findChildren<QLabel*>())
        if (label->buddy() == &control)
            return captionOf(*label);
    return {};
}

void routeTextBoxNotices(QWidget& form, const NoticeHandler& handler) {
    for (ctlTextBoxPlus* box : form.findChildren<ctlTextBoxPlus*>())
        box->setNoticeHandler(handler);
}

}  // namespace plankora
