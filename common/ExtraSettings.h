// Settings of what players bring from other engines (auto mode's delay,
// message text on the clipboard and a loopback WebSocket, self-voicing).
// They live in a section of their own, "[Extra]" of "KOBRE.ini", which the
// original settings ignore; every one is off (or at its default) until the
// player changes it, and none of them reaches the game state.
#pragma once

// X(kind, field, default, "Section", "Key"), kinds as in common/Settings.h.
#define KOBRE_EXTRA_SETTINGS_KEYS(X)                                                       \
  X(Integer, autoWait, 1500, "Extra", "AutoWait")          /* ms after a message */        \
  X(Integer, autoWaitPerChar, 80, "Extra", "AutoWaitChar") /* ms per two-byte character */ \
  X(Bool, clipboard, false, "Extra", "Clipboard")                                          \
  X(Bool, webSocket, false, "Extra", "WebSocket")                                          \
  X(Integer, webSocketPort, 6677, "Extra", "WebSocketPort") /* on 127.0.0.1 */             \
  X(Bool, speech, false, "Extra", "Speech")

namespace kobre {

struct ExtraSettings {
#define KOBRE_EXTRA_FIELD_Integer(field, value) int field = value;
#define KOBRE_EXTRA_FIELD_Bool(field, value) bool field = value;
#define KOBRE_EXTRA_FIELD(kind, field, value, section, key) KOBRE_EXTRA_FIELD_##kind(field, value)
  KOBRE_EXTRA_SETTINGS_KEYS(KOBRE_EXTRA_FIELD)
#undef KOBRE_EXTRA_FIELD
#undef KOBRE_EXTRA_FIELD_Integer
#undef KOBRE_EXTRA_FIELD_Bool

  bool operator==(const ExtraSettings&) const = default;
};

// Ranges the options dialog offers (values read from the file are limited
// to them where they are used).
inline constexpr int kAutoWaitMax = 60000;
inline constexpr int kAutoWaitPerCharMax = 2000;

}  // namespace kobre
