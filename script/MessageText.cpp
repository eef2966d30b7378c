// Message window text: text lines, showing a message with the typewriter
// effect and waiting for the player, skip mode, the backlog, the in-game
// icons, and the commands window, ret, cls and window_off / window_on.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/Buttons.h"
#include "common/Sjis.h"
#include "common/SjisText.h"
#include "script/PlayerAids.h"
#include "script/SceneSlots.h"

namespace kobre {

namespace {

// Horizontal advance of one text cell in pixels; it lays out the message text and also places the
// wait cursor in the last column.
constexpr int kCellWidth = 22;
// Vertical step between text rows; here it is used only to place the wait cursor on the last row.
constexpr int kLineHeight = 26;
constexpr uint32_t kWhite = 0xFFFFFF;
// Every icon shares this x position; only its y, taken from kIconY, differs.
constexpr int kIconX = 739;
// Backlog, save, load.
constexpr int kIconY[slots::kIconCount] = {475, 555, 515};
// File-name stems indexed like kIconY; ShowIcons builds each icon's picture names from them.
constexpr const char* kIconName[slots::kIconCount] = {"Log", "Save", "Load"};

// A slot with no sprite is ignored, so callers can show or hide any slot index without checking it
// first.
void showSlot(Runtime* rt, int i, bool visible) {
  if (DIBSprite* sp = slotAt(rt, i)) visible ? sp->show() : sp->hide();
}

void releaseSlot(Runtime* rt, int i) {
  if (DIBSprite* sp = slotAt(rt, i)) sp->release();
}

// The window group: box, frame picture, text, the nine icon slots, cursor.
template <typename Fn>
void forWindowGroup(Fn fn, bool withCursor) {
  for (int s : {slots::kWindowBox, slots::kWindowFrame, slots::kMessageText}) fn(s);
  // One loop covers the animated, plain and highlighted slots of every icon, running from
  // kIconAnimated up to the end of the highlighted block.
  for (int s = slots::kIconAnimated; s < slots::kIconHighlight + slots::kIconCount; ++s) fn(s);
  // Callers passing false leave the wait cursor's visibility as it is.
  if (withCursor) fn(slots::kWaitCursor);
}

bool inside(const DIBSprite& sp, int x, int y) {
  return spriteContains(sp, x, y, true);
}

uint32_t elapsed(uint32_t now, uint32_t since) {
  // Unsigned subtraction gives the right interval across a tick-counter wrap: now 5 and since
  // 0xFFFFFFFE give 7.
  return now - since;
}

}  // namespace

// Appends the current word to the message buffer and adds a newline at the end of a script line;
// it then either keeps gathering text, when the auto-return flag is set, or shows the message and
// waits.
Flow Lexer::AddText() {
  // The word ends at the first ASCII space, tab or CR; what follows a space
  // is read as a new word by the next step.
  const std::string_view word(token);
  // The token is consumed before the window check, so the error path also moves past it.
  PassToken();
  if (!messageText || !HasWindow()) {
    ReportScriptError("window が定義されていません", "");
    return Flow::Unwind;
  }
  char* text = messageText.get();
  // AdvanceMessage sets messageDone, so the first word after a shown message starts a fresh buffer
  // instead of being appended.
  if (messageDone) {
    text[0] = 0;
    messageDone = false;
  }
  // strnlen caps the scan at the buffer size, so the length stays bounded even without a
  // terminator.
  size_t used = strnlen(text, kMessageSize);
  // A message that would reach 2000 bytes silently loses the line.
  if (used + word.size() < static_cast<size_t>(kMessageSize)) {
    std::memcpy(text + used, word.data(), word.size());
    used += word.size();
    text[used] = 0;
  }
  // End of input or a line break after the word ends the script line; any other character leaves
  // the line open for the next word.
  const uint8_t next = at(position);
  // The newline needs room for itself and for the terminator, hence the used + 1 check.
  if ((next == 0 || next == '\r' || next == '\n') && used + 1 < static_cast<size_t>(kMessageSize)) {
    text[used] = '\n';
    text[used + 1] = 0;
  }
  // With the flag nonzero, text keeps gathering; Ret shows it only when the flag is exactly 1.
  if (state != nullptr && state->flags[kFlagAutoReturnOff] != 0) return Flow::Next;
  return ShowMessage(true);
}

// A window counts as defined after Window has run, or when the game state holds any nonzero window
// size or text grid.
bool Lexer::HasWindow() const {
  if (windowDefined) return true;
  if (state == nullptr) return false;
  const GameState& gs = *state;
  return gs.windowWidth != 0 || gs.windowHeight != 0 || gs.textColumns != 0 || gs.textRows != 0;
}

Flow Lexer::Ret(bool skippable) {
  // This is the one mode in which AddText defers display; in every other case ret does nothing.
  if (state == nullptr || state->flags[kFlagAutoReturnOff] != 1) return Flow::Next;
  if (!messageText) return Flow::Next;
  return ShowMessage(skippable);
}

// Runs one frame of a wait loop. It ends the wait when polling or presenting fails, when the
// program is closing, or on a return-to-title request, which is consumed here.
Flow Lexer::WaitStep(bool present) {
  Runtime* rt = runtime_;
  if (!PollInput()) return Flow::EndWait;
  UpdateNotice();
  if (present && !Present()) return Flow::EndWait;
  if (rt->closing) return Flow::EndWait;
  if (rt->returnToTitle) {
    rt->returnToTitle = false;
    return Flow::EndWait;
  }
  // A pending font change is applied to the message text and to each choice label in use, then
  // cleared so it is applied only once.
  if (rt->fontChanged) {
    if (DIBSprite* sp = slotAt(rt, slots::kMessageText)) sp->setFont(&rt->messageFont);
    for (int i = 0; i < choiceCount && i < kMaxChoices; ++i)
      if (DIBSprite* sp = slotAt(rt, slots::kChoiceLabel + i)) sp->setFont(&rt->messageFont);
    rt->fontChanged = false;
  }
  return Flow::Next;
}

// Draws and types out the message, then waits frame by frame until the player advances or the skip
// or auto timer runs out. Screens, quick keys and exits leave through early returns that skip
// AdvanceMessage.
Flow Lexer::ShowMessage(bool skippable) {
  Runtime* rt = runtime_;
  if (!messageText || state == nullptr) return Flow::Next;
  const Settings& set = rt->settings;
  const GameState& gs = *state;

  // Text already read is drawn in grey.
  uint32_t colour = kWhite;
  // The read check runs before this visit marks the text as read below, so text shown for the
  // first time is drawn in white.
  if (set.messageReaded && rt->readRecord.isRead(scriptPath, position)) {
    const uint32_t g = static_cast<uint32_t>(std::clamp(set.messageReadedLumi, 0, 255));
    // The luminance is copied into all three channels: 128 gives 0x808080.
    colour = (g << 16) | (g << 8) | g;
  }
  DIBSprite* text = slotAt(rt, slots::kMessageText);
  if (text != nullptr) {
    text->setText(messageText.get(), &rt->messageFont, colour, kCellWidth, gs.textColumns,
                  gs.textRows);
    // The offsets are summed in 64 bits before placed(), so adding two large ints cannot overflow.
    text->setPosition(placed(int64_t{gs.windowX} + gs.textX),
                      placed(int64_t{gs.windowY} + gs.textY));
  }
  PublishMessage();

  // Typing ends with a non-Next result only on an exit or unwind; that result bypasses the wait
  // and goes through afterWait.
  if (const Flow typed = TypeMessage(text); typed != Flow::Next) return afterWait(typed);

  // The cursor stands in the last cell of the text area.
  if (DIBSprite* cursor = slotAt(rt, slots::kWaitCursor)) {
    // Without its picture the cursor stays blank; the wait goes on.
    (void)cursor->loadImage("cg\\_Ret.psd");
    // Example: 20 columns and 4 rows put the cursor 19*22 = 418 pixels right and 3*26 = 78 pixels
    // down from the text origin.
    cursor->setPosition(
        placed(int64_t{gs.windowX} + gs.textX + (int64_t{gs.textColumns} - 1) * kCellWidth),
        placed(int64_t{gs.windowY} + gs.textY + (int64_t{gs.textRows} - 1) * kLineHeight));
  }
  ShowIcons(0);

  // Both timers start now; SkipTimerRanOut may restart the skip timer while a voice plays.
  uint32_t skipStart = tickNow();
  uint32_t autoStart = skipStart;
  bool autoWasOn = rt->autoMode;
  // Text is marked as read on its first display; with skipUnread set, reaching unread text turns
  // skip mode off.
  if (!rt->readRecord.isRead(scriptPath, position)) {
    rt->readRecord.markRead(scriptPath, position);
    if (set.skipUnread && rt->skipMode) SetSkip(false);
  }

  // OK and Cancel toggle windowShown. While the window is hidden, icons, clicks, Control and auto
  // mode are ignored and skip mode is switched off.
  bool windowShown = true;
  for (;;) {
    if (WaitStep(true) == Flow::EndWait) return Flow::Next;
    if (rt->returnToMenu) {
      rt->returnToMenu = false;
      return Flow::Unwind;
    }
    if (!windowShown && rt->skipMode) SetSkip(false);
    // Skip advances only skippable messages, and only after the skip wait has passed while the
    // host is active.
    if (rt->skipMode && skippable && SkipTimerRanOut(skipStart)) break;
    // Auto mode counts from when it was turned on; skip mode wins.
    if (rt->autoMode && !autoWasOn) autoStart = tickNow();
    autoWasOn = rt->autoMode;
    if (rt->autoMode && !rt->skipMode && windowShown && AutoTimerRanOut(autoStart)) break;

    if (windowShown) {
      const int hovered = HoverIcons();
      const uint32_t pressed = rt->pressedButtons;
      // OK advances only when no icon is under the cursor; a click on an icon goes to
      // OpenScreenFromWait instead.
      if ((pressed & kButtonOk) && hovered == -1) break;
      if (const Flow screen = OpenScreenFromWait(hovered); screen != Flow::Next)
        return afterWait(screen);
      if (const Flow quick = QuickKeys(); quick != Flow::Next) return afterWait(quick);
    }

    // Holding Control fast-forwards skippable messages while the window is visible.
    if (windowShown && skippable && (rt->heldButtons & kButtonControl)) break;

    // Form 1 shows the window group and form 3 hides it; hiding the window also turns auto mode
    // off.
    if (rt->pressedButtons & (kButtonOk | kButtonCancel)) {
      windowShown = !windowShown;
      SetWindowGroup(windowShown ? 1 : 3);
      if (!windowShown) setAutoMode(*rt, false);
    }

    if (windowShown) {
      // The cursor follows bit 9 of the tick count, so it flips every 512 ticks; it stays hidden
      // during skip.
      const bool blinkOn = (tickNow() & 512u) != 0;
      showSlot(rt, slots::kWaitCursor, blinkOn && !rt->skipMode);
    }
  }
  AdvanceMessage();
  return Flow::Next;
}

// Without a clock every reading is 0, so elapsed time never exceeds the skip wait and the skip
// timer never runs out.
uint32_t Lexer::tickNow() const {
  platform::Clock* clock = runtime_->platform.clock;
  return clock != nullptr ? clock->tickCount() : 0u;
}

// Reveals one more character every few frames and stops early on OK or held Control. After a break
// the whole text is shown; exits return without that.
Flow Lexer::TypeMessage(DIBSprite* text) {
  Runtime* rt = runtime_;
  // Speed 0 shows a character every 5th frame, 1 every 3rd, 2 every frame;
  // 3 and above show the whole text at once.
  const int speed = std::max(0, rt->settings.messageSpeed);
  if (speed < 3 && text != nullptr) {
    const int count = text->charCount();
    const int every = speed == 0 ? 5 : speed == 1 ? 3 : 1;
    // Example at speed 1: passes 3, 6 and 9 each raise shown, so every character stays for three
    // presented frames.
    for (int shown = 1, pass = 0;;) {
      if (WaitStep(false) == Flow::EndWait) return Flow::EndWait;
      if (rt->returnToMenu) {
        rt->returnToMenu = false;
        return Flow::Unwind;
      }
      // The check comes before drawing, so an empty text, with count 0, draws nothing partial.
      if (shown >= count || (rt->pressedButtons & kButtonOk) || (rt->heldButtons & kButtonControl))
        break;
      text->setShownChars(shown);
      // A failed present here unwinds, whereas a present failure inside WaitStep only ends the
      // wait.
      if (!Present()) return Flow::Unwind;
      ++pass;
      if (pass % every == 0) ++shown;
    }
  }
  if (text != nullptr) text->setShownChars(DIBSprite::kAllChars);
  return Flow::Next;
}

// skipStart is passed by reference so that a playing voice can restart the timer.
bool Lexer::SkipTimerRanOut(uint32_t& skipStart) {
  Runtime* rt = runtime_;
  const Settings& set = rt->settings;
  // A playing voice holds the timer back unless voices are skipped.
  SoundBuffer* voice = rt->soundChannels ? &(*rt->soundChannels)[kVoiceChannel] : nullptr;
  if (!set.skipVoice && voice != nullptr && voice->isPlaying()) skipStart = tickNow();
  // OK or Cancel stops skip mode, and the press is cleared so the caller does not also take it as
  // an advance or a window toggle.
  if (rt->pressedButtons & (kButtonOk | kButtonCancel)) {
    SetSkip(false);
    rt->pressedButtons = 0;
  }
  // With no host, the window counts as active.
  const bool active = rt->platform.host == nullptr || rt->platform.host->isActive();
  // Example: a skipWait of 2 needs more than 2000 ticks; a negative skipWait is clamped to 0.
  return elapsed(tickNow(), skipStart) > static_cast<uint32_t>(std::max(0, set.skipWait)) * 1000u &&
         active && rt->skipMode;
}

// Swaps the plain picture for the highlighted one on each visible icon under the cursor, and
// returns the index of the last such icon, or -1.
int Lexer::HoverIcons() {
  Runtime* rt = runtime_;
  int hovered = -1;
  for (int i = 0; i < slots::kIconCount; ++i) {
    DIBSprite* anim = slotAt(rt, slots::kIconAnimated + i);
    const bool visible = anim != nullptr && anim->isVisible();
    if (visible && inside(*anim, rt->cursorX, rt->cursorY)) {
      showSlot(rt, slots::kIconPlain + i, false);
      showSlot(rt, slots::kIconHighlight + i, true);
      hovered = i;
    } else {
      // A hidden icon keeps its plain picture as it is, but its highlight is always turned off.
      if (visible) showSlot(rt, slots::kIconPlain + i, true);
      showSlot(rt, slots::kIconHighlight + i, false);
    }
  }
  return hovered;
}

// The checks run in order: save icon, load icon, log icon or wheel-up while the log icon shows,
// then the load and save buttons.
Flow Lexer::OpenScreenFromWait(int hovered) {
  Runtime* rt = runtime_;
  const uint32_t pressed = rt->pressedButtons;
  DIBSprite* logIcon = slotAt(rt, slots::kIconAnimated + slots::kIconBacklog);
  const bool logVisible = logIcon != nullptr && logIcon->isVisible();
  // Opening any screen ends auto mode.
  auto screen = [&](bool backlog, bool load) {
    setAutoMode(*rt, false);
    return backlog ? BacklogScreen() : SaveLoadScreen(load);
  };
  if ((pressed & kButtonOk) && hovered == slots::kIconSave) return screen(false, false);
  if ((pressed & kButtonOk) && hovered == slots::kIconLoad) return screen(false, true);
  if (((pressed & kButtonOk) && hovered == slots::kIconBacklog) ||
      ((pressed & kButtonWheelUp) && logVisible))
    return screen(true, false);
  // The shortcut buttons work only in the top script, the same condition ShowIcons uses for the
  // save and load icons.
  if ((pressed & kButtonLoad) && isTopScript) return screen(false, true);
  if ((pressed & kButtonSave) && isTopScript) return screen(false, false);
  return Flow::Next;
}

// Finishes a shown message: it fades the voice unless voices carry on to the next message, frees
// the cursor and icon pictures, logs the message and lets the next AddText reuse the buffer.
void Lexer::AdvanceMessage() {
  Runtime* rt = runtime_;
  if (!rt->settings.voiceNext && rt->soundChannels != nullptr)
    (*rt->soundChannels)[kVoiceChannel].startFade(rt->settings.volumeVoice, -20);
  releaseSlot(rt, slots::kWaitCursor);
  // The range stops where the highlighted block begins, so only the animated and plain pictures
  // are freed.
  for (int s = slots::kIconAnimated; s < slots::kIconHighlight; ++s) releaseSlot(rt, s);
  // The highlighted forms stay loaded but must not outlive their icons.
  for (int i = 0; i < slots::kIconCount; ++i) showSlot(rt, slots::kIconHighlight + i, false);
  AddBacklog(false);
  messageDone = true;
  rt->messageVoiced = false;
}

// Writes one ring entry, either the choice prefix plus its label or the message with its voice
// name, then advances the index.
void Lexer::AddBacklog(bool isChoice, std::string_view label) {
  if (state == nullptr) return;
  GameState& gs = *state;
  // A record read from a damaged save may hold any index.
  int index = ((gs.backlogIndex % kBacklogEntries) + kBacklogEntries) % kBacklogEntries;
  BacklogEntry& entry = gs.backlog[index];
  // Zeroing the entry first keeps the text and voice fields terminated whatever is copied into
  // them.
  std::memset(&entry, 0, sizeof entry);
  constexpr size_t kTextMax = kBacklogTextSize - 1;  // the rest is the terminator
  size_t n = 0;
  // Appends whole characters only, as long as they fit.
  auto put = [&](std::string_view bytes) {
    if (n + bytes.size() > kTextMax) return false;
    std::memcpy(entry.text + n, bytes.data(), bytes.size());
    n += bytes.size();
    return true;
  };
  if (isChoice) {
    put(kSjisChoiceLogPrefix);
    // Only the part of the label before an embedded NUL is logged.
    const size_t end = label.find('\0');
    if (end != std::string_view::npos) label = label.substr(0, end);
    for (size_t p = 0; p < label.size();) {
      // A lead byte at the very end is copied alone, so nothing is read past the label.
      const size_t len = isWideLead(label[p]) && p + 1 < label.size() ? 2 : 1;
      // A two-byte character that would cross the limit stops the copy, so no half character is
      // stored.
      if (!put(label.substr(p, len))) break;
      p += len;
    }
  } else {
    const size_t v = strnlen(gs.voiceName, kNameSize - 1);
    // The voice name is cut to fit the entry's field, one byte short of its size to keep the
    // terminator.
    std::memcpy(entry.voice, gs.voiceName, std::min(v, static_cast<size_t>(kBacklogVoiceSize - 1)));
    const char* hero = runtime_->settings.heroName;
    const std::string_view heroName(hero, strnlen(hero, sizeof runtime_->settings.heroName));
    const char* msg = messageText ? messageText.get() : "";
    const std::string_view text(msg, strnlen(msg, kMessageSize));
    for (size_t p = 0; p < text.size();) {
      // Each hero marker is replaced by the hero name; if the name does not fit, the logged text
      // stops there.
      if (text.substr(p, kSjisHeroMarker.size()) == kSjisHeroMarker) {
        if (!put(heroName)) break;
        p += kSjisHeroMarker.size();
        continue;
      }
      const size_t len = isWideLead(text[p]) && p + 1 < text.size() ? 2 : 1;
      if (!put(text.substr(p, len))) break;
      p += len;
    }
  }
  ++index;
  // The wrapped flag lets ShowIcons keep the log icon even when the index has come back to 0.
  if (index >= kBacklogEntries) gs.backlogWrapped = 1;
  gs.backlogIndex = index % kBacklogEntries;
}

// Replays the voice of the entry back steps behind the write index; back 1 is the most recent
// entry.
bool Lexer::ReplayVoice(int back) {
  Runtime* rt = runtime_;
  if (state == nullptr || rt->soundChannels == nullptr) return false;
  // Unsigned: a damaged record's index may be any 32-bit value.
  const uint32_t index =
      (static_cast<uint32_t>(state->backlogIndex) - static_cast<uint32_t>(back)) % kBacklogEntries;
  const BacklogEntry& entry = state->backlog[index];
  const std::string_view name(entry.voice, strnlen(entry.voice, kBacklogVoiceSize));
  // An entry without a voice returns false, and so does a failed load or play.
  if (name.empty()) return false;
  SoundBuffer& voice = (*rt->soundChannels)[kVoiceChannel];
  const std::string path = "wav\\" + std::string(name) + ".wav";
  if (!voice.loadWhole(path)) return false;
  voice.setVolume(rt->settings.volumeVoice, true);
  voice.setPan(0);  // replayed voices are centred, whoever spoke them
  return voice.play(false);
}

// Forms 0 and 1 show and forms 2 and 3 hide; forms 0 and 2 also cover layer slots 0 to
// kLayerCount-1. Any other form value does nothing.
void Lexer::SetWindowGroup(int form) {
  Runtime* rt = runtime_;
  if (form < 0 || form > 3) return;
  const bool show = form == 0 || form == 1;
  if (form == 0 || form == 2)
    for (int s = 0; s < kLayerCount; ++s) showSlot(rt, s, show);
  forWindowGroup([&](int s) { showSlot(rt, s, show); }, true);
}

void Lexer::SetWindowSlotsVisible(bool visible) {
  Runtime* rt = runtime_;
  forWindowGroup([&](int s) { showSlot(rt, s, visible); }, false);
}

// Loads all three pictures of each icon and shows only the animated one; the file names end in 1
// or 2 according to the second-game flag. The result is 0 in every case.
int Lexer::ShowIcons(int form) {
  Runtime* rt = runtime_;
  if ((form != 0 && form != 1) || state == nullptr) return 0;
  const bool second = state->flags[kFlagSecondGame] != 0;
  auto load = [&](int icon) {
    const std::string base = kIconName[icon];
    const std::string game = second ? "2" : "1";
    const std::string names[3] = {"cg\\_i" + base + "Anm1.psd", "cg\\_i" + base + game + ".psd",
                                  "cg\\_i" + base + "Sel" + game + ".psd"};
    const int slotsOf[3] = {slots::kIconAnimated + icon, slots::kIconPlain + icon,
                            slots::kIconHighlight + icon};
    for (int k = 0; k < 3; ++k) {
      DIBSprite* sp = slotAt(rt, slotsOf[k]);
      // If a picture is missing or fails to load, that slot is skipped and the other two still
      // load.
      if (sp == nullptr || !sp->loadImage(names[k])) continue;
      sp->setPosition(kIconX, kIconY[icon]);
      if (k != 0) sp->hide();
    }
  };
  // The log icon appears only once at least one backlog entry exists.
  if (state->backlogIndex != 0 || state->backlogWrapped != 0) load(slots::kIconBacklog);
  if (isTopScript) {
    load(slots::kIconLoad);
    load(slots::kIconSave);
  }
  return 0;
}

// Stores the window geometry, allocates a zeroed message buffer, builds the box and loads the
// frame, trying .bmp before .psd. A missing picture still returns true.
bool Lexer::Window(const WindowArgs& a) {
  Runtime* rt = runtime_;
  // A nonzero window number is reported, but the window is set up all the same.
  if (a.no != 0) ReportScriptError("現在サポートされていないウィンドウＮｏ．", a.noWord);
  if (state != nullptr) {
    GameState& gs = *state;
    gs.windowX = a.x;
    gs.windowY = a.y;
    gs.windowWidth = a.width;
    gs.windowHeight = a.height;
    gs.textX = a.textX;
    gs.textY = a.textY;
    gs.textColumns = a.columns;
    gs.textRows = a.rows;
    gs.windowPictureX = a.pictureX;
    gs.windowPictureY = a.pictureY;
    const size_t n = strnlen(a.picture, kNameSize - 1);
    std::memset(gs.windowPicture, 0, kNameSize);
    std::memcpy(gs.windowPicture, a.picture, n);
    gs.flags[kFlagWindowHidden] = 0;
  }
  // The new buffer replaces the old one, so text gathered for a previous window is dropped.
  messageText.reset(new (std::nothrow) char[kMessageSize]());
  if (!messageText) {
    ReportScriptError("メモリが足りません", "");
    return false;
  }
  windowDefined = true;
  DIBSprite* box = slotAt(rt, slots::kWindowBox);
  if (box != nullptr && !box->createBox(placed(a.x), placed(a.y), a.width, a.height)) return false;

  std::string path = std::string("cg\\") + a.picture + ".bmp";
  if (!FileExists(path, true)) {
    path = std::string("cg\\") + a.picture + ".psd";
    if (!FileExists(path, false)) return true;
  }
  DIBSprite* frame = slotAt(rt, slots::kWindowFrame);
  if (frame == nullptr) return true;
  if (!frame->loadImage(path)) return false;
  frame->setPosition(placed(int64_t{a.x} + a.pictureX), placed(int64_t{a.y} + a.pictureY));
  return true;
}

// Frees only the text sprite; the message buffer itself is left untouched.
bool Lexer::Cls() {
  releaseSlot(runtime_, slots::kMessageText);
  return true;
}

}  // namespace kobre
