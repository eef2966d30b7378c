// What players bring from other engines, built beside the original
// behaviour: auto mode, quick save and load, message text for readers and
// learners (clipboard, loopback WebSocket) and self-voicing. Each is off
// until the player turns it on and keeps nothing in the game state, so saves
// and state dumps stay as they were. The waits call the Lexer's part
// (PlayerAids.cpp); the main window and the menu call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/GameState.h"

namespace kobre {

struct Runtime;

// The quick-save notice's text sprite: above every slot the game and the
// system screens use. It stays this long.
constexpr int kNoticeSlot = 129;
constexpr uint32_t kNoticeMs = 1000;

// "QuickSave.dat", or "QuickSave2.dat" while the second game runs (F1000).
std::string quickSaveFileName(const GameState& state);

// How long auto mode lets a typed message stand once its voice has ended:
// base + perChar for every two-byte character, half of it for a one-byte
// one; line breaks count nothing. Negative settings count as 0.
uint32_t autoDelay(std::string_view cp932, int base, int perChar);

// A message as readers get it: UTF-8, the hero name in place of its marker,
// a backslash line break ("\n", "\N") as LF, other line breaks as they are.
std::string readerText(Runtime& rt, std::string_view cp932);

// Auto mode on or off, with the check mark of the menu item MnAuto.
void setAutoMode(Runtime& rt, bool on);
// Self-voicing on or off (the V key); turning it off stops the reading.
void setSpeech(Runtime& rt, bool on);
// The extra keys held at this poll (kExtra...): what is newly pressed, with
// what the menu raised since the last poll, becomes rt.extraPressed for the
// waits; A and V toggle auto mode and self-voicing at once.
void takeExtraKeys(Runtime& rt, uint32_t heldNow);
// Hands the [Extra] settings to the platform: the socket served or stopped,
// and one line in the log when self-voicing is on without a speech engine.
void applyExtraSettings(Runtime& rt);

}  // namespace kobre
