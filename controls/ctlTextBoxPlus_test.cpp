/*
 * Drives the text box with real key, mouse, clipboard and focus events on a shown form, then
 * compares its text, value, events, notices and focus with what is expected. The fixture builds a
 * fresh form for each test, gives the first box the focus and records that box's key and change
 * events. A test then sets range, format and starting text in one step and types through the inner
 * line edit, so the keys take the operator's path. Tables of cases cover key filtering, length
 * reading and the ways of leaving a length box. Most checks depend on the form being the active
 * window, so the fixture waits for that first.
 */
#include "controls/ctlTextBoxPlus.h"

#include "controls/ScreenUnits.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TypedLengths.h"
#include "core/text/Notice.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace plankora;

namespace {

// A form with three boxes, each with its label as buddy, shown and active so
// that keys and focus behave as on a desktop.
class TextBoxForm : public ::testing::Test {
protected:
    // Runs before each test. The widgets are children of the form, which is a plain member and
    // deletes them when the fixture goes. The recording handlers are connected last, so nothing
    // that happens while the form is set up is counted.
    void SetUp() override {
        form.setObjectName(QStringLiteral("frmTextBoxes"));
        auto* layout = new QFormLayout(&form);
        box = new ctlTextBoxPlus(&form);
        box->setObjectName(QStringLiteral("txtQuantity"));
        other = new ctlTextBoxPlus(&form);
        other->setObjectName(QStringLiteral("txtLength"));
        last = new QLineEdit(&form);
        last->setObjectName(QStringLiteral("txtNotes"));
        auto* quantity = new QLabel(QStringLiteral("&Quantity:"), &form);
        quantity->setBuddy(box);
        auto* length = new QLabel(QStringLiteral("&Length:"), &form);
        length->setBuddy(other);
        layout->addRow(quantity, box);
        layout->addRow(length, other);
        // This overload makes the label itself and sets the line edit as its buddy, so this row
        // needs no setBuddy call.
        layout->addRow(QStringLiteral("Notes:"), last);
        form.resize(320, 120);
        form.show();
        QApplication::setActiveWindow(&form);
        // Focus changes and key shortcuts need an active window. A fatal failure here makes the
        // test framework skip the test body, rather than let it fail later on focus checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        // The argument is a reference, but it is only read, so recording does not alter the key.
        // Direct connections run in the order they were made: a handler that a test adds later
        // runs after this one, and what is recorded is the key before that handler changed it.
        QObject::connect(box, &ctlTextBoxPlus::KeyPress, [this](int& key) { pressed.push_back(key); });
        QObject::connect(box, &ctlTextBoxPlus::KeyDown, [this](int& key, int&) { downs.push_back(key); });
        QObject::connect(box, &ctlTextBoxPlus::Change, [this] { ++changes; });
    }

    // The order matters. The limits come first because setting the format brings a number or
    // length text into range, and the starting text comes last so that it stands exactly as given,
    // without a Change and with the changed mark cleared. The cursor then goes to the end with
    // nothing selected, so typed keys are appended.
    void setUpBox(int format, float min, float max, const QString& text) {
        box->setMinValue(min);
        box->setMaxValue(max);
        box->setContentsFormat(format);
        box->InitializeText(text);
        box->innerTextBox()->end(false);
    }
    // Keys go to the inner line edit, not to the compound control, because that is the widget that
    // holds the focus and whose events the box filters.
    void type(const QString& keys) { QTest::keyClicks(box->innerTextBox(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(box->innerTextBox(), k, modifiers);
    }

    // The three records are declared before the form. Members are destroyed in reverse order, so
    // they still exist while the form and its boxes, with the handlers that write here, are torn
    // down.
    std::vector<int> pressed;
    std::vector<int> downs;
    int changes = 0;
    QWidget form;
    ctlTextBoxPlus* box = nullptr;
    ctlTextBoxPlus* other = nullptr;
    QLineEdit* last = nullptr;
};

// One row of the key table. A refused key leaves no trace except that it is missing from the
// expected text; the keys after it are judged on the text as it then stands.
struct KeyCase {
    const char* name;
    int format;
    float min;
    float max;
    const char* start;
    const char* keys;  // typed one by one at the end of the text
    const char* expected;
};

TEST_F(TextBoxForm, KeystrokesAreAcceptedOrRefusedByFormatAndRange) {
    // In 5..100 typing 1750: 1 would make 1, below 5, and is refused; 7 makes 7; 5 makes 75; 0
    // would make 750 and is refused. Lengths differ: with bare numbers read as feet, "11" is 132
    // inches, over the limit of 120, yet the key is taken because the finished "11mm" is under
    // half an inch.
    const KeyCase cases[] = {
        {"text takes every key", ctlTextBoxPlus::Text, -32000, 32000, "", "Ab ]=/x", "Ab ]=/x"},
        {"password takes every key", ctlTextBoxPlus::Password, -32000, 32000, "", "s3cr*t", "s3cr*t"},
        {"equal limits switch the range off", ctlTextBoxPlus::Integer, 0, 0, "", "987654", "987654"},
        {"integer refuses point, comma, letters", ctlTextBoxPlus::Integer, 0, 0, "", "1.2,3a b'4", "1234"},
        {"5..100: 1 refused, 7 and 5 taken, 0 refused", ctlTextBoxPlus::Integer, 5, 100, "", "1750", "75"},
        {"minus only at the start when below 0 is allowed", ctlTextBoxPlus::Integer, -10, 100, "", "-5-", "-5"},
        {"no minus when 0 is the least", ctlTextBoxPlus::Integer, 0, 100, "", "-5", "5"},
        {"decimal refuses a second point", ctlTextBoxPlus::Decimal, 0, 100, "1.5", ".5", "1.55"},
        {"decimal takes a comma beside a point", ctlTextBoxPlus::Decimal, 0, 100, "1.5", ",", "1.5,"},
        {"length takes feet, inches and a fraction", ctlTextBoxPlus::Length, 0, 0, "", "10' 6 1/2\"", "10' 6 1/2\""},
        {"length takes unit letters and arithmetic", ctlTextBoxPlus::Length, 0, 0, "", "[10]+2ft*3mM", "[10]+2ft*3mM"},
        {"length never takes other letters", ctlTextBoxPlus::Length, 0, 0, "", "12]xq", "12]"},
        // read whole when the entry is complete, and refused there
        {"length takes the backslash", ctlTextBoxPlus::Length, 0, 0, "", "3\\4", "3\\4"},
        {"length range is tested on the inches", ctlTextBoxPlus::Length, 0, 120, "", "9'", "9'"},
        {"an unfinished length is not held to the range", ctlTextBoxPlus::Length, 0, 120, "1", "1mm", "11mm"},
        {"date takes digits, slash and minus", ctlTextBoxPlus::Date, 0, 0, "", "12/31-2026.x", "12/31-2026"},
    };
    for (const KeyCase& c : cases) {
        setUpBox(c.format, c.min, c.max, QString::fromUtf8(c.start));
        for (const QChar ch : QString::fromUtf8(c.keys))
            QTest::keyClick(box->innerTextBox(), ch.toLatin1());
        // A non-fatal check, so one wrong row does not hide the rows after it; the row's name
        // tells which one failed.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.expected)) << c.name;
    }
}

// The format judges the key before the event is raised. The 4 fits 0..100 and arrives as itself;
// the x is already 0 when the host sees it, but the event still comes, so a host can count on one
// KeyPress for each of the two keys.
TEST_F(TextBoxForm, DroppedKeysReachTheHostAsZeroAndAHostMayTypeAnotherKey) {
    setUpBox(ctlTextBoxPlus::Integer, 0, 100, "");
    type("4x");
    EXPECT_EQ(pressed, (std::vector<int>{'4', 0}));

    setUpBox(ctlTextBoxPlus::Text, 0, 0, "");
    QObject::connect(box, &ctlTextBoxPlus::KeyPress, [](int& key) {
        // Lower case letters are 32 above their capitals, so 'a' (97) becomes 'A' (65), and the
        // box types the changed key. Setting '#' to 0 drops it, which leaves ABC from four keys.
        if (key >= 'a' && key <= 'z')
            key -= 32;
        if (key == '#')
            key = 0;
    });
    type("ab#c");
    EXPECT_EQ(box->text(), "ABC");
}

TEST_F(TextBoxForm, EqualsSignOnlyAtTheEndOfALength) {
    setUpBox(ctlTextBoxPlus::Length, 0, 0, "12");
    // Between the 1 and the 2 the sign is refused; with the cursor moved behind the 2 the same key
    // is taken. The cursor's place decides, not the text.
    box->setSelStart(1);
    type("=");
    EXPECT_EQ(box->text(), "12");
    box->setSelStart(2);
    type("=");
    EXPECT_EQ(box->text(), "12=");
}

TEST_F(TextBoxForm, SelectedPointMayBeTypedOver) {
    setUpBox(ctlTextBoxPlus::Decimal, 0, 100, "1.5");
    // The selection covers the only point, so the text the key would make is again 1.5 with a
    // single point. The refusal of a second point looks at what remains beside the selection.
    box->setSelStart(1);
    box->setSelLength(1);
    type(".");
    EXPECT_EQ(box->text(), "1.5");
}

TEST_F(TextBoxForm, BackspaceAndDeleteAgainstTheRange) {
    // Backspace without a selection is judged on the unchanged text.
    setUpBox(ctlTextBoxPlus::Integer, -32000, 32000, "");
    // setText is not held to the range, which is how 99999 gets into a box limited to 32000.
    // Backspace would leave 9999, which is in range, but the unchanged 99999 is what is tested, so
    // the key is refused.
    box->setText("99999");
    key(Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "99999");
    // With everything selected the 7 is judged as the whole new text, so an out of range entry can
    // still be typed over.
    box->innerTextBox()->selectAll();
    type("7");
    EXPECT_EQ(box->text(), "7");

    // Backspace over the whole text would leave 0, below the range; the
    // Delete key types no character and is not filtered.
    setUpBox(ctlTextBoxPlus::Integer, 5, 100, "75");
    box->innerTextBox()->selectAll();
    key(Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "75");
    key(Qt::Key_Delete);
    EXPECT_EQ(box->text(), "");
}

TEST_F(TextBoxForm, PasteOnlyIntoTextAndPasswords) {
    // Digits followed by letters: number and length boxes would refuse the letters as typed keys,
    // so any part of this text turning up there shows that a paste went round the key filter.
    QApplication::clipboard()->setText(QStringLiteral("12abc"));
    setUpBox(ctlTextBoxPlus::Length, 0, 0, "");
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(box->text(), "");
    setUpBox(ctlTextBoxPlus::Integer, 0, 0, "");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "");
    setUpBox(ctlTextBoxPlus::Text, 0, 0, "");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "12abc");
    setUpBox(ctlTextBoxPlus::Password, 0, 0, "");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "12abc");
    // The record is never cleared in this test, so this covers the chords sent to all four
    // formats.
    EXPECT_TRUE(pressed.empty()) << "no KeyPress for a Ctrl chord";
    EXPECT_TRUE(box->HasChanged());
}

TEST_F(TextBoxForm, EnterAndEscapeReachTheHostAndTheDialogsButtons) {
    setUpBox(ctlTextBoxPlus::Integer, 0, 100, "5");
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    EXPECT_EQ(pressed, (std::vector<int>{0, 0}));
    EXPECT_EQ(downs, (std::vector<int>{KeyCode::Return, KeyCode::Escape}));
    EXPECT_EQ(box->text(), "5");

    // In a dialog Enter presses the default button and Escape cancels, from
    // a number box as from any other field.
    QDialog dialog;
    // The box is left empty on purpose. An empty length is accepted when it is left, so Enter is
    // not held back and goes on to the default button.
    auto* field = new ctlTextBoxPlus(&dialog);
    field->setContentsFormat(ctlTextBoxPlus::Length);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    // A layout constructed with a widget as its parent installs itself there, which is why
    // layout() can be used on the next line.
    new QFormLayout(&dialog);
    dialog.layout()->addWidget(field);
    dialog.layout()->addWidget(ok);
    int clicks = 0;
    // The click only counts and does not close the dialog, so the dialog is still open when Escape
    // is tried.
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    QTest::keyClick(field->innerTextBox(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(field->innerTextBox(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TextBoxForm, InitializeTextIsSilentAndHasChangedFollowsTheOperator) {
    box->InitializeText(QStringLiteral("abc"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(box->HasChanged());
    box->setText(QStringLiteral("abd"));
    EXPECT_EQ(changes, 1);
    // A text set by the program raises Change but is no edit of the operator's, so the mark stays
    // clear until the typed "e" below.
    EXPECT_FALSE(box->HasChanged());
    type("e");
    EXPECT_TRUE(box->HasChanged());
    EXPECT_EQ(changes, 2);
    box->Undo();
    EXPECT_EQ(box->text(), "abd");
}

TEST_F(TextBoxForm, FormatChangeBringsTheTextIntoRange) {
    box->setText(QStringLiteral("10'"));
    box->setContentsFormat(ctlTextBoxPlus::Length);
    EXPECT_EQ(box->text(), "0");
    box->setText(QStringLiteral("10'"));
    box->setMinValue(2);
    // Setting the format it already has applies the limits again. Changing a limit alone does not
    // touch the text, so limits and text are set first and the format after them.
    box->setContentsFormat(ctlTextBoxPlus::Length);
    EXPECT_EQ(box->text(), "2");
    box->setMinValue(0);
    box->setMaxValue(100);
    box->setDefaultUnits(DefaultInput::Inches);
    box->setText(QStringLiteral("500"));
    box->setContentsFormat(ctlTextBoxPlus::Length);
    EXPECT_EQ(box->text(), "100");
    box->setContentsFormat(ctlTextBoxPlus::Password);
    EXPECT_EQ(box->innerTextBox()->echoMode(), QLineEdit::Password);
    // The mask is only on the screen; the text read back is the real one.
    EXPECT_EQ(box->text(), "100");
}

TEST_F(TextBoxForm, LengthsAreReadAndLaidOutThroughTheLengthParser) {
    QStringList notices;
    box->setNoticeHandler([&](const QString& text) { notices << text; });
    box->setContentsFormat(ctlTextBoxPlus::Length);
    struct Case {
        const char* text;
        int units;
        int output;
        const char* shown;
        double inches;
    };
    // "10 6" with feet as the default unit is 10 feet 6 inches, 126 inches, and the sixteenths
    // layout shows feet, inches and sixteenths as "10 6 0". "12" feet is 144 inches, 3657.6 mm,
    // shown rounded as 3658mm. "1E3" inches is 1000, which is 83 feet (996) and 4 inches. A
    // division by zero and an unreadable text each give a word in place of a length and the value
    // 0.
    const Case cases[] = {
        {"10' 6 1/2\"", DefaultInput::Feet, ctlTextBoxPlus::FractionalInches, "10' 6 1/2\"", 126.5},
        {"10 6", DefaultInput::Feet, ctlTextBoxPlus::FeetInchesSixteenths, "10 6 0", 126},
        {"6", DefaultInput::Inches, ctlTextBoxPlus::FeetInchesSixteenths, "6\"", 6},
        {"6", DefaultInput::Inches, ctlTextBoxPlus::DecimalInches, "6\"", 6},
        {"12", DefaultInput::Feet, ctlTextBoxPlus::Millimeters, "3658mm", 144},
        {"[10]+[2]", DefaultInput::Feet, ctlTextBoxPlus::FractionalInches, "12'", 144},
        {"", DefaultInput::Feet, ctlTextBoxPlus::FractionalInches, "", 0},
        {"1/0", DefaultInput::Feet, ctlTextBoxPlus::FractionalInches, "OVERFLOW", 0},
        // what the length routine refuses, the box refuses too
        {"abc", DefaultInput::Feet, ctlTextBoxPlus::FractionalInches, "INVALID", 0},
        {"3\\4", DefaultInput::Inches, ctlTextBoxPlus::FractionalInches, "INVALID", 0},
        {"1E3", DefaultInput::Inches, ctlTextBoxPlus::FractionalInches, "83' 4\"", 1000},
    };
    for (const Case& c : cases) {
        box->setDefaultUnits(c.units);
        box->InitializeText(QString::fromUtf8(c.text));
        EXPECT_EQ(box->getFormattedLengthString(c.output), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_DOUBLE_EQ(box->getValue(c.output), c.inches) << c.text;
    }
    // Reading and laying out alone tell the operator nothing, not even for the refused texts
    // above; a notice comes when such an entry is left.
    EXPECT_TRUE(notices.isEmpty());

    box->InitializeText(QStringLiteral("10"));
    // 7 is no member of OutputType. The layout falls back to "0" and sends one notice.
    EXPECT_EQ(box->getFormattedLengthString(7), "0");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], "Error: Unknown Output Display Type in FormattedOutput");

    box->setContentsFormat(ctlTextBoxPlus::Integer);
    box->InitializeText(QStringLiteral("12"));
    EXPECT_EQ(box->getFormattedLengthString(ctlTextBoxPlus::FractionalInches), "");
    EXPECT_DOUBLE_EQ(box->getValue(), 12);
    box->setContentsFormat(ctlTextBoxPlus::Decimal);
    // A decimal box reads the comma as its decimal point.
    box->InitializeText(QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(box->getValue(), 2.5);
    box->setContentsFormat(ctlTextBoxPlus::Date);
    // Days are counted from 30 December 1899, so the 31st is day 1.
    box->InitializeText(QStringLiteral("12/31/1899"));
    EXPECT_DOUBLE_EQ(box->getValue(), 1);
}

// Typed key by key, a length reads as the routine reads it, in every layout
// the box shows: a fraction before a unit word is that fraction of the unit.
TEST_F(TextBoxForm, TypedLengthsReadAsMeantInEveryLayout) {
    QStringList notices;
    box->setNoticeHandler([&](const QString& text) { notices << text; });
    const struct {
        int output;
        int units;
    } layouts[] = {{ctlTextBoxPlus::FractionalInches, DefaultInput::Feet},
                   {ctlTextBoxPlus::FractionalInches, DefaultInput::Inches},
                   {ctlTextBoxPlus::FeetInchesSixteenths, DefaultInput::Feet},
                   {ctlTextBoxPlus::FeetDecimalInches, DefaultInput::Feet},
                   {ctlTextBoxPlus::Millimeters, DefaultInput::Millimeters},
                   {ctlTextBoxPlus::Meters, DefaultInput::Meters}};
    for (const auto& layout : layouts) {
        box->setDefaultUnits(layout.units);
        for (const test::TypedLength& c : test::kTypedLengths) {
            // The range is wide so that no typed length is refused for its size and only the
            // reading is tested.
            setUpBox(ctlTextBoxPlus::Length, 0, 100000, "");
            type(QString::fromUtf8(c.typed));
            // Fatal, because if the key filter had dropped a key the checks below would compare a
            // different text.
            ASSERT_EQ(box->text(), QString::fromUtf8(c.typed));
            // Taken before CommitLength, which replaces the typed text with this layout.
            const QString shown = box->getFormattedLengthString(layout.output);
            EXPECT_DOUBLE_EQ(box->getValue(layout.output), c.inches)
                << c.typed << " in layout " << layout.output << " shown as " << shown.toStdString();
            // Taken, the box shows the length in its layout and keeps the
            // length shown.
            box->setLengthLayout(layout.output);
            EXPECT_TRUE(box->CommitLength()) << c.typed;
            EXPECT_EQ(box->text(), shown) << c.typed;
            // The text shown must read back to the same text, or a length would drift each time
            // the box is left. The inches are not compared again, since a layout may round: 144
            // inches shown as 3658mm reads back as about 144.02.
            EXPECT_EQ(box->getFormattedLengthString(layout.output), shown) << c.typed;
        }
    }
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" / ").toStdString();

    // What the length routine refuses is refused on Enter, in every unit a
    // bare number is read in.
    for (const int units : {DefaultInput::Feet, DefaultInput::Inches}) {
        box->setDefaultUnits(units);
        for (const char* typed : test::kRefusedLengths) {
            notices.clear();
            setUpBox(ctlTextBoxPlus::Length, 0, 100000, "");
            type(QString::fromUtf8(typed));
            ASSERT_EQ(box->text(), QString::fromUtf8(typed));
            key(Qt::Key_Return);
            ASSERT_EQ(notices.size(), 1) << typed;
            EXPECT_TRUE(notices[0].startsWith(QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(typed))))
                << notices[0].toStdString();
            // The value alone does not tell a refused text from an empty box, which also gives 0;
            // the laid out text does.
            EXPECT_EQ(box->getValue(ctlTextBoxPlus::FractionalInches), 0) << typed;
            EXPECT_EQ(box->getFormattedLengthString(ctlTextBoxPlus::FractionalInches), kInvalidLength) << typed;
        }
    }
}

// However a length box is left (Tab, Enter, a button clicked or pressed by
// its access key, which leaves the focus in the box), its length is kept as
// it is shown, or refused: told once, the text kept, the focus in the box.
// The message takes the focus as a message box does.
TEST_F(TextBoxForm, ALengthIsKeptAsShownOrRefusedOnceWhicheverWayTheBoxIsLeft) {
    auto* ok = new QPushButton(QStringLiteral("&OK"), &form);
    form.layout()->addWidget(ok);
    ok->show();
    std::vector<bool> taken;
    // Stands for a host that takes the length when its button is pressed; the results are
    // collected so that the number of attempts can be checked as well as their outcome.
    const auto pressed = QObject::connect(ok, &QPushButton::clicked, [&] { taken.push_back(box->CommitLength()); });
    QStringList notices;
    box->setNoticeHandler([&](const QString& text) {
        notices << text;
        QDialog message(&form);
        auto* dismiss = new QPushButton(QStringLiteral("OK"), &message);
        // The zero timer fires only once exec() below runs its event loop. It waits until the
        // message really has the focus, then closes it with Escape; without it exec() would never
        // return.
        QTimer::singleShot(0, &message, [&message, dismiss] {
            QTest::qWaitFor([&] { return dismiss->hasFocus(); }, 2000);
            QTest::keyClick(dismiss, Qt::Key_Escape);
        });
        // The modal message takes the focus while the box is still dealing with the refusal. That
        // loss of focus must not count as leaving the box again, or a second message would follow.
        message.exec();
    });
    int lost = 0;
    const auto left = QObject::connect(box, &ctlTextBoxPlus::LostFocus, [&] { ++lost; });
    // The form outlives what the handlers count into.
    const auto detach = qScopeGuard([&] {
        QObject::disconnect(pressed);
        QObject::disconnect(left);
        box->setNoticeHandler(warningLog());
    });
    const auto settle = [this] {
        // The desktop gives the form the keys back once a message has gone.
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    };
    // The limit of 32000 inches is 2666 feet (31992) and 8 inches. "-0' 6\"" is 6 inches below
    // zero and 40000 inches is above the limit, so both are out of range. Half a millimetre is
    // about 0.02 inch, which this layout shows as 0, and the 1/32 is dropped likewise; the value
    // kept is that of the shown text, 126 and not 126.03125.
    const struct {
        const char* typed;
        const char* shown;  // null: refused with `refusal`
        double inches;
        const char* refusal;
    } cases[] = {
        {"-0' 6\"", nullptr, 0, "The length must be from 0 to 2666' 8\"."},
        {"0 ft 40000 in", nullptr, 0, "The length must be from 0 to 2666' 8\"."},
        {"3\\4", nullptr, 0, "\"3\\4\" is not a length."},
        {"[10 6][2 3]", nullptr, 0, "\"[10 6][2 3]\" is not a length."},
        {"0' 6\"", "6\"", 6, nullptr},
        {",5 mm", "0", 0, nullptr},
        {"10' 6 1/32\"", "10' 6\"", 126, nullptr},
        {"=10' 6\"", "10' 6\"", 126, nullptr},
    };
    enum Way { Tab, Enter, Click, AccessKey };
    for (const Way way : {Tab, Enter, Click, AccessKey}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.typed << " left by " << way);
            setUpBox(ctlTextBoxPlus::Length, 0, 32000, "");
            box->setDefaultUnits(DefaultInput::Feet);
            box->setLengthLayout(ctlTextBoxPlus::FractionalInches);
            // The case before may have left the focus on another field or on the button.
            box->setFocus();
            type(QString::fromUtf8(c.typed));
            // The records are cleared after the typing, so they hold only what leaving the box
            // causes.
            notices.clear();
            taken.clear();
            downs.clear();
            lost = 0;
            switch (way) {
            case Tab: key(Qt::Key_Tab); break;
            case Enter: key(Qt::Key_Return); break;
            // A mouse click is two events for the box: the button takes the focus, which refuses a
            // bad length, and its press then asks for the length again. Still only one notice may
            // come.
            case Click: QTest::mouseClick(ok, Qt::LeftButton); break;
            case AccessKey:
                // The access key presses the button a moment later.
                key(Qt::Key_O, Qt::AltModifier);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !taken.empty(); }, 5000)) << "Alt+O did not press OK";
                break;
            }
            ASSERT_TRUE(settle());
            if (!c.shown) {
                ASSERT_EQ(notices.size(), 1);
                EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8(c.refusal))) << notices[0].toStdString();
                EXPECT_EQ(box->text(), QString::fromUtf8(c.typed)) << "the text stays to be mended";
                EXPECT_TRUE(box->innerTextBox()->hasFocus());
                EXPECT_EQ(lost, 0);
                EXPECT_EQ(std::count(downs.begin(), downs.end(), int{Qt::Key_Return}), 0) << "the host hears of no Enter";
                if (way == Click || way == AccessKey)
                    EXPECT_EQ(taken, std::vector<bool>{false});
                // Left again the same way, it is told again.
                if (way == Tab || way == Enter) {
                    // A new key from the operator in the box ends the silence about the text last
                    // refused, so the second attempt brings the count to two.
                    key(way == Tab ? Qt::Key_Tab : Qt::Key_Return);
                    ASSERT_TRUE(settle());
                    EXPECT_EQ(notices.size(), 2);
                }
                continue;
            }
            EXPECT_TRUE(notices.isEmpty()) << notices.join(" / ").toStdString();
            EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
            EXPECT_DOUBLE_EQ(box->getValue(), c.inches);
            EXPECT_TRUE(box->HasChanged()) << "taken, it is still the operator's edit";
            // Of the four ways only Tab names a next field, so the place of the focus is checked
            // for it alone.
            if (way == Tab)
                EXPECT_TRUE(other->innerTextBox()->hasFocus());
            if (way == Click || way == AccessKey)
                EXPECT_EQ(taken, std::vector<bool>{true});
        }
    }
    EXPECT_FALSE(test::saveScreenshot(form, QStringLiteral("ctlTextBoxPlus-length-taken")).isEmpty());
}

TEST_F(TextBoxForm, LockedBoxPassesTheFocusOnAndShowsTheButtonFace) {
    box->setBackColor(0x00FF00);
    other->setLocked(true);
    EXPECT_EQ(other->innerTextBox()->palette().color(QPalette::Base), toQColor(OleColor::ButtonFace));
    box->setFocus();
    // The locked box lies between the two in the tab order; the focus runs through it to the notes
    // field.
    QTest::keyClick(box->innerTextBox(), Qt::Key_Tab);
    EXPECT_TRUE(last->hasFocus());
    other->setLocked(false);
    EXPECT_EQ(other->innerTextBox()->palette().color(QPalette::Base), toQColor(OleColor::WindowBackground));

    // An unlocked box selects its whole text when it gets the focus.
    other->InitializeText(QStringLiteral("8' 4\""));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(other->SelStart(), 0);
    // The five characters are 8, the foot mark, the space, 4 and the inch mark.
    EXPECT_EQ(other->SelLength(), 5);
}

TEST_F(TextBoxForm, ValidateMayKeepTheFocus) {
    setUpBox(ctlTextBoxPlus::Integer, 0, 100, "0");
    int lost = 0;
    // The handler sets cancel both ways on each call: the first Tab finds 0 and is held, the
    // second finds 5 and passes.
    QObject::connect(box, &ctlTextBoxPlus::Validate, [this](bool& cancel) { cancel = box->getValue() == 0; });
    QObject::connect(box, &ctlTextBoxPlus::LostFocus, [&] { ++lost; });
    key(Qt::Key_Tab);
    EXPECT_TRUE(box->innerTextBox()->hasFocus());
    EXPECT_EQ(lost, 0);
    // Selected so that the 5 replaces the 0 instead of following it.
    box->innerTextBox()->selectAll();
    type("5");
    key(Qt::Key_Tab);
    EXPECT_TRUE(other->innerTextBox()->hasFocus());
    EXPECT_EQ(lost, 1);
}

TEST_F(TextBoxForm, Screenshot) {
    setUpBox(ctlTextBoxPlus::Integer, 5, 100, "");
    type("75");
    other->setContentsFormat(ctlTextBoxPlus::Length);
    // Set by the program before the box is locked; the picture then shows a typed number beside a
    // locked length in the button face colour.
    other->InitializeText(QStringLiteral("10' 6 1/2\""));
    other->setLocked(true);
    last->setText(QStringLiteral("the length box is locked"));
    EXPECT_FALSE(test::saveScreenshot(form, QStringLiteral("ctlTextBoxPlus")).isEmpty());
}

}  // namespace
