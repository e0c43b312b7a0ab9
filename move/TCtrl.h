#pragma once
// Key and mouse bindings of the 3D view, in the numbers a navigation
// controller registers: window message numbers, virtual-key codes and shift
// states. Qt-free, so controllers below the widget layers can fill TCtrl
// records; TD3dView translates Qt's events into TMessage values and offers
// them to its bindings.
#include <cstdint>

class IDirect3DRMFrame;

// Window message numbers the view dispatches.
enum : std::int32_t {
    WM_KEYDOWN = 256,
    WM_KEYUP = 257,
    WM_MOUSEMOVE = 512,
    WM_LBUTTONDOWN = 513,
    WM_LBUTTONUP = 514,
    WM_LBUTTONDBLCLK = 515,
    WM_RBUTTONDOWN = 516,
    WM_RBUTTONUP = 517,
    WM_RBUTTONDBLCLK = 518,
    WM_MBUTTONDOWN = 519,
    WM_MBUTTONUP = 520,
    WM_MBUTTONDBLCLK = 521,
};

// Mouse-key flags carried in a mouse message's wParam.
enum : std::uint32_t {
    MK_LBUTTON = 0x01,
    MK_RBUTTON = 0x02,
    MK_SHIFT = 0x04,
    MK_CONTROL = 0x08,
    MK_MBUTTON = 0x10,
};

// Bit 29 of a key message's lParam: Alt was down.
constexpr std::uint32_t KF_ALTDOWN_LPARAM = 1u << 29;
// Bit 30 of a key message's lParam: the key was already down (auto-repeat).
constexpr std::uint32_t KF_REPEAT_LPARAM = 1u << 30;

// Shift state: a set of these bits.
using TShiftState = std::uint8_t;
enum : TShiftState {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
    ssDouble = 1 << 6,
};

// One window message as the view saw it. For mouse messages lParam holds
// x in its low and y in its high 16 bits, in device pixels of the view.
struct TMessage {
    std::int32_t Msg = 0;
    std::uint32_t WParam = 0;
    std::uint32_t LParam = 0;
    std::int32_t Result = 0;
};
static_assert(sizeof(TMessage) == 16);

struct TCtrl;
using TCtrlAction = void (*)(TCtrl* ctrl);

// A binding: when a message with number Msg and exactly the shift state
// Shift (and, for keys, virtual key Key) reaches the view, Action runs with
// the record. The record belongs to its controller; the view only refers to it.
struct TCtrl {
    std::int32_t Msg = 0;
    TShiftState Shift = 0;
    std::uint16_t Key = 0;
    TMessage LastMessage;            // copy of the last matching mouse message
    IDirect3DRMFrame* Frame = nullptr;  // not counted
    TCtrlAction Action = nullptr;
    float Step = 0;
    float Limit = 0;
    void* Owner = nullptr;           // the controller that registered it
};

// Shift state of a mouse message's wParam flags, plus Alt from the keyboard.
TShiftState MouseShiftState(std::uint32_t wParam, bool altDown);
// Shift state of a key message: Shift and Ctrl from the keyboard, Alt from
// bit 29 of lParam.
TShiftState KeyShiftState(bool shiftDown, bool ctrlDown, std::uint32_t lParam);

// Whether ctrl matches message. keyboardShift is the current Shift/Ctrl (for
// keys) or Alt (for mouse messages) state of the keyboard, as ssShift,
// ssCtrl and ssAlt bits. A matching mouse message is copied into
// ctrl.LastMessage. The caller runs Action.
bool MatchBinding(TCtrl& ctrl, const TMessage& message, TShiftState keyboardShift);

inline std::uint32_t MakeLParam(int x, int y) {
    return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}
