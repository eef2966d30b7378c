/*
 * Turns one poll's platform input state into logical button bits. Each source has its own mapper:
 * the two key tables, the mouse buttons and the wheel delta. composeButtons ORs them together with
 * the state's extra buttons and the joypad's bits. Several keys may share one button; because bits
 * are ORed, holding both gives the same result as holding either. extraKeys is a separate query,
 * and composeButtons does not call it.
 */
#include "input/InputMap.h"

#include "common/Buttons.h"

namespace kobre {

namespace {

using namespace kobre::platform;

struct KeyRow {
  int key;
  uint32_t button;
};

// Numeric keypad keys by their Windows codes (0x60 + digit).
constexpr int kNum(int digit) {
  return kVkNumpad0 + digit;
}

// Each row sets its button bit while its key is down, so arrows and the matching numpad digits act
// alike; kVkF1 + 1 is the next function key after F1.
constexpr KeyRow kKeyTable[] = {
    {kVkUp, kButtonUp},           {kNum(8), kButtonUp},       {kVkDown, kButtonDown},
    {kNum(2), kButtonDown},       {kVkLeft, kButtonLeft},     {kNum(4), kButtonLeft},
    {kVkRight, kButtonRight},     {kNum(6), kButtonRight},    {kVkSpace, kButtonOk},
    {kVkReturn, kButtonOk},       {kVkEscape, kButtonCancel}, {kNum(0), kButtonCancel},
    {kVkControl, kButtonControl}, {kVkPrior, kButtonWheelUp}, {kVkNext, kButtonWheelDown},
    {kVkF1, kButtonLoad},         {kVkF1 + 1, kButtonSave},
};

// Keys beside the logical buttons (F5 quick save, F9 quick load, A auto
// mode, V self-voicing); letters by their Windows codes ('A').
constexpr KeyRow kExtraKeyTable[] = {
    {kVkF1 + 4, kExtraQuickSave},
    {kVkF1 + 8, kExtraQuickLoad},
    {'A', kExtraAuto},
    {'V', kExtraSpeech},
};

}  // namespace

uint32_t extraKeys(const platform::InputState& state) {
  uint32_t keys = 0;
  // The result uses the kExtra bits, not logical buttons, and is kept apart from composeButtons.
  for (const KeyRow& row : kExtraKeyTable)
    if (state.keys[row.key]) keys |= row.button;
  return keys;
}

uint32_t keyButtons(const platform::InputState& state) {
  uint32_t buttons = 0;
  for (const KeyRow& row : kKeyTable)
    if (state.keys[row.key]) buttons |= row.button;
  return buttons;
}

uint32_t mouseButtons(const platform::InputState& state) {
  uint32_t buttons = 0;
  if (state.mouseLeft) buttons |= kButtonOk;
  if (state.mouseRight) buttons |= kButtonCancel;
  if (state.mouseMiddle) buttons |= kButtonCenter;
  return buttons;
}

uint32_t wheelButtons(int wheelDelta) {
  // Only the sign counts: a delta of 1 or 120 gives the same single bit for the poll.
  if (wheelDelta > 0) return kButtonWheelUp;
  if (wheelDelta < 0) return kButtonWheelDown;
  return 0;
}

uint32_t composeButtons(const platform::InputState& state, uint32_t joypadButtons) {
  // Joypad bits above the low twelve are dropped, so a joypad cannot raise anything outside that
  // range.
  constexpr uint32_t kJoypadLogicalButtons = 0xFFF;
  return keyButtons(state) | state.extraButtons | (joypadButtons & kJoypadLogicalButtons) |
         mouseButtons(state) | wheelButtons(state.wheelDelta);
}

}  // namespace kobre
