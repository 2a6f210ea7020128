#pragma once

#include "core/text/LengthText.h"
#include "core/text/Notice.h"

#include <QString>
#include <QWidget>

#include <cstdint>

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

    // A length box tests its range when the entry is complete, not on every
    // key: "3810" feet on the way to "3810mm" is out of range, the finished
    // text is not. Called as the focus leaves the box and on Enter, and by a
    // host before it takes the length. True for an empty text, a box that is
    // not a length box, locked, or has no range (MinValue = MaxValue), and a
    // length within the range; otherwise the notice handler is told what is
    // wrong (the range, in the box's units) and false is returned.
    bool CheckLengthEntry();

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
    bool valueWithinRange(double value) const;
    QString lengthRangeText() const;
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
