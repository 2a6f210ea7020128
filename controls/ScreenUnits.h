#pragma once

// Colours and keys as the forms and controls speak of them: colours as 32-bit
// values (0x00BBGGRR, or the top bit set and a system colour index in the low
// byte), keys by their numeric key codes. Every conversion to QColor and from
// Qt's key events happens here (twips and pixels: Twips.h).

#include <QColor>
#include <Qt>

#include <cstdint>

class QKeyEvent;

namespace plankora {

// The colours the controls name.
namespace OleColor {
inline constexpr uint32_t WindowBackground = 0x80000005u;
inline constexpr uint32_t WindowText = 0x80000008u;
inline constexpr uint32_t Highlight = 0x8000000Du;
inline constexpr uint32_t HighlightText = 0x8000000Eu;
inline constexpr uint32_t ButtonFace = 0x8000000Fu;
inline constexpr uint32_t ButtonText = 0x80000012u;
inline constexpr uint32_t Black = 0x00000000u;
inline constexpr uint32_t Red = 0x000000FFu;
}  // namespace OleColor

// A 32-bit colour as Qt draws it; system colours come from the application's
// palette.
QColor toQColor(uint32_t oleColor);

// Key codes of the keys the controls act on.
namespace KeyCode {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Add = 107;       // number pad +
inline constexpr int Subtract = 109;  // number pad -
inline constexpr int OemPlus = 187;   // the "=" key, "+" with Shift
inline constexpr int OemMinus = 189;  // the "-" key
}  // namespace KeyCode

// Shift argument of the key and mouse events: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(Qt::KeyboardModifiers modifiers);
// The key code of a key event: letters and digits by their upper-case
// character, the keys above by their code, F1 to F12 as 112 to 123; 0 for a
// key without one.
int keyCodeOf(const QKeyEvent& event);
// Whether a key code is the one of the Qt key (a number pad key is not
// told apart from its twin here).
bool isKey(int keyCode, Qt::Key key);
// The character code a key types (Backspace 8, Enter 13, Escape 27), or 0
// when it types none.
int keyAsciiOf(const QKeyEvent& event);
// The mouse button argument: 1 left, 2 right, 4 middle.
int mouseButtonOf(Qt::MouseButtons buttons);

}  // namespace plankora
