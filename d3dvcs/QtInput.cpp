/*
 * Turns Qt key and mouse events into Windows-style message numbers, virtual-key codes,
 * wParam/lParam flags and shift states. VirtualKeyOf maps a Qt key through range rules and two
 * lookup tables, keypad table first. KeyMessage builds a key message around VirtualKeyOf's result.
 * ShiftStateOf, MouseMessageNumber and MouseKeyFlags serve the mouse path. None of the functions
 * keeps any state between calls.
 */
#include "d3dvcs/QtInput.h"

#include <QKeyEvent>

namespace {

// Pairs a Qt key code with the virtual-key code it becomes; several Qt keys may share one code, as
// a shifted symbol and its unshifted key do.
struct KeyCode {
    int qt;
    std::uint16_t vk;
};

// Keys whose code does not depend on the keypad.
constexpr KeyCode kMainKeys[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},      {Qt::Key_Return, 13},    {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},      {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},      {Qt::Key_CapsLock, 20},  {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},      {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},        {Qt::Key_Home, 36},      {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},         {Qt::Key_Right, 39},     {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},      {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},
    {Qt::Key_Meta, 91},       {Qt::Key_Menu, 93},      {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    // Punctuation, US layout, shifted symbols mapped to their key.
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},   {Qt::Key_Slash, 191},    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    // Shifted digits of the US layout.
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'},  {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},  {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
};

// Shared by the keypad table and KeyMessage, which also gives it for the decimal key's native
// keysyms.
constexpr std::uint16_t kVkDecimal = 110;

// Keypad keys with Num Lock on. The keypad's decimal key is the same key
// whatever character the layout gives it: "." on some, "," on others
// (German, French, ...).
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},          {Qt::Key_Minus, 109},
    {Qt::Key_Period, kVkDecimal}, {Qt::Key_Comma, kVkDecimal}, {Qt::Key_Slash, 111},
};

// X keysyms of the keypad's decimal key (KP_Decimal, KP_Separator), for
// platforms that report the key without the keypad modifier.
constexpr quint32 kKeysymKpSeparator = 0xffac;
constexpr quint32 kKeysymKpDecimal = 0xffae;

}  // namespace

std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Keypad handling must come first because Asterisk, Plus, Minus, Period, Comma and Slash are
    // also in kMainKeys, where they get their main-keyboard codes (Asterisk becomes '8'). A keypad
    // key missing from kKeypadKeys, such as an arrow reported with the keypad modifier, falls
    // through to the main rules.
    if (keypad) {
        // Keypad digits count up from 96: keypad 7 gives 96 + 7 = 103.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>(96 + (qtKey - Qt::Key_0));
        for (const KeyCode& k : kKeypadKeys)
            if (k.qt == qtKey) return k.vk;
    }
    // Qt's codes for A to Z and 0 to 9 equal their upper-case ASCII codes, so they pass through
    // unchanged.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<std::uint16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<std::uint16_t>(qtKey);
    // Function keys count up from 112: F3 gives 112 + 2 = 114.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(112 + (qtKey - Qt::Key_F1));
    for (const KeyCode& k : kMainKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

TMessage KeyMessage(const QKeyEvent& event) {
    TMessage m;
    m.Msg = event.type() == QEvent::KeyRelease ? WM_KEYUP : WM_KEYDOWN;
    const quint32 keysym = event.nativeVirtualKey();
    // Checked before VirtualKeyOf, so the decimal key maps to kVkDecimal even when the event
    // carries no keypad modifier.
    m.WParam = keysym == kKeysymKpDecimal || keysym == kKeysymKpSeparator
                   ? kVkDecimal
                   : VirtualKeyOf(event.key(), event.modifiers());
    m.LParam = 1;
    if (event.modifiers().testFlag(Qt::AltModifier)) m.LParam |= KF_ALTDOWN_LPARAM;
    // A release always carries this flag as well, whether or not it repeats.
    if (event.isAutoRepeat() || m.Msg == WM_KEYUP) m.LParam |= KF_REPEAT_LPARAM;
    return m;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) s |= ssShift;
    if (modifiers.testFlag(Qt::AltModifier)) s |= ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier)) s |= ssCtrl;
    if (buttons.testFlag(Qt::LeftButton)) s |= ssLeft;
    if (buttons.testFlag(Qt::RightButton)) s |= ssRight;
    if (buttons.testFlag(Qt::MiddleButton)) s |= ssMiddle;
    return s;
}

// Release and double-click sit one and two above the button's down message. Any button other than
// left, right or middle leaves base at 0, so for that button only a move gives a message.
std::int32_t MouseMessageNumber(QEvent::Type type, Qt::MouseButton button) {
    int base = 0;
    switch (button) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: break;
    }
    switch (type) {
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return base;
    case QEvent::MouseButtonRelease: return base ? base + 1 : 0;
    case QEvent::MouseButtonDblClick: return base ? base + 2 : 0;
    default: return 0;
    }
}

// Unlike ShiftStateOf, Alt gets no flag here.
std::uint32_t MouseKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    std::uint32_t f = 0;
    if (buttons.testFlag(Qt::LeftButton)) f |= MK_LBUTTON;
    if (buttons.testFlag(Qt::RightButton)) f |= MK_RBUTTON;
    if (buttons.testFlag(Qt::MiddleButton)) f |= MK_MBUTTON;
    if (modifiers.testFlag(Qt::ShiftModifier)) f |= MK_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier)) f |= MK_CONTROL;
    return f;
}
