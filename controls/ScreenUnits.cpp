/*
 * Turns 32-bit colour values into QColor, and Qt's key and mouse events into the numbers the
 * controls pass on. The functions keep no state. A key event is read in two ways, as a code for
 * the key itself and as the character it types, and 0 means none in both.
 */
#include "ScreenUnits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>


namespace plankora {

// The low byte is red: 0x000000FF gives QColor(255, 0, 0). With the top bit set the low byte is an
// index instead, and one not listed here falls back to the palette's window colour.
QColor toQColor(uint32_t oleColor) {
    if (oleColor & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (oleColor & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);
        case 0x08: return palette.color(QPalette::Text);
        case 0x0D: return palette.color(QPalette::Highlight);
        case 0x0E: return palette.color(QPalette::HighlightedText);
        case 0x0F: return palette.color(QPalette::Button);
        case 0x12: return palette.color(QPalette::ButtonText);
        case 0x0C: return palette.color(QPalette::Dark);  // application workspace
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(oleColor & 0xFFu), static_cast<int>((oleColor >> 8) & 0xFFu),
                  static_cast<int>((oleColor >> 16) & 0xFFu));
}

int shiftState(Qt::KeyboardModifiers modifiers) {
    int state = 0;
    // The bits add up: Shift with Alt gives 1 + 4 = 5.
    if (modifiers & Qt::ShiftModifier)
        state |= 1;
    if (modifiers & Qt::ControlModifier)
        state |= 2;
    if (modifiers & Qt::AltModifier)
        state |= 4;
    return state;
}

int keyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // Qt's codes of these keys are their upper-case characters
    // The function keys run on from 112, so F5 is 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return KeyCode::Back;
    // Qt reports Shift+Tab as a key of its own; both give Tab here, and shiftState tells them
    // apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyCode::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyCode::Return;
    case Qt::Key_Shift: return KeyCode::Shift;
    case Qt::Key_Control: return KeyCode::Control;
    case Qt::Key_Alt: return KeyCode::Menu;
    case Qt::Key_Escape: return KeyCode::Escape;
    case Qt::Key_Space: return KeyCode::Space;
    case Qt::Key_PageUp: return KeyCode::PageUp;
    case Qt::Key_PageDown: return KeyCode::PageDown;
    case Qt::Key_End: return KeyCode::End;
    case Qt::Key_Home: return KeyCode::Home;
    case Qt::Key_Left: return KeyCode::Left;
    case Qt::Key_Up: return KeyCode::Up;
    case Qt::Key_Right: return KeyCode::Right;
    case Qt::Key_Down: return KeyCode::Down;
    case Qt::Key_Insert: return KeyCode::Insert;
    case Qt::Key_Delete: return KeyCode::Delete;
    // The plus and minus keys of the number pad, and the main keyboard's
    // "=/+" and "-" keys (Shift with "=" gives Key_Plus).
    case Qt::Key_Plus: return event.modifiers() & Qt::KeypadModifier ? KeyCode::Add : KeyCode::OemPlus;
    case Qt::Key_Minus: return event.modifiers() & Qt::KeypadModifier ? KeyCode::Subtract : KeyCode::OemMinus;
    case Qt::Key_Equal: return KeyCode::OemPlus;
    case Qt::Key_Underscore: return KeyCode::OemMinus;
    default: return 0;
    }
}

bool isKey(int keyCode, Qt::Key key) {
    // Code 0 is refused first, or it would match whatever Qt key has no code.
    return keyCode != 0 && keyCodeOf(QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier)) == keyCode;
}

int keyAsciiOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Delete: return 0;  // deletes, types nothing
    default: break;
    }
    const QString text = event.text();
    // Arrow and function keys carry no printable text, so they give 0; of a longer text the first
    // UTF-16 unit counts.
    if (text.isEmpty() || !text[0].isPrint())
        return 0;
    return text[0].unicode();
}

int mouseButtonOf(Qt::MouseButtons buttons) {
    // Buttons held together add up: left and right give 3.
    int button = 0;
    if (buttons & Qt::LeftButton)
        button |= 1;
    if (buttons & Qt::RightButton)
        button |= 2;
    if (buttons & Qt::MiddleButton)
        button |= 4;
    return button;
}

}  // namespace plankora
