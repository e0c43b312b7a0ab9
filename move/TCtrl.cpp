/*
 * Derives a message's shift state and tests one binding against it: key messages take Shift and
 * Ctrl from the caller and Alt from lParam, while mouse messages take buttons, Shift and Ctrl from
 * wParam and Alt from the caller.
 */
#include "move/TCtrl.h"

TShiftState MouseShiftState(std::uint32_t wParam, bool altDown) {
    TShiftState s = 0;
    if (wParam & MK_SHIFT) s |= ssShift;
    if (wParam & MK_CONTROL) s |= ssCtrl;
    if (wParam & MK_LBUTTON) s |= ssLeft;
    if (wParam & MK_RBUTTON) s |= ssRight;
    if (wParam & MK_MBUTTON) s |= ssMiddle;
    if (altDown) s |= ssAlt;
    return s;
}

TShiftState KeyShiftState(bool shiftDown, bool ctrlDown, std::uint32_t lParam) {
    TShiftState s = 0;
    if (shiftDown) s |= ssShift;
    if (ctrlDown) s |= ssCtrl;
    if (lParam & KF_ALTDOWN_LPARAM) s |= ssAlt;
    return s;
}

bool MatchBinding(TCtrl& ctrl, const TMessage& message, TShiftState keyboardShift) {
    if (ctrl.Msg != message.Msg) return false;
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_KEYUP) {
        TShiftState s = KeyShiftState(keyboardShift & ssShift, keyboardShift & ssCtrl, message.LParam);
        return s == ctrl.Shift && ctrl.Key == (message.WParam & 0xFFFFu);
    }
    // Equality is exact: wParam MK_LBUTTON|MK_SHIFT gives ssLeft|ssShift, so a binding whose Shift
    // is ssLeft alone does not match.
    if (MouseShiftState(message.WParam, keyboardShift & ssAlt) != ctrl.Shift) return false;
    ctrl.LastMessage = message;
    return true;
}
