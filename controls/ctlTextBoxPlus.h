#pragma once

#include "core/text/LengthText.h"
#include "core/text/Notice.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace plankora {

// The program's single-line text box. Its contents format decides which keys
// it accepts while the operator types (plain text, a password shown masked,
// an integer, a decimal, a length with units, a date); every accepted key of a
// number box is tested against the value range on the text it would make, a
// length against the range once it is complete; a length box reads and shows
// lengths in every unit through the length parser. The text
// can be set without a change notice, and HasChanged tells whether the
// operator edited it since.
//
// Events pass their arguments by reference: a handler that changes KeyAscii
// or KeyCode changes what the box goes on with (0 drops the key).
class ctlTextBoxPlus : public QWidget {
    Q_OBJECT
public:
    enum ContentsFormatType { Text = 0, Password = 1, Integer = 2, Decimal = 3, Length = 4, Date = 5 };

    // Length layouts of getFormattedLengthString: the workstation's length
    // display setting (1, 4, 5, 6 or 8) is passed as this code.
    enum OutputType {
        NotFormatted = 0,
        FeetInchesSixteenths = 1,
        FeetInchesEighths = 2,
        FeetDecimalInches = 3,
        FractionalInches = 4,
        Millimeters = 5,
        Meters = 6,
        DecimalInches = 8,
    };

    explicit ctlTextBoxPlus(QWidget* parent = nullptr);
    ~ctlTextBoxPlus() override;

    QString text() const;
    // Raises Change when the text differs.
    void setText(const QString& text);
    // Sets the text without a Change event and clears the changed mark.
    void InitializeText(const QString& text);
    // The operator edited the text since the changed mark was last cleared.
    bool HasChanged() const;
    // Undoes the last edit.
    void Undo();

    int MaxLength() const;  // 0: no limit
    void setMaxLength(int length);
    QString SelText() const;
    void setSelText(const QString& text);
    int SelStart() const;
    void setSelStart(int start);
    int SelLength() const;
    void setSelLength(int length);

    int ContentsFormat() const { return format_; }
    // Sets the password mask and brings a number or length text into range.
    void setContentsFormat(int format);
    float MinValue() const { return minValue_; }
    void setMinValue(float value) { minValue_ = value; }
    float MaxValue() const { return maxValue_; }
    void setMaxValue(float value) { maxValue_ = value; }
    // Unit of a bare number typed into a length: 0 inches, 1 feet,
    // 2 millimetres, 3 metres.
    int DefaultUnits() const { return defaultUnits_; }
    void setDefaultUnits(int units) { defaultUnits_ = units; }

    bool Locked() const;
    // Locks or unlocks the text and switches the back colour to button face
    // or window background.
    void setLocked(bool locked);
    uint32_t BackColor() const { return backColor_; }
    void setBackColor(uint32_t color);
    uint32_t ForeColor() const { return foreColor_; }
    void setForeColor(uint32_t color);
    // 0 none, 1 fixed single.
    int BorderStyle() const;
    void setBorderStyle(int style);

    // The numeric value of the text by format: the number of an integer or
    // decimal box, the decimal inches of a length box, the day count (since
    // 30 December 1899) of a date box, 0 for text and passwords.
    double getValue(int outputType = NotFormatted) const;
    // The text of a length box laid out in the output type; empty for every
    // other format.
    QString getFormattedLengthString(int outputType) const;

    // The layout a length box shows its length in once it is left: a length
    // output type (the workstation's LengthDisplay); NotFormatted, the
    // default, keeps the text as typed.
    int LengthLayout() const { return lengthLayout_; }
    void setLengthLayout(int outputType) { lengthLayout_ = outputType; }

    // Takes a length box's entry as it is left: as the focus goes to another
    // control of the window, on Enter, and by a host before it takes the
    // length (a button's mnemonic leaves the focus where it is). The text
    // becomes the length in the box's layout, so the box's value is the
    // length it shows (a Change tells the host), and true is returned. A text
    // that is no length, or shows one outside the range (MinValue to
    // MaxValue, none when they are equal), is refused: the notice handler is
    // told why once, the text stays for mending, and false is returned. The
    // range is tested when the entry is complete, not on every key: "3810"
    // feet on the way to "3810mm" is out of range, the finished text is not.
    // True for a box that is not a length box or is locked, and for an empty
    // text.
    bool CommitLength();
    // The length a length box would keep were it left now (the length its
    // layout shows), told to no one; nullopt for a text it would refuse. A
    // host that follows the typing takes this, so that what it holds is never
    // a length the box refuses.
    std::optional<double> LengthIfLeft() const;

    // The length conversion of any text the way the box reads its own.
    static LengthReading readLengthText(const QString& text, int outputType, int defaultUnits,
                                        const NoticeHandler& notify = warningLog());
    // Where the box's length messages go; the warning log unless set.
    void setNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }

    QLineEdit* innerTextBox() const { return edit_; }

signals:
    void Click();
    void DblClick();
    void KeyDown(int& keyCode, int& shift);
    void KeyPress(int& keyAscii);
    void KeyUp(int& keyCode, int& shift);
    void MouseDown(int& button, int& shift, float& x, float& y);
    void MouseMove(int& button, int& shift, float& x, float& y);
    void MouseUp(int& button, int& shift, float& x, float& y);
    void Change();
    void GotFocus();
    // The focus moves to another control of the same window; a handler that
    // sets cancel keeps the focus here (and no LostFocus follows).
    void Validate(bool& cancel);
    void LostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Names the inner box for assistive tools as the control is named.
    void showEvent(QShowEvent* event) override;

private:
    NoticeHandler notice_ = warningLog();
    // True when the key event is taken (nothing reaches the inner box).
    bool filterKey(QKeyEvent& event);
    // The key code the format's table leaves for a typed character.
    int judgeKey(int keyAscii) const;
    bool withinRange(int keyAscii) const;
    // The box's text as the box takes a length entry.
    LengthEntry lengthEntry() const;
    void applyColors();
    void mouseEvent(QMouseEvent& event, int kind);

    QLineEdit* edit_;
    int format_ = Text;
    float minValue_ = -32000.0f;
    float maxValue_ = 32000.0f;
    int defaultUnits_ = DefaultInput::Feet;
    uint32_t backColor_;
    uint32_t foreColor_;
    bool settingText_ = false;
    int lengthLayout_ = NotFormatted;
    // The box's own message about a refused length is on screen: the focus
    // it takes does not leave the entry.
    bool refusing_ = false;
    // The text last refused, until the operator acts in the box again: a
    // click on a button takes the focus (refused, told) and then presses it,
    // which is the same attempt and is not told twice.
    std::optional<QString> toldRefusal_;
    // An Enter refused for an unfinished length: its release is no Enter either.
    bool swallowEnterRelease_ = false;
};

// What assistive tools call a compound control: its accessible name when
// set, otherwise the text of the label whose buddy it is, without the
// mnemonic's '&' and the closing colon; empty when neither names it.
QString accessibleNameOf(const QWidget& control);
// A label's caption as a name: without its mnemonic mark and final colon.
QString captionOf(const QLabel& label);

// Sends the messages of every text box on a form (grid editors included) to
// one handler: the workstation's, which shows them to the operator.
void routeTextBoxNotices(QWidget& form, const NoticeHandler& handler);

}  // namespace plankora
