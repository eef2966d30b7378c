// The title menu on a generated game with the demo's title pictures: Save00.dat,
// game select, the title buttons and their key and mouse rules, route select
// and the after-story.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/TitleMenu.h"
#include "script/SaveFile.h"
#include "storage/SystemError.h"
#include "tests/script/SceneFixture.h"
#include "tools/writers/WavWriter.h"

namespace kobre::testing {
namespace {

// One press (or mouse move) given to the menu once the screen whose
// background is `screen` has been up long enough for its fade to end.
struct Action {
  // Compared for equality with slot(40).name(), so it is written in that form, with "cg\\" and the
  // extension as in kTitle0. An empty string waits for a frame with no background at all.
  std::string screen;  // the picture of slot 40
  // Set as both held and pressed for one poll only. A value of 0 makes an action that just waits
  // for its screen to settle.
  uint32_t buttons = 0;
  // Only x is tested, so an x of -1 leaves the mouse where it is, whatever y holds.
  int x = -1, y = -1;  // mouse moves here (before the buttons)
};

// The number of polls a screen must stay up before an action fires. It is also the number of idle
// polls, after the last action, before the window is closed.
constexpr int kSettlePolls = 40;

// Runs the real TitleMenu with scripted input: actions are fed in order once their screen has
// settled, and each composed frame can be inspected through onCompose.
class TitleMenuTest : public SceneFixture {
 protected:
  // The suffixes "1" and "2" give the two games' picture sets. The after-story, game-select and
  // music files are written once, outside that loop.
  TitleMenuTest() {
    for (const char* d : {"1", "2"}) {
      const std::string n = d;
      bmp("_MnBack" + n, 800, 600, 0x101830);
      for (const char* b : {"_MnFirst", "_MnCont", "_MnOmake", "_MnEnd"})
        psd(b + n, 160, 44, 0xFFE8C15A);
      bmp("_MnGameSel" + n, 216, 48, 0xE8C15A);
      psd("_MnAnime" + n, 44, 257, 0x80FFFFFF);
      psd("_Mn5AnivAnime" + n, 340, 54, 0x60000000);
      bmp("_MnPsBack" + n, 800, 600, 0x2A3A70);
      psd("_MnPsHLine" + n, 800, 4, 0xFFE8C15A);
      psd("_MnPsLeftAnm" + n, 73, 600, 0x40FFFFFF);
      psd("_MnPsRightAnm" + n, 73, 600, 0x40FFFFFF);
      psd("_MnPsRead" + n, 286, 40, 0x80FFFFFF);
      for (const char* c : {"_MnPsLeft", "_MnPsLeftSel", "_MnPsRight", "_MnPsRightSel"})
        bmp(c + n, 126, 126, 0x405080);
      // The main route's picture is transparent where the side choices lie.
      psdRect("_MnPsMain" + n, 286, 330);
      psdRect("_MnPsMainSel" + n, 286, 330);
      psd("_MnPsLeftWaku" + n, 150, 150, 0x80FFFFFF);
      psd("_MnPsRightWaku" + n, 150, 150, 0x80FFFFFF);
      psd("_MnPsLeftName" + n, 140, 40, 0xFFFFFFFF);
      psd("_MnPsRightName" + n, 140, 40, 0xFFFFFFFF);
    }
    // Only the second game's set gets the after-story pictures, which matches the tests where
    // button 5 shows on kTitle1.
    psd("_MnAfter2", 160, 44, 0xFF8FE0C8);
    psd("_MnAfterAnm2", 160, 40, 0x50FFFFFF);
    bmp("_MnGsBack", 800, 600, 0x101828);
    bmp("_MnGsMorvane", 800, 600, 0x1C2550);
    bmp("_MnGsQuellan", 800, 600, 0x4A1F3A);
    psd("_MnGsAnime", 200, 40, 0x60000000);
    // Each music file is one second of a 330 Hz stereo tone at 44100 Hz.
    // GameZeroBeforeCompletionPassesOverTheExtras expects ki_07 on game select and ki_01 on the
    // first game's title.
    for (const char* music : {"ki_01", "sd_01", "ki_07"}) {
      auto tone = writers::makeSineWave(44100, 44100, 2, 330);
      dir.write(std::string("wav/") + music + ".wav",
                writers::writeVorbisWave(tone, 44100, 2, 0.1f));
    }

    // Every poll of the frame loop now goes through scriptedPoll, which wraps the real poll.
    runtime->frame.pollInput = [this] { return scriptedPoll(); };
    // This is only the default. A test that sets its own onCompose records no buttons unless it
    // calls recordButtons itself.
    onCompose = [this] { recordButtons(); };
  }

  // A picture opaque only in its left 100 columns.
  void psdRect(const std::string& name, int w, int h) {
    writers::PsdDocument doc;
    doc.width = static_cast<uint32_t>(w);
    doc.height = static_cast<uint32_t>(h);
    // One layer covers the whole canvas, and the lambda gives each pixel's ARGB value. At w = 286,
    // columns 0-99 are opaque and the other 186 are fully transparent.
    doc.layers.push_back(
        writers::makePsdLayer(0, 0, w, h, [](int x, int) { return x < 100 ? 0xFFC0A0A0u : 0u; }));
    dir.write("cg/" + name + ".psd", writers::writePsd(doc));
  }

  // The poll of the main window, then the next action once its screen has
  // settled; an action's buttons are down for that one poll only.
  bool scriptedPoll() {
    // A false from the real poll ends the loop before any scripted input is applied.
    if (!poll()) return false;
    // Every poll counts here, idle ones too. menu() sets the budget to 20000; the poll that
    // reaches zero records a failure and asks for the window to close, but still finishes its own
    // work.
    if (--pollsLeft == 0) {  // a menu that never reacts: give up
      ADD_FAILURE() << "the menu did not react";
      runtime->closing = true;
    }
    // Restored on each poll from the last scripted position, so a mouse move stays in effect until
    // the next one.
    runtime->cursorX = mouseX;
    runtime->cursorY = mouseY;
    // Clearing the buttons on each poll is what limits a press to a single poll.
    runtime->heldButtons = runtime->pressedButtons = 0;
    if (actions.empty()) {
      // idle counts polls with nothing queued, and the window closes on the 41st such poll. With
      // closeWhenDone false it stays open, so the menu must end on its own.
      if (closeWhenDone && ++idle > kSettlePolls) runtime->closing = true;
      return true;
    }
    const Action& a = actions.front();
    // Any poll that shows another picture in slot 40 resets the count. An action therefore needs
    // 40 consecutive polls of its own screen.
    settled = slot(40).name() == a.screen ? settled + 1 : 0;
    if (settled < kSettlePolls) return true;
    // The move is applied before the buttons, so a press in the same action lands at the new
    // position.
    if (a.x >= 0) {
      mouseX = runtime->cursorX = a.x;
      mouseY = runtime->cursorY = a.y;
    }
    runtime->heldButtons = runtime->pressedButtons = a.buttons;
    actions.pop_front();
    // Setting 37 leaves three polls before the next action if the screen stays the same. If the
    // screen changes, the reset above makes the action wait the full 40.
    settled = kSettlePolls - 3;  // the next action on the same screen comes soon
    return true;
  }

  // The title buttons shown, as a string of button numbers, at each change.
  void recordButtons() {
    std::string shown;
    // Slots 60-65 stand for buttons 0-5. They count only while slot 40 shows a title picture; for
    // example, slots 60 and 63 visible over _MnBack1 give "03".
    for (int b = 0; b <= 5; ++b)
      if (slot(60 + b).isVisible() && slot(40).name().find("_MnBack") != std::string::npos)
        shown += static_cast<char>('0' + b);
    // Frames that are not the title screen leave the list alone.
    if (shown.empty()) return;
    // Only changes are kept, so a selection held over many frames gives a single entry.
    if (buttonsShown.empty() || buttonsShown.back() != shown) buttonsShown.push_back(shown);
  }

  // Builds a cleared state, lets fill set its values, and writes the raw bytes as Save00.dat.
  void writeSave00(const std::function<void(GameState&)>& fill) {
    auto gs = std::make_unique<GameState>();
    gs->clear();
    fill(*gs);
    // Computed after fill, so the stored checksum matches the filled state. The damaged case flips
    // a bit only after this.
    gs->updateChecksum();
    auto b = gs->bytes();
    dir.write("Save00.dat", std::vector<uint8_t>(b.begin(), b.end()));
  }

  // Resets the scripted input and gives the run 20000 polls. Tests read false as "closed from the
  // menu" and true as "a game was started".
  bool menu() {
    settled = idle = 0;
    // Each run starts at the origin, so one case's mouse position does not carry into the next.
    mouseX = mouseY = runtime->cursorX = runtime->cursorY = 0;
    pollsLeft = 20000;
    return lexer->TitleMenu();
  }

  static Action press(const char* screen, uint32_t buttons) { return {screen, buttons}; }
  static Action moveTo(const char* screen, int x, int y) { return {screen, 0, x, y}; }

  // Consumed from the front by scriptedPoll; while it is empty, polls count as idle.
  std::deque<Action> actions;
  // Set to false when the menu is expected to end by itself, by starting a game.
  bool closeWhenDone = true;
  int idle = 0;
  int pollsLeft = 0;
  int settled = 0;
  int mouseX = 0, mouseY = 0;
  // One string per change in the shown title buttons, filled by recordButtons.
  std::vector<std::string> buttonsShown;
};

// These are the names as slot 40 reports them: a backslash path and the .bmp extension the
// constructor wrote.
const char* const kGs = "cg\\_MnGsBack.bmp";
const char* const kTitle0 = "cg\\_MnBack1.bmp";
const char* const kTitle1 = "cg\\_MnBack2.bmp";
const char* const kRoute0 = "cg\\_MnPsBack1.bmp";

TEST_F(TitleMenuTest, Save00ReplacesTheStateOnlyWhenItIsThere) {
  struct Case {
    const char* name;
    int save00;  // 0: none, 1: good, 2: damaged
    int a;       // variable A while the menu runs
  };
  const Case cases[] = {{"no Save00.dat: the state stays", 0, 5},
                        {"a good one replaces it", 1, 9},
                        {"a damaged one zeroes it after the box", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a missing file only returns false, so each case starts with no Save00.dat.
    std::filesystem::remove(dir.path("Save00.dat"));
    if (c.save00 != 0) writeSave00([](GameState& gs) { gs.variable('A') = 9; });
    if (c.save00 == 2) {
      auto bytes = dir.read("Save00.dat");
      // Flips the lowest bit of byte 1000 after the checksum was written, so the file no longer
      // matches its checksum.
      bytes[1000] ^= 1;
      dir.write("Save00.dat", bytes);
    }
    // A=5 and F2000=1 are the values Save00 would replace; they survive only when no file exists.
    runtime->gameState.clear();
    runtime->gameState.variable('A') = 5;
    runtime->gameState.flags[2000] = 1;
    runtime->closing = false;
    // Without this, boxes from the previous case would count against this one.
    headless.host.clearBoxes();
    int seen = -1;
    // Keeps A as of the last composed frame, that is, as the menu saw it.
    onCompose = [&] { seen = runtime->gameState.variable('A'); };
    // A buttonless action on game select: it waits for the screen to settle, then the idle count
    // closes the window.
    actions = {press(kGs, 0)};
    closeWhenDone = true;
    idle = 0;
    EXPECT_FALSE(menu());  // closed from the menu
    EXPECT_EQ(seen, c.a);
    EXPECT_EQ(runtime->gameState.flags[2000], c.save00 == 0 ? 1 : 0);
    std::vector<std::string> boxes;
    for (const auto& b : headless.host.boxes()) boxes.push_back(b.spec.text);
    if (c.save00 == 2) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], formatSystemError("xMenu", title::kCodeLastingCorrupted,
                                            "セーブデータが壊れています", "Save00.dat"));
      EXPECT_EQ(headless.host.boxes()[0].spec.caption, "System Error");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(TitleMenuTest, GameZeroBeforeCompletionPassesOverTheExtras) {
  // Left then Ok picks game 0, whose title is kTitle0. Each mouse target is a corner plus 80, 22,
  // the middle of a 160x44 button picture.
  actions = {
      press(kGs, kButtonLeft),
      press(kGs, kButtonOk),
      press(kTitle0, kButtonDown),          // 0 -> 1
      press(kTitle0, kButtonDown),          // 1 -> 3, past the extras
      press(kTitle0, kButtonUp),            // 3 -> 1
      press(kTitle0, kButtonUp),            // 1 -> 0
      press(kTitle0, kButtonUp),            // 0 -> 4, wrapping
      press(kTitle0, kButtonDown),          // 4 -> 0
      moveTo(kTitle0, 98 + 80, 404 + 22),   // over the extras: nothing changes
      moveTo(kTitle0, 146 + 80, 348 + 22),  // over continue
      moveTo(kTitle0, 700, 100),            // off every button: continue stays
      press(kTitle0, kButtonDown),          // 1 -> 3
  };
  // Holds the last music name loaded while game select, and then the first title, was shown.
  std::string music[2];
  onCompose = [&] {
    recordButtons();
    if (slot(40).name() == kGs) music[0] = channels->bgmChannel().loadedName();
    if (slot(40).name() == kTitle0) music[1] = channels->bgmChannel().loadedName();
  };
  EXPECT_FALSE(menu());  // closed from the menu
  EXPECT_EQ(music[0], "wav\\ki_07.wav");
  EXPECT_EQ(music[1], "wav\\ki_01.wav");
  // F1000 ends as 0 after choosing game 0. The menu command test reads 1 after choosing the second
  // game.
  EXPECT_EQ(runtime->gameState.flags[1000], 0);
  // The list starts with "0", the button selected on arrival. The moves over the extras and off
  // every button add no entry.
  const std::vector<std::string> expected = {"0", "1", "3", "1", "0", "4", "0", "1", "3"};
  EXPECT_EQ(buttonsShown, expected);
}

// Right then Ok picks the second game. F2001 decides whether buttons 5 and 2 can be reached or are
// passed over.
TEST_F(TitleMenuTest, ButtonsOfTheSecondGameWrapPastTheLockedAfterStory) {
  struct Case {
    const char* name;
    bool completed;
    std::vector<uint32_t> keys;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"locked: Up from 0 lands on 4, Down from 4 on 0",
       false,
       {kButtonUp, kButtonDown, kButtonDown, kButtonDown},
       {"0", "4", "0", "1", "3"}},
      {"completed: 5 and 2 are buttons like the others",
       true,
       {kButtonUp, kButtonDown, kButtonUp, kButtonUp, kButtonUp, kButtonUp},
       {"0", "5", "0", "5", "4", "3", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, so F2001 is set only in the completed case.
    writeSave00([&](GameState& gs) { gs.flags[2001] = c.completed ? 1 : 0; });
    runtime->closing = false;
    // Cleared for each case because the fixture and its list persist through the loop.
    buttonsShown.clear();
    idle = 0;
    actions = {press(kGs, kButtonRight), press(kGs, kButtonOk)};
    for (uint32_t k : c.keys) actions.push_back(press(kTitle1, k));
    EXPECT_FALSE(menu());  // closed from the menu
    EXPECT_EQ(buttonsShown, c.shown);
  }
}

// With F2001 set, Up from button 0 lands on button 5, and Ok starts the after-story.
TEST_F(TitleMenuTest, TheAfterStoryStartsFromAZeroedRecord) {
  writeSave00([](GameState& gs) {
    gs.flags[2001] = 1;
    gs.flags[1300] = 1;
    gs.variable('Q') = 4;
    std::strcpy(gs.scriptName, "q_01");
  });
  std::vector<bool> titleItem;
  onCompose = [&] { titleItem.push_back(headless.host.menu("MnTitle").enabled); };
  actions = {press(kGs, kButtonRight), press(kGs, kButtonOk), press(kTitle1, kButtonUp),
             press(kTitle1, kButtonOk)};
  // The menu ends by starting the after-story, so the window must not be closed when the actions
  // run out.
  closeWhenDone = false;
  ASSERT_TRUE(menu());
  EXPECT_FALSE(runtime->closing);
  auto expected = std::make_unique<GameState>();
  expected->clear();
  expected->flags[1000] = 1;
  expected->flags[1001] = 2;
  // The whole record equals a cleared one with only F1000=1 and F1001=2. Q, the script name and
  // F1300 from Save00 are all gone.
  EXPECT_TRUE(std::memcmp(&runtime->gameState, expected.get(), kGameStateSize) == 0);
  ASSERT_FALSE(titleItem.empty());
  // The MnTitle item is disabled on the first composed frame and enabled again once the menu
  // returns.
  EXPECT_FALSE(titleItem.front());  // disabled while the menu runs
  EXPECT_TRUE(headless.host.menu("MnTitle").enabled);
  // No screen slot up to title::kLastScreenSlot is left loaded after the menu.
  for (int i = 0; i <= title::kLastScreenSlot; ++i) EXPECT_FALSE(slot(i).isLoaded()) << i;
}

TEST_F(TitleMenuTest, AfterARecollectionSceneReturningToTheTitleStaysOff) {
  const char* const kExtras = "cg\\_OmBack1.bmp";
  const char* const kScenes = "cg\\_KsBack11.bmp";
  bmp("_OmBack1", 800, 600, 0x101830);
  bmp("_KsBack11", 800, 600, 0x303040);
  bmp("ev_a", 800, 600, 0xC08040);
  // extras.txt lists one scene for game 0 under the number 1132 with script t_one, and Save00 sets
  // F1132 to match.
  dir.write("scr/extras.txt", "game 0\nscene 0 1132 t_one\n");
  writeScript("t_one", "bg1 ev_a\nwait 2\nkaisou_end\n");
  writeSave00([](GameState& gs) {
    gs.flags[2000] = 1;
    gs.flags[1132] = 1;
  });
  bool sceneRan = false, inExtras = false;
  std::vector<bool> titleItemAfter;
  onCompose = [&] {
    const std::string back = slot(40).name();
    if (back == kScenes) inExtras = true;
    // The running scene is recognised by an empty background in slot 40 and ev_a in slot 0.
    if (back.empty() && slot(0).name() == "cg\\ev_a.bmp") sceneRan = true;
    // Only title frames seen after the extras were entered are sampled, and each of them must show
    // MnTitle disabled.
    if (inExtras && back == kTitle0)
      titleItemAfter.push_back(headless.host.menu("MnTitle").enabled);
  };
  // With F2000 set, Down twice goes 0 to 1 to 2, the extras. press("", 0) waits for the scene's
  // frames with no background before the next move.
  actions = {press(kGs, kButtonLeft),
             press(kGs, kButtonOk),
             press(kTitle0, kButtonDown),
             press(kTitle0, kButtonDown),
             press(kTitle0, kButtonOk),  // the extras
             press(kExtras, kButtonDown),
             press(kExtras, kButtonOk),  // the recollection
             moveTo(kScenes, 52 + 60, 86 + 45),
             press(kScenes, kButtonOk),  // the scene
             press("", 0),
             moveTo(kScenes, 700, 570),
             press(kScenes, kButtonOk),  // back to the title screen
             press(kTitle0, 0)};
  // The result is not checked; the window closes through the idle count after the last action.
  menu();  // closed at the end
  // An empty queue shows that every action found its screen.
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(sceneRan);
  ASSERT_FALSE(titleItemAfter.empty());
  EXPECT_EQ(std::count(titleItemAfter.begin(), titleItemAfter.end(), true), 0);
  EXPECT_TRUE(headless.host.menu("MnTitle").enabled);  // the menu has ended
}

TEST_F(TitleMenuTest, RouteSelect) {
  struct Case {
    const char* name;
    bool completed;
    std::vector<Action> route;  // on the route select screen
    int route_;                 // F1001 afterwards; -1: back at the title screen
  };
  const std::vector<Case> cases = {
      {"Ok at once takes route 0", false, {press(kRoute0, kButtonOk)}, 0},
      {"Right from 0 passes over the locked route",
       false,
       {press(kRoute0, kButtonRight), press(kRoute0, kButtonOk)},
       -1},
      {"Left from 2 passes over it too",
       false,
       {press(kRoute0, kButtonLeft), press(kRoute0, kButtonLeft), press(kRoute0, kButtonOk)},
       0},
      {"the mouse over the locked route picks nothing",
       false,
       {moveTo(kRoute0, 473 + 60, 162 + 60), press(kRoute0, kButtonOk),
        press(kRoute0, kButtonRight), press(kRoute0, kButtonOk)},
       0},
      {"once completed, Right leads to route 1",
       true,
       {press(kRoute0, kButtonRight), press(kRoute0, kButtonOk)},
       1},
      {"the mouse picks route 1",
       true,
       {moveTo(kRoute0, 473 + 60, 162 + 60), press(kRoute0, kButtonOk)},
       1},
      {"route 2 returns to the title screen",
       true,
       {press(kRoute0, kButtonLeft), press(kRoute0, kButtonOk)},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSave00([&](GameState& gs) {
      gs.flags[2000] = c.completed ? 1 : 0;
      gs.variable('A') = 7;
    });
    runtime->closing = false;
    idle = 0;
    // Left then Ok picks game 0. Ok on the title at button 0 opens the route select.
    actions = {press(kGs, kButtonLeft), press(kGs, kButtonOk), press(kTitle0, kButtonOk)};
    actions.insert(actions.end(), c.route.begin(), c.route.end());
    bool backAtTitle = false;
    int choiceShown = -1;
    // choiceShown keeps the highest selected-choice slot (63-65) seen visible on a route-select
    // frame. backAtTitle needs a title frame that comes after one of those.
    onCompose = [&] {
      if (slot(40).name() == kRoute0)
        for (int i = 0; i < 3; ++i)
          if (slot(63 + i).isVisible()) choiceShown = i;
      if (choiceShown >= 0 && slot(40).name() == kTitle0) backAtTitle = true;
    };
    // Only a return to the title needs the idle close; a started route ends the menu by itself.
    closeWhenDone = c.route_ == -1;
    const bool started = menu();  // else closed from the title screen
    EXPECT_EQ(backAtTitle, c.route_ == -1);
    if (c.route_ >= 0) {
      EXPECT_TRUE(started);
      EXPECT_FALSE(runtime->closing);
      EXPECT_EQ(runtime->gameState.flags[1001], c.route_);
      EXPECT_EQ(runtime->gameState.flags[1000], 0);
      // Save00 set A to 7, and starting a new game clears it.
      EXPECT_EQ(runtime->gameState.variable('A'), 0);  // a new game starts from zero
      EXPECT_EQ(runtime->gameState.flags[2000], 0);
    }
  }
}

TEST_F(TitleMenuTest, TheRouteSelectShowsTheChosenRoute) {
  writeSave00([](GameState& gs) { gs.flags[2000] = 1; });
  std::vector<std::string> seen;
  onCompose = [&] {
    // Frames of other screens are ignored.
    if (slot(40).name() != kRoute0) return;
    std::string s;
    // One character per slot from 60 to 70, then one each for whether slots 69 and 70 are
    // animating.
    for (int i = 60; i <= 70; ++i) s += slot(i).isVisible() ? '1' : '0';
    s += slot(69).isAnimating() ? 'a' : '-';
    s += slot(70).isAnimating() ? 'a' : '-';
    if (seen.empty() || seen.back() != s) seen.push_back(s);
  };
  actions = {press(kGs, kButtonLeft), press(kGs, kButtonOk), press(kTitle0, kButtonOk),
             press(kRoute0, kButtonRight), press(kRoute0, kButtonOk)};
  closeWhenDone = false;
  ASSERT_TRUE(menu());
  // Slots 60-70: plain 0-2, selected 0-2, frames 0-1, (68), names 0-1.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "11100000011--");  // as built: nothing selected yet
  // Read slot by slot: plain choice 0 (60) is hidden, while selected choice 0 (63), frame 0 (66)
  // and both names are shown, and name 0 is animating.
  EXPECT_EQ(seen[1], "01110010011a-");  // choice 0
  EXPECT_EQ(seen[2], "10101001011-a");  // choice 1
  EXPECT_EQ(slot(45).name(), "");       // released on the way out
}

TEST_F(TitleMenuTest, TheMenuCommandGoesOnIntoTheNewGame) {
  actions = {press(kGs, kButtonRight), press(kGs, kButtonOk), press(kTitle1, kButtonOk),
             press("cg\\_MnPsBack2.bmp", kButtonOk)};
  closeWhenDone = false;
  // The lines after "menu" run only if the script carries on. B gets the chosen game (1, the
  // second), C the route (0, from Ok at once), and D=1 shows the script went on.
  runScript("menu\nB=F1000\nC=F1001\nD=1\n");
  EXPECT_EQ(var('B'), 1);
  EXPECT_EQ(var('C'), 0);
  EXPECT_EQ(var('D'), 1);
  // The streamed message is evaluated only when the check fails, that is, when errors() has an
  // entry.
  EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
}  // namespace kobre::testing
