#pragma once
// Translation of Qt's key and mouse events into the window messages,
// virtual-key codes and shift states that TCtrl bindings carry.
#include <QEvent>
#include <Qt>

#include "d3dvcs/TCtrl.h"

class QKeyEvent;
class QMouseEvent;

// Virtual-key code of a Qt key: letters and digits are their upper-case
// ASCII codes, the numeric keypad's digits and operators give 96 to 111
// (its decimal key 110, whether the layout makes it "." or ","),
// punctuation the US-layout codes of the unshifted key. 0 when unknown.
std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// WM_KEYDOWN / WM_KEYUP for a Qt key event (wParam: virtual key; lParam:
// repeat count 1, bit 29 for Alt, bit 30 when auto-repeated).
TMessage KeyMessage(const QKeyEvent& event);

// Shift state of Qt modifiers and mouse buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Mouse message number for a Qt mouse event type and the button that
// changed (WM_MOUSEMOVE for moves); 0 for events the view does not forward.
std::int32_t MouseMessageNumber(QEvent::Type type, Qt::MouseButton button);

// wParam mouse-key flags of Qt modifiers and the buttons held.
std::uint32_t MouseKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
