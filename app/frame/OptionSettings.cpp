/*
 * Carries the options dialog's values between the dialog and the runtime's settings record. Live
 * track bars go through applyTrackValue, which clamps to the bar's range, stores into the field
 * liveSetting picks, then rebuilds the window boxes or sets the matching channel's volume and
 * calls the repaint hook. restore replays a ShownValues snapshot through that same path, so Cancel
 * also undoes the boxes and volumes. Deferred and extra values are handed out by value and written
 * back, clamped, by commit and commitExtra, and the hero name moves as the record's fixed-size
 * CP932 field.
 */
#include "app/frame/OptionSettings.h"

#include <algorithm>
#include <cstring>

#include "app/frame/SettingsFile.h"
#include "graphics/DIBSprite.h"
#include "script/PlayerAids.h"
#include "script/Runtime.h"
#include "sound/SoundBuffer.h"

namespace kobre::frame {

namespace {

// The boxes that take the window colour: the message window's and the
// backlog's.
constexpr int kBoxSlots[] = {5, 20, 21};

// Maps a bar to the address of its settings field. The template serves both const and non-const
// Settings, so trackValue gets a read-only pointer and applyTrackValue a writable one. The return
// type follows windowRed, so every field listed must have that type.
template <class S>
auto liveSetting(S& s, LiveTrack bar) -> decltype(&s.windowRed) {
  switch (bar) {
    case LiveTrack::Readed:
      return &s.messageReadedLumi;
    case LiveTrack::Red:
      return &s.windowRed;
    case LiveTrack::Green:
      return &s.windowGreen;
    case LiveTrack::Blue:
      return &s.windowBlue;
    case LiveTrack::Alpha:
      return &s.windowAlpha;
    case LiveTrack::Bgm:
      return &s.volumeBgm;
    case LiveTrack::Se:
      return &s.volumeSe;
    case LiveTrack::Voice:
      return &s.volumeVoice;
  }
  // Reached only for a value outside the enumerators. Callers dereference the result, so bar must
  // be one of them.
  return nullptr;
}

}  // namespace

// Volume bars run 0..100, moving 10 per page. Every other bar, Readed included, runs 0..255,
// moving 16 per page.
TrackRange trackRange(LiveTrack bar) {
  switch (bar) {
    case LiveTrack::Bgm:
    case LiveTrack::Se:
    case LiveTrack::Voice:
      return {0, 100, 10};
    default:
      return {0, 255, 16};
  }
}

int OptionSettings::applyTrackValue(LiveTrack bar, int value) {
  const TrackRange range = trackRange(bar);
  // For example, 300 on Red becomes 255 and -5 on Bgm becomes 0. The clamped value is both stored
  // and returned, so the dialog can move its bar to it.
  value = std::clamp(value, range.min, range.max);
  Settings& s = runtime_.settings;
  switch (bar) {
    case LiveTrack::Readed:
      // Shown in its label only; OK stores it.
      break;
    case LiveTrack::Red:
    case LiveTrack::Green:
    case LiveTrack::Blue:
    case LiveTrack::Alpha:
      *liveSetting(s, bar) = value;
      // The new colour or opacity shows only once the boxes are redrawn from the settings.
      rebuildBoxes();
      break;
    case LiveTrack::Bgm:
    case LiveTrack::Se:
    case LiveTrack::Voice: {
      *liveSetting(s, bar) = value;
      // Without sound channels, only the setting changes.
      if (SoundChannels* channels = runtime_.soundChannels) {
        SoundBuffer& channel = bar == LiveTrack::Bgm  ? channels->bgmChannel()
                               : bar == LiveTrack::Se ? channels->seChannel()
                                                      : channels->voiceChannel();
        // A channel with nothing loaded takes the setting when it loads.
        channel.setVolume(value, true);
      }
      break;
    }
  }
  if (repaint) repaint();
  return value;
}

// Reads the stored field directly, so after an apply it gives the clamped value. For Readed it is
// messageReadedLumi, which only commit writes.
int OptionSettings::trackValue(LiveTrack bar) const {
  return *liveSetting(runtime_.settings, bar);
}

void OptionSettings::rebuildBoxes() {
  for (int slot : kBoxSlots) {
    DIBSprite* sprite = slotAt(&runtime_, slot);
    // Only boxes: a system screen may keep a picture in one of these slots.
    if (sprite == nullptr || !sprite->isLoaded() || sprite->name() != DIBSprite::kBoxName) continue;
    sprite->rebuildBox();
  }
}

// The snapshot has no Readed value because that bar changes nothing live.
ShownValues OptionSettings::shownValues() const {
  const Settings& s = runtime_.settings;
  return {s.windowRed, s.windowGreen, s.windowBlue, s.windowAlpha,
          s.volumeBgm, s.volumeSe,    s.volumeVoice};
}

// Goes through applyTrackValue rather than assigning fields, so the boxes and channels follow.
// Each call repaints, so there are seven repaints in all.
void OptionSettings::restore(const ShownValues& shown) {
  applyTrackValue(LiveTrack::Red, shown.red);
  applyTrackValue(LiveTrack::Green, shown.green);
  applyTrackValue(LiveTrack::Blue, shown.blue);
  applyTrackValue(LiveTrack::Alpha, shown.alpha);
  applyTrackValue(LiveTrack::Bgm, shown.bgm);
  applyTrackValue(LiveTrack::Se, shown.se);
  applyTrackValue(LiveTrack::Voice, shown.voice);
}

DeferredValues OptionSettings::deferredValues() const {
  const Settings& s = runtime_.settings;
  DeferredValues v;
  v.messageSpeed = s.messageSpeed;
  v.skipWait = s.skipWait;
  v.effectSpeed = s.effectSpeed;
  v.messageReadedLumi = s.messageReadedLumi;
  v.messageReaded = s.messageReaded;
  v.skipVoice = s.skipVoice;
  v.skipEffect = s.skipEffect;
  v.skipCancel = s.skipCancel;
  v.skipUnread = s.skipUnread;
  v.saveOverWriteCheck = s.saveOverWriteCheck;
  v.voiceNext = s.voiceNext;
  return v;
}

// Each number is clamped to its control's range; for example, an effectSpeed of 0 becomes 1. Flags
// are copied unchanged.
void OptionSettings::commit(const DeferredValues& v) {
  Settings& s = runtime_.settings;
  s.messageSpeed = std::clamp(v.messageSpeed, 0, 3);
  s.skipWait = std::clamp(v.skipWait, 0, 10);
  s.effectSpeed = std::clamp(v.effectSpeed, 1, 128);
  s.messageReadedLumi = std::clamp(v.messageReadedLumi, 0, 255);
  s.messageReaded = v.messageReaded;
  s.skipVoice = v.skipVoice;
  s.skipEffect = v.skipEffect;
  s.skipCancel = v.skipCancel;
  s.skipUnread = v.skipUnread;
  s.saveOverWriteCheck = v.saveOverWriteCheck;
  s.voiceNext = v.voiceNext;
}

ExtraSettings OptionSettings::extraValues() const {
  return runtime_.extra;
}

// speech goes through setSpeech rather than a field copy. applyExtraSettings then acts on the
// stored values, so it must come after every write. A port of 0 becomes 1.
void OptionSettings::commitExtra(const ExtraSettings& v) {
  ExtraSettings& e = runtime_.extra;
  e.autoWait = std::clamp(v.autoWait, 0, kAutoWaitMax);
  e.autoWaitPerChar = std::clamp(v.autoWaitPerChar, 0, kAutoWaitPerCharMax);
  e.clipboard = v.clipboard;
  e.webSocket = v.webSocket;
  e.webSocketPort = std::clamp(v.webSocketPort, 1, 65535);
  setSpeech(runtime_, v.speech);
  applyExtraSettings(runtime_);
}

std::string OptionSettings::heroName() const {
  const char* name = runtime_.settings.heroName;
  // strnlen keeps the read inside the fixed field, so a name with no terminator stops at the
  // field's end.
  return std::string(name, strnlen(name, sizeof runtime_.settings.heroName));
}

void OptionSettings::setHeroName(std::string_view cp932) {
  // The free function cuts the name at a whole CP932 character.
  frame::setHeroName(runtime_.settings, cp932);
}

}  // namespace kobre::frame
