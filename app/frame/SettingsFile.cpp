/*
 * Reads and writes the settings through X-macro key tables. Each row gives a kind, field, default,
 * section and key, and the macros here expand it into setDefault, readKey or writeKey calls chosen
 * by overloading on the field's type. readSettings starts from defaultFrameSettings, so a missing
 * key falls back to its default. writeSettings writes the frame keys, then the record's, then the
 * extra keys only when needed. Hero names pass through setHeroName in both directions.
 */
#include "app/frame/SettingsFile.h"

#include <cstring>

#include "common/Sjis.h"
#include "common/SjisText.h"
#include "platform/FileSystem.h"

namespace kobre::frame {

namespace {

// Each kind's default, read and write; the key lists call these by kind.
void setDefault(int&, int) {}
// Integer and boolean fields keep their struct initialisers. Only strings and the hero name need
// the table's value put in.
void setDefault(bool&, bool) {}
void setDefault(std::string& field, std::string_view value) {
  field = std::string(value);
}
// Uses a scratch Settings so the default gets the same truncation as a name read from the file.
void setDefault(char (&field)[8], std::string_view value) {
  Settings s;
  setHeroName(s, value);
  std::memcpy(field, s.heroName, sizeof field);
}

void readKey(const ProfileFile& f, const char* section, const char* key, int& out, int def) {
  out = f.readInteger(section, key, def);
}
void readKey(const ProfileFile& f, const char* section, const char* key, bool& out, bool def) {
  out = f.readBool(section, key, def);
}
void readKey(const ProfileFile& f, const char* section, const char* key, std::string& out,
             const std::string& def) {
  out = f.readString(section, key, def);
}
void readKey(const ProfileFile& f, const char* section, const char* key, char (&out)[8],
             const char (&def)[8]) {
  Settings s;
  // The default is measured with strnlen so the read stays within the 8-byte array.
  setHeroName(s, f.readString(section, key, std::string_view(def, strnlen(def, sizeof def))));
  std::memcpy(out, s.heroName, sizeof out);
}

void writeKey(ProfileFile& f, const char* section, const char* key, int value) {
  f.writeInteger(section, key, value);
}
void writeKey(ProfileFile& f, const char* section, const char* key, bool value) {
  f.writeBool(section, key, value);
}
void writeKey(ProfileFile& f, const char* section, const char* key, const std::string& value) {
  f.writeString(section, key, value);
}
void writeKey(ProfileFile& f, const char* section, const char* key, const char (&value)[8]) {
  f.writeString(section, key, std::string_view(value, strnlen(value, sizeof value)));
}

}  // namespace

FrameSettings defaultFrameSettings() {
  FrameSettings s;
#define KOBRE_DEFAULT_FRAME(kind, field, value, section, key) setDefault(s.field, value);
#define KOBRE_DEFAULT_RECORD(kind, field, value, section, key) setDefault(s.settings.field, value);
  // Extra keys are not expanded here, so extra keeps ExtraSettings' own initialisers.
  KOBRE_FRAME_SETTINGS_KEYS(KOBRE_DEFAULT_FRAME)
  KOBRE_SETTINGS_KEYS(KOBRE_DEFAULT_RECORD)
#undef KOBRE_DEFAULT_FRAME
#undef KOBRE_DEFAULT_RECORD
  return s;
}

int fontStyleCode(bool bold, bool italic) {
  // Both flags are tested first; otherwise bold with italic would return 1.
  if (bold && italic) return 3;
  if (bold) return 1;
  if (italic) return 2;
  return 0;
}

void setHeroName(Settings& settings, std::string_view cp932) {
  // One byte less than the field, which leaves room for the terminator.
  constexpr size_t kMax = sizeof(settings.heroName) - 1;
  size_t n = 0;
  while (n < cp932.size()) {
    // For example, with 6 bytes taken and a two-byte lead next, 6 + 2 exceeds 7, so the name ends
    // at 6 bytes rather than splitting the character. A lead byte at the very end of the input is
    // dropped the same way.
    size_t width = isWideLead(static_cast<uint8_t>(cp932[n])) ? 2 : 1;
    if (n + width > kMax || n + width > cp932.size()) break;
    n += width;
  }
  // Zeroed first, so every byte after the name is 0 and the field always ends in a terminator.
  std::memset(settings.heroName, 0, sizeof(settings.heroName));
  std::memcpy(settings.heroName, cp932.data(), n);
}

void readSettings(const ProfileFile& f, FrameSettings& out) {
  // Each key's fallback is the value a fresh start would use.
  const FrameSettings d = defaultFrameSettings();
#define KOBRE_READ_FRAME(kind, field, value, section, key) \
  readKey(f, section, key, out.field, d.field);
#define KOBRE_READ_RECORD(kind, field, value, section, key) \
  readKey(f, section, key, out.settings.field, d.settings.field);
#define KOBRE_READ_EXTRA(kind, field, value, section, key) \
  readKey(f, section, key, out.extra.field, d.extra.field);
  KOBRE_FRAME_SETTINGS_KEYS(KOBRE_READ_FRAME)
  KOBRE_SETTINGS_KEYS(KOBRE_READ_RECORD)
  KOBRE_EXTRA_SETTINGS_KEYS(KOBRE_READ_EXTRA)
#undef KOBRE_READ_FRAME
#undef KOBRE_READ_RECORD
#undef KOBRE_READ_EXTRA
}

void writeSettings(ProfileFile& f, const FrameSettings& in) {
#define KOBRE_WRITE_FRAME(kind, field, value, section, key) writeKey(f, section, key, in.field);
#define KOBRE_WRITE_RECORD(kind, field, value, section, key) \
  writeKey(f, section, key, in.settings.field);
  KOBRE_FRAME_SETTINGS_KEYS(KOBRE_WRITE_FRAME)
  KOBRE_SETTINGS_KEYS(KOBRE_WRITE_RECORD)
#undef KOBRE_WRITE_FRAME
#undef KOBRE_WRITE_RECORD
  // A file the player never gave extra settings stays as the original
  // program would write it.
  bool present = false;
#define KOBRE_FIND_EXTRA(kind, field, value, section, key) \
  present |= f.find(section, key).has_value();
  // present is true if any extra key is already in the file.
  KOBRE_EXTRA_SETTINGS_KEYS(KOBRE_FIND_EXTRA)
#undef KOBRE_FIND_EXTRA
  if (!present && in.extra == ExtraSettings{}) return;
#define KOBRE_WRITE_EXTRA(kind, field, value, section, key) \
  writeKey(f, section, key, in.extra.field);
  KOBRE_EXTRA_SETTINGS_KEYS(KOBRE_WRITE_EXTRA)
#undef KOBRE_WRITE_EXTRA
}

bool loadSettingsFile(platform::FileSystem* files, ProfileFile& out) {
  out.clear();
  // Without a file layer, the settings start empty and count as loaded.
  if (!files) return true;
  std::vector<uint8_t> bytes;
  if (files->readAll(kSettingsFileName, bytes)) {
    out.load(bytes);
    return true;
  }
  // A failed read is an error only when the file exists; a missing file gives an empty profile and
  // true.
  return !files->exists(kSettingsFileName);
}

bool saveSettingsFile(platform::FileSystem* files, const ProfileFile& file) {
  // Without a file layer, nothing is saved and the call returns false.
  if (!files) return false;
  std::vector<uint8_t> bytes = file.save();
  return files->writeAtomic(kSettingsFileName, bytes);
}

}  // namespace kobre::frame
