/*
 * Runs the menus shown before play: game select sets the game flag, the chosen game's title screen
 * offers its buttons, and route select sets the route flag. TitleMenu loops between them.
 * GameSelect comes first, then the title screen polls input, where the mouse or Up and Down picks
 * a button and Ok acts on it. New game runs RouteSelect, continue runs SaveLoadScreen in load
 * mode, and game select goes back to GameSelect. Each screen places pictures in numbered sprite
 * slots, fades in, polls until Ok or closing, then fades out and releases slots 0 to
 * kLastScreenSlot. The screens share rt->gameState flags, and every return from TitleMenu enables
 * the title menu item again.
 */
#include "screens/TitleMenu.h"

#include <initializer_list>
#include <string>

#include "common/Buttons.h"
#include "screens/ScreenSprites.h"
#include "script/SceneSlots.h"

namespace kobre {

namespace {

using namespace title;

using screens::place;
using screens::releaseSlots;
using screens::setVisible;

// Screen music: streamed, at the music volume (remembered), looping. The
// same music already playing goes on where it is.
void playMusic(Runtime* rt, const char* path) {
  // With no sound channels, or a stream that fails to load, the function returns before setting
  // the volume or playing.
  if (rt->soundChannels == nullptr) return;
  SoundBuffer& bgm = (*rt->soundChannels)[kBgmChannel];
  if (!bgm.loadStreamed(path)) return;
  bgm.setVolume(rt->settings.volumeBgm, true);
  bgm.play(true);
}

// Any flag value other than 1 counts as game 0, so indexing the [2] tables by game stays in range.
int chosenGame(const GameState& gs) {
  return gs.flags[kFlagGame] == 1 ? 1 : 0;
}
// One completed flag per game, at kFlagCompleted and kFlagCompleted + 1.
bool completed(const GameState& gs, int game) {
  return gs.flags[kFlagCompleted + game] != 0;
}

// Zeroes the whole record but the flags named.
void clearKeeping(GameState& gs, std::initializer_list<int> flags) {
  uint8_t kept[4] = {};
  int n = 0;
  // Room for four kept flags; the callers here name one or two.
  for (int f : flags) kept[n++] = gs.flags[f];
  // The copy is taken before the clear, so keeping kFlagGame = 1 and kFlagRoute = 0 leaves only
  // those two set afterwards.
  gs.clear();
  n = 0;
  for (int f : flags) gs.flags[f] = kept[n++];
}

// A picture name of the chosen game's variant: "cg\_<stem><1|2><ext>".
std::string variant(const char* stem, int game, const char* ext) {
  // For example, variant("MnBack", 1, ".bmp") gives cg\_MnBack2.bmp.
  return std::string("cg\\_") + stem + (game == 1 ? "2" : "1") + ext;
}

struct TitleButton {
  const char* stem;  // null: the game has no such button
  const char* ext;
  int x;
  int y;
};
// Per game: new game, continue, extras, end, game select, after-story.
constexpr TitleButton kTitleButtons[2][6] = {
    {{"MnFirst", ".psd", 194, 292},
     {"MnCont", ".psd", 146, 348},
     {"MnOmake", ".psd", 98, 404},
     {"MnEnd", ".psd", 50, 460},
     {"MnGameSel", ".bmp", 0, 0},
     {nullptr, nullptr, 0, 0}},
    {{"MnFirst", ".psd", 448, 292},
     {"MnCont", ".psd", 496, 348},
     {"MnOmake", ".psd", 568, 404},
     {"MnEnd", ".psd", 640, 460},
     {"MnGameSel", ".bmp", 584, 0},
     {"MnAfter", ".psd", 334, 404}},
};
constexpr int kLoopStart = 13;  // the selected buttons repeat from this frame

// Game select hot rectangles: left, top, right, bottom (right and bottom
// excluded).
struct Rect {
  int left, top, right, bottom;
  // kGameRects[0] holds (107, 380) but not (227, 380).
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
constexpr Rect kGameRects[2] = {{107, 380, 227, 583}, {524, 428, 737, 531}};

// Route select: the three choices' plain and selected pictures, and the
// frame and name pictures of choices 0 and 1, per game.
struct Placed {
  const char* stem;
  const char* ext;
  int x[2];  // per game
  int y[2];
};
constexpr Placed kRoutePlain[3] = {{"MnPsLeft", ".bmp", {201, 201}, {312, 162}},
                                   {"MnPsRight", ".bmp", {473, 473}, {162, 312}},
                                   {"MnPsMain", ".psd", {0, 514}, {121, 121}}};
constexpr Placed kRouteSelected[3] = {{"MnPsLeftSel", ".bmp", {201, 201}, {312, 162}},
                                      {"MnPsRightSel", ".bmp", {473, 473}, {162, 312}},
                                      {"MnPsMainSel", ".psd", {0, 514}, {121, 121}}};
constexpr Placed kRouteFrame[2] = {{"MnPsLeftWaku", ".psd", {189, 189}, {300, 150}},
                                   {"MnPsRightWaku", ".psd", {461, 461}, {150, 300}}};
constexpr Placed kRouteName[2] = {{"MnPsLeftName", ".psd", {339, 339}, {300, 150}},
                                  {"MnPsRightName", ".psd", {156, 156}, {150, 300}}};
// Base slot plus choice index gives slots 60–62, 63–65, 66–67 and 69–70, so the four groups never
// overlap.
constexpr int kRoutePlainSlot = 60;
constexpr int kRouteSelectedSlot = 63;
constexpr int kRouteFrameSlot = 66;
constexpr int kRouteNameSlot = 69;
constexpr int kRouteChoices = 3;
constexpr int kLockedRoute = 1;      // open once the game has been completed
constexpr int kAfterStoryRoute = 2;  // back to the title screen

DIBSprite* placeRoute(Runtime* rt, int slot, const Placed& p, int game) {
  return place(rt, slot, variant(p.stem, game, p.ext), p.x[game], p.y[game]);
}

}  // namespace

void buildTitleScreen(Lexer& lexer) {
  Runtime* rt = lexer.runtime();
  const GameState& gs = rt->gameState;
  const int game = chosenGame(gs);
  // The background slot is kept and placed again with the game's picture, while every slot above
  // it is released.
  releaseSlots(rt, kBackground + 1, kLastScreenSlot);
  place(rt, kBackground, variant("MnBack", game, ".bmp"), 0, 0);
  place(rt, 41, variant("Mn5AnivAnime", game, ".psd"), game == 0 ? 460 : 0, 546);
  if (DIBSprite* s = place(rt, 42, variant("MnAnime", game, ".psd"), game == 0 ? 0 : 451, 343))
    s->setHoldLastFrame(true);
  // Only game 1 has the after-story animation, and only once it is completed.
  if (game == 1 && completed(gs, 1)) {
    if (DIBSprite* s = place(rt, 43, variant("MnAfterAnm", game, ".psd"), 334, 435))
      s->setHoldLastFrame(true);
  }
  // Button b goes to slot kFirstButton + b, starting hidden. Game 0's after-story entry has a null
  // stem, so no slot is placed for it. Every button except game select loops from kLoopStart.
  for (int b = 0; b <= kAfterStory; ++b) {
    const TitleButton& button = kTitleButtons[game][b];
    if (button.stem == nullptr) continue;
    DIBSprite* s =
        place(rt, kFirstButton + b, variant(button.stem, game, button.ext), button.x, button.y);
    if (s == nullptr) continue;
    if (b != kGameSelect) s->setLoopStart(kLoopStart);
    s->hide();
  }
  playMusic(rt, game == 0 ? "wav\\ki_01.wav" : "wav\\sd_01.wav");
}

bool Lexer::TitleMenu() {
  Runtime* rt = runtime_;
  platform::Host* host = rt->platform.host;
  GameState& gs = rt->gameState;
  auto enableTitleItem = [&](bool on) {
    if (host != nullptr) host->setMenuEnabled("MnTitle", on);
  };
  // However the menu is left, returning to the title is possible again.
  auto stop = [&]() {
    enableTitleItem(true);
    return false;
  };
  auto leaveForGame = [&]() {
    enableTitleItem(true);
    // Music fade, screen fade-out and release of every screen slot happen before reporting that a
    // game should start.
    if (rt->soundChannels != nullptr)
      (*rt->soundChannels)[kBgmChannel].startFade(rt->settings.volumeBgm, -5);
    ScreenFade(0);
    releaseSlots(rt, 0, kLastScreenSlot);
    return true;
  };

  enableTitleItem(false);
  const FlagScope running(rt->titleMenuRunning);
  ReadLastingRecord(kUnit, kCodeLastingCorrupted);
  for (;;) {
    if (!GameSelect()) return stop();
    const int game = chosenGame(gs);
    // Game 0 offers buttons 0 to kGameSelect; game 1 adds kAfterStory.
    const int lastButton = game == 1 ? kAfterStory : kGameSelect;
    // Extras and after-story stay locked until the chosen game is completed; the other buttons are
    // always usable.
    auto usable = [&](int b) {
      return b >= 0 && b <= lastButton &&
             (completed(gs, game) || (b != kExtras && b != kAfterStory));
    };
    buildTitleScreen(*this);
    ScreenFade(1);
    // Because shown starts at -1, the first pass makes new game visible.
    int selection = kNewGame;  // shown at the first pass
    int shown = -1;
    int lastX = rt->cursorX, lastY = rt->cursorY;
    bool toGameSelect = false;
    while (!rt->closing && !toGameSelect) {
      if (!PollInput() || !Present()) return stop();
      // A return-to-title request is dropped on every pass while this menu runs.
      rt->returnToTitle = false;
      // The mouse picks the highest button under it; off every button the
      // last selection stays.
      if (rt->cursorX != lastX || rt->cursorY != lastY) {
        lastX = rt->cursorX;
        lastY = rt->cursorY;
        // Searching from the highest index means that where buttons overlap, the later one is
        // picked.
        for (int b = lastButton; b >= 0; --b) {
          DIBSprite* s = slotAt(rt, kFirstButton + b);
          if (usable(b) && s != nullptr && s->hitTest(lastX, lastY)) {
            selection = b;
            break;
          }
        }
      }
      if (selection != shown) {
        // The new selection is shown before the old one is hidden.
        if (selection >= 0) setVisible(rt, kFirstButton + selection, true);
        if (shown >= 0) setVisible(rt, kFirstButton + shown, false);
        shown = selection;
      }
      const uint32_t pressed = rt->pressedButtons;
      if ((pressed & kButtonOk) && selection >= 0) {
        switch (selection) {
          case kNewGame:
            ScreenFade(0);
            releaseSlots(rt, 0, kLastScreenSlot);
            if (!RouteSelect()) return stop();
            ScreenFade(0);
            releaseSlots(rt, 0, kLastScreenSlot);
            // Routes 0 and 1 start play, keeping only the game and route flags. Route 2 rebuilds
            // the title screen with nothing selected until the mouse moves or Up or Down is
            // pressed.
            if (gs.flags[kFlagRoute] < kAfterStoryRoute) {
              clearKeeping(gs, {kFlagGame, kFlagRoute});
              return leaveForGame();
            }
            buildTitleScreen(*this);
            ScreenFade(1);
            selection = shown = -1;
            break;
          case kContinue: {
            const Flow loaded = SaveLoadScreen(true);
            // EndWait comes from a loaded save or from a return-to-title request inside that
            // screen; either way this returns true without leaveForGame's fade. Next stays in this
            // loop.
            if (loaded == Flow::Unwind) return stop();
            if (loaded == Flow::EndWait) {
              releaseSlots(rt, kFirstScreenSlot, 69);
              enableTitleItem(true);
              return true;
            }
            break;
          }
          case kExtras:
            ExtrasMenu();
            buildTitleScreen(*this);
            ScreenFade(1);
            shown = -1;  // the rebuilt buttons are all hidden
            break;
          case kEnd:
            // The loop then ends once rt->closing is set, and the program leaves through
            // leaveForGame below.
            if (host != nullptr) host->requestClose();
            break;
          case kGameSelect:
            ScreenFade(0);
            // Ends the inner loop only; the outer loop calls GameSelect again.
            toGameSelect = true;
            break;
          case kAfterStory:
            clearKeeping(gs, {kFlagGame});
            gs.flags[kFlagRoute] = kAfterStoryRoute;
            return leaveForGame();
          default:
            break;
        }
      } else if (pressed & (kButtonUp | kButtonDown)) {
        // Wrap around the game's buttons, passing over the locked ones.
        const int step = (pressed & kButtonUp) ? -1 : 1;
        // Wraps, skipping locked buttons. In game 0 before completion, Down from continue (1)
        // skips extras to end (3), and Down from game select (4) wraps to 0. With nothing
        // selected, Down lands on 0 and Up on lastButton. New game is always usable, so the loop
        // ends.
        int b = selection >= 0 ? selection : (step > 0 ? -1 : lastButton + 1);
        do {
          b += step;
          if (b < 0) b = lastButton;
          if (b > lastButton) b = 0;
        } while (!usable(b));
        selection = b;
      }
    }
    if (!toGameSelect) return leaveForGame();  // the program is closing
  }
}

bool Lexer::GameSelect() {
  Runtime* rt = runtime_;
  releaseSlots(rt, kBackground + 1, kLastScreenSlot);
  place(rt, kBackground, "cg\\_MnGsBack.bmp", 0, 0);
  // Slots 41 and 42 hold the backgrounds with one game highlighted, and start hidden.
  if (DIBSprite* s = place(rt, 41, "cg\\_MnGsMorvane.bmp", 0, 0)) s->hide();
  if (DIBSprite* s = place(rt, 42, "cg\\_MnGsQuellan.bmp", 0, 0)) s->hide();
  place(rt, 43, "cg\\_MnGsAnime.psd", 299, 314);
  playMusic(rt, "wav\\ki_07.wav");
  ScreenFade(1);

  int hovered = -1, shown = -1;
  int lastX = rt->cursorX, lastY = rt->cursorY;
  const FlagScope waiting(rt->gameSelectWaiting);
  while (!rt->closing) {
    if (!PollInput() || !Present()) return false;
    rt->returnToTitle = false;
    // Moving the mouse off both rectangles clears the hover. The rectangles do not overlap, so at
    // most one matches.
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      hovered = -1;
      for (int g = 0; g < 2; ++g)
        if (kGameRects[g].contains(lastX, lastY)) hovered = g;
    }
    const uint32_t pressed = rt->pressedButtons;
    // Left and Right pick a game directly and override the mouse.
    if (pressed & kButtonLeft) hovered = 0;
    if (pressed & kButtonRight) hovered = 1;
    if (hovered != shown) {
      // Exactly one of the plain background, 41 and 42 is visible at a time.
      setVisible(rt, kBackground, hovered == -1);
      setVisible(rt, 41, hovered == 0);
      setVisible(rt, 42, hovered == 1);
      shown = hovered;
    }
    // Ok with no game hovered is ignored.
    if ((pressed & kButtonOk) && hovered >= 0) {
      rt->gameState.flags[kFlagGame] = static_cast<uint8_t>(hovered);
      break;
    }
  }
  // Also reached when closing ends the loop. It still returns true, with kFlagGame left as it was.
  ScreenFade(0);
  releaseSlots(rt, 0, kLastScreenSlot);
  return true;
}

bool Lexer::RouteSelect() {
  Runtime* rt = runtime_;
  GameState& gs = rt->gameState;
  const int game = chosenGame(gs);
  // Route 1 can be chosen only once the chosen game has been completed.
  const bool open = completed(gs, game);
  releaseSlots(rt, kBackground + 1, kLastScreenSlot);
  place(rt, kBackground, variant("MnPsBack", game, ".bmp"), 0, 0);
  place(rt, 41, variant("MnPsHLine", game, ".psd"), 0, 121);
  place(rt, 42, variant("MnPsHLine", game, ".psd"), 0, 455);
  place(rt, 43, variant("MnPsLeftAnm", game, ".psd"), 0, 0);
  place(rt, 44, variant("MnPsRightAnm", game, ".psd"), 727, 0);
  place(rt, 45, variant("MnPsRead", game, ".psd"), game == 0 ? 514 : 0, 455);
  for (int i = 0; i < kRouteChoices; ++i) {
    placeRoute(rt, kRoutePlainSlot + i, kRoutePlain[i], game);
    if (DIBSprite* s = placeRoute(rt, kRouteSelectedSlot + i, kRouteSelected[i], game)) s->hide();
  }
  for (int i = 0; i < 2; ++i) {
    if (DIBSprite* s = placeRoute(rt, kRouteFrameSlot + i, kRouteFrame[i], game)) s->hide();
    if (DIBSprite* s = placeRoute(rt, kRouteNameSlot + i, kRouteName[i], game)) {
      s->setHoldLastFrame(true);
      s->setStill(true);
    }
  }
  ScreenFade(1);

  // shown = -2 differs from every choice, so choice 0 is drawn on the first pass.
  int choice = 0, shown = -2;  // choice 0 is shown at the first pass
  int lastX = rt->cursorX, lastY = rt->cursorY;
  auto locked = [&](int i) { return i == kLockedRoute && !open; };
  while (!rt->closing) {
    if (!PollInput() || !Present()) return false;
    rt->returnToTitle = false;
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      // A mouse move clears the choice unless it is over an unlocked choice; the highest index
      // wins where pictures overlap.
      choice = -1;
      for (int i = kRouteChoices - 1; i >= 0; --i) {
        DIBSprite* s = slotAt(rt, kRoutePlainSlot + i);
        if (!locked(i) && s != nullptr && s->hitTest(lastX, lastY)) {
          choice = i;
          break;
        }
      }
    }
    if (choice != shown) {
      // The chosen route swaps its plain picture for the selected one and shows its frame. Its
      // name restarts at frame 0 and animates, while unchosen names stay still.
      for (int i = 0; i < kRouteChoices; ++i) {
        const bool chosen = i == choice;
        setVisible(rt, kRoutePlainSlot + i, !chosen);
        setVisible(rt, kRouteSelectedSlot + i, chosen);
        if (i >= 2) continue;  // choice 2 has no frame or name picture
        setVisible(rt, kRouteFrameSlot + i, chosen);
        if (DIBSprite* name = slotAt(rt, kRouteNameSlot + i)) {
          name->setFrame(0);
          name->setStill(!chosen);
        }
      }
      shown = choice;
    }
    const uint32_t pressed = rt->pressedButtons;
    // Stores route 0, 1 or 2 for TitleMenu to read after the fade; Ok with no choice is ignored.
    if ((pressed & kButtonOk) && choice >= 0) {
      gs.flags[kFlagRoute] = static_cast<uint8_t>(choice);
      break;
    }
    if (pressed & kButtonLeft) {
      // Left and Right wrap and jump past a locked route 1. Before completion, Left from 2 gives 0
      // and Right from 0 gives 2. From -1, Left gives 2 and Right gives 0.
      choice = choice <= 0 ? kRouteChoices - 1 : choice - 1;
      if (locked(choice)) choice = 0;
    } else if (pressed & kButtonRight) {
      choice = choice < 0 || choice == kRouteChoices - 1 ? 0 : choice + 1;
      if (locked(choice)) choice = kRouteChoices - 1;
    }
  }
  ScreenFade(0);
  releaseSlots(rt, 0, kLastScreenSlot);
  return true;
}

}  // namespace kobre
