// Auto mode, quick save and load, message text for readers and learners,
// and self-voicing: beside the original behaviour, each off until the player
// turns it on, none of it in the game state.
#include "script/PlayerAids.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/Buttons.h"
#include "common/Sjis.h"
#include "common/SjisText.h"
#include "script/SaveFile.h"
#include "script/SceneSlots.h"

namespace kobre {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kNoticeCell = 18;  // the small font's cell
constexpr int kNoticeX = 8;
constexpr int kNoticeY = 8;
// Slots 0-79 belong to the running game (the save and load screens keep
// theirs above): a quick load releases these, as the load screen does.
constexpr int kGameSlots = 80;

// Without a clock every tick reads 0, so `now - start` stays 0 and a timer measured with it only
// runs out when its limit is 0.
uint32_t tickOf(const Runtime& rt) {
  return rt.platform.clock != nullptr ? rt.platform.clock->tickCount() : 0u;
}

// Null before the sound channels exist; AutoTimerRanOut then treats the message as having no voice
// playing.
SoundBuffer* voiceOf(Runtime* rt) {
  return rt->soundChannels != nullptr ? &(*rt->soundChannels)[kVoiceChannel] : nullptr;
}

// True only when a speech service exists and reports itself available. Otherwise the reason goes
// to the log on the first failure only, which speechChecked records, and every call returns false.
bool speechReady(Runtime& rt) {
  std::string why;
  if (rt.platform.speech == nullptr) {
    why = "no speech service on this platform";
  } else if (rt.platform.speech->available(why)) {
    return true;
  }
  if (!rt.speechChecked) {
    rt.speechChecked = true;
    rt.platform.log->write("self-voicing: " + why + "; nothing is read aloud");
  }
  return false;
}

}  // namespace

std::string quickSaveFileName(const GameState& state) {
  return state.flags[kFlagSecondGame] != 0 ? "QuickSave2.dat" : "QuickSave.dat";
}

// Counts half-characters until the first zero byte: 2 per two-byte character, 1 per one-byte one,
// 0 for CR or LF. For example, base 1000 and perChar 100 with three two-byte characters and two
// ASCII letters gives 8 halves, so 1000 + 8*100/2 = 1400 ms. The 64-bit sum keeps the product from
// overflowing before the clamp to UINT32_MAX.
uint32_t autoDelay(std::string_view text, int base, int perChar) {
  uint64_t halves = 0;
  for (size_t p = 0; p < text.size() && text[p] != 0;) {
    // A lead byte in the last position has no trail byte, so it counts as a one-byte character.
    const bool wide = isWideLead(text[p]) && p + 1 < text.size();
    if (wide) {
      halves += 2;
      p += 2;
      continue;
    }
    if (text[p] != '\n' && text[p] != '\r') halves += 1;
    ++p;
  }
  const uint64_t ms = static_cast<uint64_t>(std::max(0, base)) +
                      halves * static_cast<uint64_t>(std::max(0, perChar)) / 2;
  return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

std::string readerText(Runtime& rt, std::string_view text) {
  // strnlen bounds the name to its array, since a full field need not end in a zero.
  const std::string_view hero(rt.settings.heroName,
                              strnlen(rt.settings.heroName, sizeof rt.settings.heroName));
  std::string out;
  for (size_t p = 0; p < text.size() && text[p] != 0;) {
    // Matched only at character starts, because the loop steps over whole two-byte characters; a
    // trail byte never starts a match.
    if (text.substr(p, kSjisHeroMarker.size()) == kSjisHeroMarker) {
      out += hero;
      p += kSjisHeroMarker.size();
      continue;
    }
    if (text[p] == '\\' && p + 1 < text.size() && (text[p + 1] == 'n' || text[p + 1] == 'N')) {
      out += '\n';
      p += 2;
      continue;
    }
    // A lead byte at the end is copied alone rather than reading past the view.
    const size_t len = isWideLead(text[p]) && p + 1 < text.size() ? 2 : 1;
    out.append(text.substr(p, len));
    p += len;
  }
  // Without a text converter the CP932 bytes come back unconverted.
  return rt.platform.text != nullptr ? rt.platform.text->toUtf8(out) : out;
}

void setAutoMode(Runtime& rt, bool on) {
  // Returning on no change keeps the menu from being touched needlessly.
  if (rt.autoMode == on) return;
  rt.autoMode = on;
  if (rt.platform.host != nullptr) rt.platform.host->setMenuChecked("MnAuto", on);
}

void setSpeech(Runtime& rt, bool on) {
  rt.extra.speech = on;
  if (!on && rt.platform.speech != nullptr) rt.platform.speech->stop();
  // Turning it on only checks the engine, so a missing one is logged at once instead of at the
  // first message.
  if (on) (void)speechReady(rt);
}

void takeExtraKeys(Runtime& rt, uint32_t heldNow) {
  // Edges, not levels: with A held last poll and A|V held now, only V counts as pressed. Menu
  // requests join in and are cleared, so each one acts once.
  const uint32_t pressed = (heldNow & ~rt.extraHeld) | rt.extraRequests;
  rt.extraHeld = heldNow;
  rt.extraRequests = 0;
  rt.extraPressed = pressed;
  if (pressed & kExtraAuto) setAutoMode(rt, !rt.autoMode);
  if (pressed & kExtraSpeech) setSpeech(rt, !rt.extra.speech);
}

void applyExtraSettings(Runtime& rt) {
  if (rt.platform.textOut != nullptr)
    rt.platform.textOut->serve(rt.extra.webSocket ? rt.extra.webSocketPort : 0);
  if (rt.extra.speech) (void)speechReady(rt);
}

bool Lexer::AutoTimerRanOut(uint32_t& autoStart) {
  Runtime* rt = runtime_;
  // The voice this message started holds the timer back until it ends.
  SoundBuffer* voice = voiceOf(rt);
  const uint32_t now = tickOf(*rt);
  // While the message's own voice plays, the start is moved to now on each call, so the delay
  // counts from the voice's end.
  if (rt->messageVoiced && voice != nullptr && voice->isPlaying()) autoStart = now;
  const char* text = messageText ? messageText.get() : "";
  const uint32_t delay = autoDelay(std::string_view(text, strnlen(text, kMessageSize)),
                                   std::min(rt->extra.autoWait, kAutoWaitMax),
                                   std::min(rt->extra.autoWaitPerChar, kAutoWaitPerCharMax));
  // No host counts as active; an inactive window never lets auto mode advance.
  const bool active = rt->platform.host == nullptr || rt->platform.host->isActive();
  // Unsigned subtraction survives tick wraparound: a start of 0xFFFFFF00 and a now of 0x100 give
  // 0x200.
  return active && static_cast<uint32_t>(now - autoStart) >= delay;
}

Flow Lexer::QuickKeys() {
  Runtime* rt = runtime_;
  const uint32_t pressed = rt->extraPressed;
  // Outside the top script the keys stay in extraPressed for it. Clearing both bits keeps a later
  // wait in the same poll from acting again.
  if (!isTopScript || (pressed & (kExtraQuickSave | kExtraQuickLoad)) == 0) return Flow::Next;
  rt->extraPressed &= ~(kExtraQuickSave | kExtraQuickLoad);
  // Load wins when both keys come together; the save is then dropped. Only a load that succeeds
  // ends the wait.
  if (pressed & kExtraQuickLoad) {
    setAutoMode(*rt, false);
    return QuickLoad() ? Flow::EndWait : Flow::Next;
  }
  QuickSave();
  return Flow::Next;
}

bool Lexer::QuickSave() {
  Runtime* rt = runtime_;
  // SaveGameAs has already reported a failure, so no notice is shown for it.
  if (!SaveGameAs(quickSaveFileName(rt->gameState))) return false;
  if (DIBSprite* notice = slotAt(rt, kNoticeSlot)) {
    if (notice->setText(kSjisQuickSaveNotice, &rt->smallFont, kWhite, kNoticeCell,
                        static_cast<int>(kSjisQuickSaveNotice.size()), 1)) {
      notice->setPosition(kNoticeX, kNoticeY);
      notice->show();
      rt->noticeShown = true;
      // Starts the kNoticeMs span that UpdateNotice measures.
      rt->noticeSince = tickOf(*rt);
    }
  }
  return true;
}

bool Lexer::QuickLoad() {
  Runtime* rt = runtime_;
  const std::string name = quickSaveFileName(rt->gameState);
  // A missing quick save does nothing and shows no box.
  if (rt->platform.files == nullptr || !rt->platform.files->exists(name)) return false;
  // As the load screen does: the running game's pictures go only for a file
  // that will load; a damaged one reports its box and changes nothing.
  auto record = std::make_unique<GameState>();
  const bool loadable =
      readSaveFile(rt->platform.files, name, *record) == SaveImage::Ok &&
      isSafeScriptName(*record) &&
      FileExists("scr\\" + std::string(fieldText(record->scriptName)) + ".scr", true);
  // For a record that fails these checks, LoadGameFrom runs with the pictures untouched and
  // reports the damage itself.
  if (!loadable) return LoadGameFrom(name);
  ScreenFade(0);
  for (int i = 0; i < kGameSlots; ++i)
    if (DIBSprite* s = slotAt(rt, i)) s->release();
  // The message wait that asked ends here: its cursor goes with it.
  if (DIBSprite* cursor = slotAt(rt, slots::kWaitCursor)) cursor->release();
  // Cleared so the loaded game's first message does not take the old voice as its own.
  rt->messageVoiced = false;
  const bool loaded = LoadGameFrom(name);
  ScreenFade(1);
  // Dropped so the key press does not also answer the loaded game's first wait.
  rt->pressedButtons = 0;
  return loaded;
}

void Lexer::PublishMessage() {
  Runtime* rt = runtime_;
  if (!messageText) return;
  const ExtraSettings& extra = rt->extra;
  const bool out =
      rt->platform.textOut != nullptr && (extra.clipboard || extra.webSocket || rt->textOutForced);
  // A message with its own voice line is heard already; skip mode flies past.
  const bool speak = extra.speech && !rt->messageVoiced && !rt->skipMode;
  // Neither the conversion nor the hero-name pass runs when nobody reads the text.
  if (!out && !speak) return;
  const std::string text = readerText(
      *rt, std::string_view(messageText.get(), strnlen(messageText.get(), kMessageSize)));
  if (out) rt->platform.textOut->publish(text, extra.clipboard, extra.webSocket);
  if (speak && speechReady(*rt)) rt->platform.speech->say(text, rt->settings.volumeVoice);
}

void Lexer::PublishChoices() {
  Runtime* rt = runtime_;
  const ExtraSettings& extra = rt->extra;
  if (rt->platform.textOut == nullptr || !(extra.clipboard || extra.webSocket || rt->textOutForced))
    return;
  std::string labels;
  // Bounded by kMaxChoices whatever choiceCount says; empty slots are skipped, and each label ends
  // with a newline.
  for (int i = 0; i < choiceCount && i < kMaxChoices; ++i) {
    const auto& label = choiceTexts[static_cast<size_t>(i)];
    if (!label) continue;
    labels += *label;
    labels += '\n';
  }
  rt->platform.textOut->publish(readerText(*rt, labels), extra.clipboard, extra.webSocket);
}

void Lexer::SpeakChoice(int index) {
  Runtime* rt = runtime_;
  // The range is checked before choiceTexts is indexed.
  if (!rt->extra.speech || index < 0 || index >= kMaxChoices) return;
  const auto& label = choiceTexts[static_cast<size_t>(index)];
  if (!label || !speechReady(*rt)) return;
  rt->platform.speech->say(readerText(*rt, *label), rt->settings.volumeVoice);
}

void Lexer::UpdateNotice() {
  Runtime* rt = runtime_;
  // Same wrap-safe difference as the auto timer: the notice goes once kNoticeMs have passed since
  // it was shown.
  if (!rt->noticeShown || static_cast<uint32_t>(tickOf(*rt) - rt->noticeSince) < kNoticeMs) return;
  rt->noticeShown = false;
  if (DIBSprite* notice = slotAt(rt, kNoticeSlot)) notice->release();
}

}  // namespace kobre
