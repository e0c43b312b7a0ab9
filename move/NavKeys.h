#pragma once
// The keypad table both navigation controllers are built from: one row per
// key (Num Lock on), the motion it drives and the step it is defined with.
// Translations are in model units, turns in radians (one degree).
#include <cstdint>

// Virtual-key codes of the numeric keypad.
enum : std::uint16_t {
    VK_NUMPAD0 = 96,
    VK_NUMPAD1 = 97,
    VK_NUMPAD2 = 98,
    VK_NUMPAD3 = 99,
    VK_NUMPAD4 = 100,
    VK_NUMPAD6 = 102,
    VK_NUMPAD7 = 103,
    VK_NUMPAD8 = 104,
    VK_NUMPAD9 = 105,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
};

// What a key does to the frame, in the frame's own axes.
enum class TNavMotion {
    Cruise,  // translate along z
    HSlide,  // translate along x
    VSlide,  // translate along y
    Pitch,   // turn about x
    Turn,    // turn about y
    Bank,    // turn about z
};

inline bool IsTranslation(TNavMotion m) {
    return m == TNavMotion::Cruise || m == TNavMotion::HSlide || m == TNavMotion::VSlide;
}

constexpr float kOneDegree = 0.017453292f;

struct TNavKey {
    std::uint16_t key;
    const char* name;  // the step controller's action; the fly controller prefixes "Set"/"Stp"
    TNavMotion motion;
    float step;
};

inline constexpr TNavKey kNavKeys[] = {
    {VK_NUMPAD0, "CruiseFwd", TNavMotion::Cruise, 1.0f},
    {VK_DECIMAL, "CruiseBck", TNavMotion::Cruise, -1.0f},
    {VK_NUMPAD3, "HSlideL", TNavMotion::HSlide, 1.0f},
    {VK_NUMPAD1, "HSlideR", TNavMotion::HSlide, -1.0f},
    {VK_SUBTRACT, "VSlideU", TNavMotion::VSlide, 1.0f},
    {VK_ADD, "VSlideD", TNavMotion::VSlide, -1.0f},
    {VK_NUMPAD8, "PitchFwd", TNavMotion::Pitch, kOneDegree},
    {VK_NUMPAD2, "PitchBck", TNavMotion::Pitch, -kOneDegree},
    {VK_NUMPAD4, "TurnL", TNavMotion::Turn, -kOneDegree},
    {VK_NUMPAD6, "TurnR", TNavMotion::Turn, kOneDegree},
    {VK_NUMPAD7, "BankL", TNavMotion::Bank, kOneDegree},
    {VK_NUMPAD9, "BankR", TNavMotion::Bank, -kOneDegree},
};
