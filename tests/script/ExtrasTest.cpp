// The extras on a generated game: the gallery's pages and full view, the
// recollection's pages, scenes and the special scene of game 0, the music
// room's tracks, and the extras data file's faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/Extras.h"
#include "script/SaveFile.h"
#include "tests/script/SceneFixture.h"
#include "tools/writers/WavWriter.h"

namespace kobre::testing {
namespace {

// One press (or mouse move) once the screen whose background (slot 40) is
// `screen` has been up long enough for its fade to end; "" is a scene of the
// recollection (slot 40 empty).
struct Action {
  std::string screen;
  uint32_t buttons = 0;
  // A negative x leaves the cursor where the previous action put it, since scriptedPoll moves the
  // cursor only when x >= 0.
  int x = -1, y = -1;
  // Counted as consecutive polls: any poll with a different background in slot 40 resets the count
  // to zero, so a press never lands during a screen change.
  int wait = 40;  // polls the screen must have been up
};

// The default wait for a press, and also how many idle polls run once the queue is empty before
// the screen is told to close.
constexpr int kSettlePolls = 40;
constexpr int kScenePolls = 400;  // long enough for a scene's fades and typing

// Builds the pictures and tracks the extras screens load for both games, and feeds their input
// from a queue of scripted actions instead of a real device.
class ExtrasTest : public SceneFixture {
 protected:
  ExtrasTest() {
    systemPictures();
    psd("_MsgWaku", 710, 150, 0x80000000);
    // Suffix "1" belongs to game 0 and "2" to game 1, so for example _KsBack12 is the first
    // recollection page of game 1.
    for (const char* d : {"1", "2"}) {
      const std::string n = d;
      bmp("_OmBack" + n, 800, 600, 0x101830);
      layered("_Mn5AnivAnime" + n, 340, 54, 2);
      layered("_OmAnime" + n, 297, 257, 2);
      for (const char* b : {"_OmCg", "_OmKaisou", "_OmMusic", "_OmRet"})
        layered(b + n, 116, 44, 16);
      for (const char* b : {"_CgPage", "_CgPageSel"}) layered(b + n, 130, 44, 5);
      for (const char* b : {"_CgKaisou", "_CgMusic", "_CgMenu", "_KsMusic", "_KsCg", "_KsMenu",
                            "_MuCg", "_MuKaisou", "_MuStop", "_MuMenu"})
        layered(b + n, 160, 40, 2);
      for (const char* b : {"_KsPage1", "_KsPage2", "_KsName1", "_KsName2"})
        layered(b + n, 140, 30, 1);
      for (const char* b : {"_MuName", "_MuSel", "_MuPlay"}) layered(b + n, 420, 60, 11);
      bmp("_MuBack" + n, 800, 600, 0x202020);
      // Five gallery pages and three recollection pages per game, matching the page backgrounds
      // the tests wait for.
      for (int p = 1; p <= 5; ++p) layered("_Cg" + std::to_string(p) + n, 760, 520, 2);
      for (int p = 1; p <= 3; ++p) {
        layered("_Ks" + std::to_string(p) + n, 760, 520, 2);
        bmp("_KsBack" + std::to_string(p) + n, 800, 600, 0x303040);
      }
    }
    // Only these gallery backgrounds exist; the gallery tests wait on _CgBack11 (first page of
    // game 0) and _CgBack31 (its third page).
    for (const char* b : {"_CgBack11", "_CgBack31", "_CgBack12", "_CgBack52"})
      bmp(b, 800, 600, 0x405060);
    // The picture that scenes show with bg1 and that the def_cg table maps to flag 1202.
    bmp("ev_a", 800, 600, 0xC08040);
    // ki_01 is the music expected after a scene or on leaving the music room, ki_03 the one a
    // scene and the third track play, and sd_01 the one after a scene of game 1.
    for (const char* m : {"ki_01", "ki_03", "sd_01"}) {
      auto tone = writers::makeSineWave(44100, 8820, 2, 330);
      dir.write(std::string("wav/") + m + ".wav", writers::writeVorbisWave(tone, 44100, 2, 0.1f));
    }
    // Each frame's input now comes from scriptedPoll, which replays the actions queue.
    runtime->frame.pollInput = [this] { return scriptedPoll(); };
    GameState& gs = runtime->gameState;
    // The window, 710 by 150 at (20, 440), ends at 730 and 590, inside the 800 by 600 backgrounds.
    gs.windowX = 20;
    gs.windowY = 440;
    gs.windowWidth = 710;
    gs.windowHeight = 150;
    gs.textX = 25;
    gs.textY = 20;
    gs.textColumns = 29;
    gs.textRows = 4;
    // Names the frame picture written as _MsgWaku above, whose size matches windowWidth and
    // windowHeight.
    std::strcpy(gs.windowPicture, "_MsgWaku");
  }

  // A PSD whose layers (frames) are each opaque in their own shade.
  void layered(const std::string& name, int w, int h, int frames) {
    writers::PsdDocument doc;
    doc.width = static_cast<uint32_t>(w);
    doc.height = static_cast<uint32_t>(h);
    for (int f = 0; f < frames; ++f) {
      // Each frame is one shade brighter than the last, e.g. frame 0 is 0xFF102030 and frame 1
      // 0xFF182838, so frames can be told apart; the alpha byte 0xFF keeps them opaque.
      const uint32_t argb = 0xFF102030u + static_cast<uint32_t>(f) * 0x080808u;
      doc.layers.push_back(writers::makePsdLayer(0, 0, w, h, [&](int, int) { return argb; }));
    }
    dir.write("cg/" + name + ".psd", writers::writePsd(doc));
  }

  bool scriptedPoll() {
    // A false from the base poll passes straight through, and nothing is scripted on that pass.
    if (!poll()) return false;
    // Watchdog: run sets 30000 polls, and reaching zero fails the test and closes the runtime, so
    // a screen that never reacts cannot hang the run.
    if (--pollsLeft == 0) {
      ADD_FAILURE() << "the screen did not react";
      runtime->closing = true;
    }
    // The cursor is restored on every poll to the last point an action moved it to.
    runtime->cursorX = mouseX;
    runtime->cursorY = mouseY;
    // Buttons are cleared on every poll, so a scripted press lasts exactly one poll.
    runtime->heldButtons = runtime->pressedButtons = 0;
    if (actions.empty()) {
      // With the queue empty, kSettlePolls + 1 quiet polls pass before closing, letting the screen
      // finish what the last action started.
      if (++idle > kSettlePolls) runtime->closing = true;
      return true;
    }
    const Action& a = actions.front();
    settled = slot(40).name() == a.screen ? settled + 1 : 0;
    if (settled < a.wait) return true;
    // Only moves set a position; presses made with press() keep x at -1.
    if (a.x >= 0) {
      mouseX = runtime->cursorX = a.x;
      mouseY = runtime->cursorY = a.y;
    }
    runtime->heldButtons = runtime->pressedButtons = a.buttons;
    actions.pop_front();
    // Reset so that the next action, even on the same screen, waits its own full count.
    settled = 0;
    // The hook runs before the screen handles this action, so it sees the state the earlier
    // actions left; left counts the actions still queued.
    if (onAction) onAction(actions.size());
    return true;
  }

  // run reads this file through readExtrasData, so it must be written before run is called.
  void writeData(const std::string& text) { dir.write("scr/extras.txt", text); }

  void writeSave00(const GameState& gs) {
    // The checksum is set on a copy, leaving the state passed in untouched.
    auto copy = std::make_unique<GameState>(gs);
    copy->updateChecksum();
    auto b = copy->bytes();
    dir.write("Save00.dat", std::vector<uint8_t>(b.begin(), b.end()));
  }

  // Runs one screen with the actions given; the data file is read as the
  // extras menu reads it.
  int run(int (Lexer::*screen)()) {
    // The data is read again on every run, so each test sees what it wrote last.
    runtime->extrasData =
        std::make_shared<const extras::ExtrasData>(extras::readExtrasData(*lexer));
    settled = idle = 0;
    // Counters, watchdog and cursor are reset so one run's leftovers cannot trigger the next run's
    // actions.
    pollsLeft = 30000;
    mouseX = mouseY = runtime->cursorX = runtime->cursorY = 0;
    // Calls the given screen method on the lexer and returns its result, which the tests compare
    // with extras::kLeave.
    return ((*lexer).*screen)();
  }

  // Thumbnail slots shown, as entry numbers.
  std::vector<int> thumbsShown(int firstSlot) {
    // Indices are relative to firstSlot across 20 slots; a thumbnail counts only if it is both
    // loaded and visible.
    std::vector<int> shown;
    for (int i = 0; i < 20; ++i)
      if (slot(firstSlot + i).isLoaded() && slot(firstSlot + i).isVisible()) shown.push_back(i);
    return shown;
  }

  static Action press(const char* screen, uint32_t buttons, int wait = kSettlePolls) {
    // x and y of -1 keep the cursor where it is.
    return {screen, buttons, -1, -1, wait};
  }
  // Uses the in-class default wait of 40 polls, the same as kSettlePolls.
  static Action moveTo(const char* screen, int x, int y) { return {screen, 0, x, y}; }
  // Mouse onto a point, then Ok there.
  void click(const char* screen, int x, int y) {
    actions.push_back(moveTo(screen, x, y));
    actions.push_back(press(screen, kButtonOk));
  }
  // Offsets from the position thumbX and thumbY give, to a point inside thumbnail i.
  static int thumbCentreX(int i) { return extras::thumbX(i) + 60; }
  static int thumbCentreY(int i) { return extras::thumbY(i) + 45; }

  // Consumed front first, one action per settled poll.
  std::deque<Action> actions;
  std::function<void(size_t left)> onAction;
  int idle = 0;
  int pollsLeft = 0;
  int settled = 0;
  int mouseX = 0, mouseY = 0;
};

// Background names as slot 40 reports them, with a backslash path; these are what each Action's
// screen is matched against.
const char* const kGallery0 = "cg\\_CgBack11.bmp";
const char* const kGallery0Last = "cg\\_CgBack31.bmp";
const char* const kScenes1 = "cg\\_KsBack11.bmp";
const char* const kScenes2 = "cg\\_KsBack21.bmp";
const char* const kScenes3 = "cg\\_KsBack31.bmp";
const char* const kMusic0 = "cg\\_MuBack1.bmp";

TEST_F(ExtrasTest, TheLastGalleryPageOfGameZeroShowsAtMostThirteen) {
  // 80 gallery flags set, enough to fill the third page, where only entries 0 to 12 may appear.
  for (int f = 1201; f <= 1280; ++f) runtime->gameState.flags[f] = 1;
  std::vector<int> lastPage;
  // Records the third page once, on the first action taken while it is up; later actions do not
  // overwrite it.
  onAction = [&](size_t) {
    if (lastPage.empty() && slot(40).name() == kGallery0Last)
      lastPage = thumbsShown(extras::kGalleryThumb);
  };
  // The gallery opens on its third page (zero-based index 2).
  runtime->galleryPage[0] = 2;
  // A press with no buttons only waits for the page to settle; then the tab at (395, 31) leads to
  // page 0.
  actions = {press(kGallery0Last, 0), moveTo(kGallery0Last, 390 + 5, 26 + 5),
             press(kGallery0Last, kButtonOk)};
  click(kGallery0, 700, 570);  // the menu button
  EXPECT_EQ(run(&Lexer::PictureGallery), extras::kLeave);
  ASSERT_EQ(lastPage.size(), 13u);  // pictures 40 to 52
  EXPECT_EQ(lastPage.back(), 12);
  EXPECT_EQ(runtime->galleryPage[0], 0);  // the tab clicked is remembered
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExtrasTest, AFullViewShowsTheDefCgPictureOfTheFlagOrNothing) {
  struct Case {
    const char* name;
    bool inTable;
  };
  for (const Case c : {Case{"a def_cg entry: the picture", true},
                       Case{"no entry: faded out and in, nothing shown", false}}) {
    SCOPED_TRACE(c.name);
    runtime->cgTable.clear();
    // Only the first case maps flag 1202, whose thumbnail is entry 1, to a picture; ev_other keeps
    // the table from being empty in both cases.
    if (c.inTable) runtime->cgTable.add("ev_a", "1202");
    runtime->cgTable.add("ev_other", "1203");
    runtime->gameState.flags[1202] = 1;
    // Reset because the previous case ended by closing the runtime.
    runtime->closing = false;
    runtime->galleryPage[0] = 0;
    std::string fullView;
    int thumbsDuringView = -1;
    // Catches the first picture loaded into slot 1 and how many thumbnails were still visible at
    // that moment.
    onCompose = [&] {
      if (slot(1).isLoaded() && fullView.empty()) {
        fullView = slot(1).name();
        thumbsDuringView = static_cast<int>(thumbsShown(extras::kGalleryThumb).size());
      }
    };
    actions.clear();
    click(kGallery0, thumbCentreX(1), thumbCentreY(1));
    // Only a shown picture waits for Cancel; with no entry the screen returns to the page without
    // any input.
    if (c.inTable) actions.push_back(press(kGallery0, kButtonCancel, kScenePolls));  // full view
    click(kGallery0, 700, 570);
    std::vector<int> afterwards;
    onAction = [&](size_t left) {
      if (left == 0) afterwards = thumbsShown(extras::kGalleryThumb);
    };
    EXPECT_EQ(run(&Lexer::PictureGallery), extras::kLeave);
    EXPECT_EQ(fullView, c.inTable ? "cg\\ev_a.bmp" : "");
    if (c.inTable) {
      EXPECT_EQ(thumbsDuringView, 0);
    }
    // Only flag 1202 is set, so entry 1 is the only thumbnail.
    EXPECT_EQ(afterwards, std::vector<int>{1});  // the page is back
    EXPECT_FALSE(slot(1).isLoaded());
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExtrasTest, EveryTabOnTheThirdRecollectionPageLeadsToTheFirst) {
  std::vector<std::string> backgrounds;
  // Each click is a move and a press, both recorded before the screen reacts, so every page
  // appears twice among the twelve entries.
  onAction = [&](size_t) { backgrounds.push_back(slot(40).name()); };
  actions.clear();
  click(kScenes1, 414 + 5, 12 + 5);  // tab 1: page 1
  click(kScenes2, 448 + 5, 30 + 5);  // third tab: page 2
  click(kScenes3, 390 + 5, 26 + 5);  // first tab: page 0
  click(kScenes1, 448 + 5, 30 + 5);  // page 2 again
  click(kScenes3, 414 + 5, 12 + 5);  // the second tab: page 0 too
  click(kScenes1, 700, 570);
  EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
  const std::vector<std::string> expected = {kScenes1, kScenes1, kScenes2, kScenes2,
                                             kScenes3, kScenes3, kScenes1, kScenes1,
                                             kScenes3, kScenes3, kScenes1, kScenes1};
  EXPECT_EQ(backgrounds, expected);
}

TEST_F(ExtrasTest, TheSpecialSceneOpensOnlyWithAllTwentyFourStoryScenes) {
  std::string data = "game 0\n";
  // Twenty scenes on page 0 with flags 1132 to 1151, four on page 1 with 1152 to 1155, and the
  // special scene 1173 also on page 1.
  for (int i = 0; i < 20; ++i) data += "scene 0 " + std::to_string(1132 + i) + " s\n";
  for (int i = 20; i < 24; ++i) data += "scene 1 " + std::to_string(1132 + i) + " s\n";
  data += "scene 1 1173 t_sp__\n";
  writeData(data);
  // 1140 leaves one story scene unseen; 0 is outside 1132 to 1155, so all 24 are set.
  for (int missing : {1140, 0}) {
    SCOPED_TRACE(missing);
    // Cleared so flag 1173 set in one pass cannot carry into the next.
    runtime->gameState.clear();
    for (int f = 1132; f <= 1155; ++f) runtime->gameState.flags[f] = f == missing ? 0 : 1;
    runtime->closing = false;
    std::vector<int> page1;
    onAction = [&](size_t left) {
      // left == 1 is the move of the second click, taken while page 1 is up.
      if (left == 1) page1 = thumbsShown(extras::kSceneThumb);
    };
    actions.clear();
    click(kScenes1, 414 + 5, 12 + 5);
    click(kScenes2, 700, 570);
    EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
    // The special scene's flag is set only when every story scene is seen, and its thumbnail then
    // makes a fifth entry.
    EXPECT_EQ(runtime->gameState.flags[1173], missing == 0 ? 1 : 0);
    EXPECT_EQ(page1,
              missing == 0 ? (std::vector<int>{0, 1, 2, 3, 4}) : (std::vector<int>{0, 1, 2, 3}));
  }
}

TEST_F(ExtrasTest, CancelEndsAScene_AndThePageComesBack) {
  writeData("game 0\nscene 0 1132 t_wait\n");
  writeScript("t_wait", "bg1 ev_a\n待っている。\n続き。\nkaisou_end\n");
  runtime->gameState.flags[1132] = 1;
  std::vector<bool> exitItem;
  std::string sceneLayer;
  onCompose = [&] {
    // Slot 40 is empty only while a scene plays, so this records the scene's own background.
    if (slot(40).name().empty() && slot(0).isLoaded()) sceneLayer = slot(0).name();
    exitItem.push_back(headless.host.menu("MnKaisouExit").visible);
  };
  std::vector<int> afterwards;
  std::string musicAfter;
  onAction = [&](size_t left) {
    if (left == 0) {
      afterwards = thumbsShown(extras::kSceneThumb);
      // Taken at the last action, after the page has returned from the scene.
      musicAfter = channels->bgmChannel().loadedName();
    }
  };
  actions.clear();
  click(kScenes1, thumbCentreX(0), thumbCentreY(0));
  actions.push_back(press("", kButtonCancel, kScenePolls));  // the first message waits
  click(kScenes1, 700, 570);
  EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
  EXPECT_EQ(sceneLayer, "cg\\ev_a.bmp");
  EXPECT_EQ(afterwards, std::vector<int>{0});
  EXPECT_EQ(musicAfter, "wav\\ki_01.wav");
  EXPECT_FALSE(slot(0).isLoaded());
  EXPECT_TRUE(headless.host.menu("MnTitle").enabled);
  EXPECT_FALSE(headless.host.menu("MnKaisouExit").visible);
  ASSERT_FALSE(exitItem.empty());
  // The exit item must have been visible at some point during the scene, even though it is hidden
  // afterwards.
  EXPECT_TRUE(std::find(exitItem.begin(), exitItem.end(), true) != exitItem.end());
  EXPECT_TRUE(errors().empty());  // Cancel came before the end of the script
}

TEST_F(ExtrasTest, CancelInTheBacklogOfASceneClosesOnlyTheBacklog) {
  psd("_Log1", 710, 150, 0xFF102030);
  // Each backlog icon is written in three states so the backlog screen can load them all.
  for (const char* icon : {"Vo", "LogUp", "LogDown"}) {
    const std::string i = icon;
    psd("_i" + i + "Anm1", 40, 30, 0xFF00FF00);
    psd("_i" + i + "1", 40, 30, 0xFF0000FF);
    psd("_i" + i + "Sel1", 40, 30, 0xFFFF0000);
  }
  writeData("game 0\nscene 0 1132 t_log\n");
  // ev_a comes only after the second message, so seeing it proves the scene went on past the
  // backlog.
  writeScript("t_log", "一つ目。\n二つ目。\nbg1 ev_a\n三つ目。\nkaisou_end\n");
  runtime->gameState.flags[1132] = 1;
  bool backlogShown = false;
  std::string sceneLayer;
  onCompose = [&] {
    if (!slot(40).name().empty()) return;
    // Slot 22 loaded during the scene is taken as the backlog being up.
    if (slot(22).isLoaded()) backlogShown = true;
    if (slot(0).isLoaded()) sceneLayer = slot(0).name();
  };
  actions.clear();
  click(kScenes1, thumbCentreX(0), thumbCentreY(0));
  actions.push_back(press("", kButtonOk, kScenePolls));       // the first message
  actions.push_back(press("", kButtonWheelUp, kScenePolls));  // the backlog opens
  actions.push_back(press("", kButtonCancel));                // and closes
  actions.push_back(press("", kButtonOk));                    // the second message
  actions.push_back(press("", kButtonOk, kScenePolls));       // the third
  click(kScenes1, 700, 570);
  EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
  EXPECT_TRUE(backlogShown);
  EXPECT_EQ(sceneLayer, "cg\\ev_a.bmp");  // the scene went on after the backlog
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExtrasTest, NothingASceneChangesOutlivesIt) {
  writeData("game 0\nscene 0 1132 t_change\n");
  // The script changes a variable, two flags, the music and the background; none of these may
  // remain afterwards.
  writeScript("t_change", "A=77\nF600=1\nF1600=1\nbgm1 ki_03\nbg1 ev_a\nそれから。\nkaisou_end\n");
  for (bool withSave00 : {false, true}) {
    SCOPED_TRACE(withSave00 ? "Save00.dat comes back" : "no Save00.dat");
    // Removed so the first pass runs with no Save00.dat.
    std::filesystem::remove(dir.path("Save00.dat"));
    GameState& gs = runtime->gameState;
    gs.flags[1132] = 1;
    gs.variable('B') = 3;
    std::strcpy(gs.scriptName, "m_01");
    gs.backlogIndex = 7;
    std::strcpy(gs.backlog[6].text, "before");
    // Differs from the live state only in C = 12 and flag 1700, so restoring it can be told apart
    // from the snapshot.
    auto lasting = std::make_unique<GameState>(gs);
    lasting->variable('C') = 12;
    lasting->flags[1700] = 1;
    lasting->updateChecksum();
    if (withSave00) writeSave00(*lasting);
    auto before = std::make_unique<GameState>(gs);
    runtime->closing = false;
    std::string sceneMusic;
    onCompose = [&] {
      if (slot(40).name().empty() && slot(0).isLoaded())
        sceneMusic = channels->bgmChannel().loadedName();
    };
    actions.clear();
    click(kScenes1, thumbCentreX(0), thumbCentreY(0));
    actions.push_back(press("", kButtonOk, kScenePolls));  // the scene's message
    click(kScenes1, 700, 570);
    EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
    EXPECT_EQ(sceneMusic, "wav\\ki_03.wav");  // the scene ran
    const GameState& expected = withSave00 ? *lasting : *before;
    // Compares all kGameStateSize bytes, including backlog and script name: Save00.dat's state
    // when it exists, otherwise the state from before the scene.
    EXPECT_EQ(std::memcmp(&gs, &expected, kGameStateSize), 0);
    EXPECT_EQ(gs.variable('A'), 0);
    EXPECT_EQ(gs.flags[1600], 0);
  }
}

TEST_F(ExtrasTest, AfterASceneOfTheSecondGameTheRecollectionStaysWithIt) {
  writeData("game 1\nscene 0 1301 s_one\n");
  writeScript("s_one", "F700=1\nkaisou_end\n");
  GameState& gs = runtime->gameState;
  gs.flags[1301] = 1;
  auto lasting = std::make_unique<GameState>(gs);  // written while game 0 was chosen
  lasting->flags[1800] = 1;
  writeSave00(*lasting);
  // Set only in the live state, after the copy for Save00.dat was taken; the test expects it kept
  // alongside Save00's flag 1800.
  gs.flags[1000] = 1;
  std::vector<std::string> backgrounds;
  onAction = [&](size_t) { backgrounds.push_back(slot(40).name()); };
  actions.clear();
  click("cg\\_KsBack12.bmp", thumbCentreX(0), thumbCentreY(0));
  click("cg\\_KsBack12.bmp", 700, 570);
  EXPECT_EQ(run(&Lexer::Recollection), extras::kLeave);
  // Two clicks of two actions each, all on game 1's page, including the actions taken after the
  // scene.
  EXPECT_EQ(backgrounds.size(), 4u);  // the page of game 1 came back
  EXPECT_EQ(gs.flags[1000], 1);
  EXPECT_EQ(gs.flags[1800], 1);  // Save00.dat came back
  EXPECT_EQ(gs.flags[700], 0);
  EXPECT_EQ(channels->bgmChannel().loadedName(), "wav\\sd_01.wav");
}

TEST_F(ExtrasTest, TheEleventhTrackOfGameZeroDoesNothing_AndLeavingBringsTheTitleMusic) {
  // Top-left corners of the eleven track buttons, alternating between two rows.
  const int trackX[11] = {200, 237, 274, 310, 347, 383, 420, 456, 493, 530, 567};
  const int trackY[11] = {389, 410, 389, 410, 389, 410, 389, 410, 389, 410, 389};
  bool highlighted10 = false, playing10 = false;
  std::string during;
  onAction = [&](size_t left) {
    // left == 4 is the Ok on the eleventh track, taken after the screen has handled the move onto
    // it.
    if (left == 4) highlighted10 = slot(44).isVisible() || slot(45).isVisible();
    if (left == 3) playing10 = channels->bgmChannel().isPlaying();  // after its Ok
    // left == 1 is the move to the menu button, after the third track's Ok.
    if (left == 1) during = std::string(channels->bgmChannel().loadedName());
  };
  actions.clear();
  actions.push_back(moveTo(kMusic0, trackX[10] + 5, trackY[10] + 5));
  actions.push_back(press(kMusic0, kButtonOk));
  click(kMusic0, trackX[2] + 5, trackY[2] + 5);  // the third track plays
  actions.push_back(moveTo(kMusic0, 700, 570));
  actions.push_back(press(kMusic0, kButtonOk));  // the menu button
  EXPECT_EQ(run(&Lexer::MusicRoom), extras::kLeave);
  EXPECT_FALSE(highlighted10);
  EXPECT_FALSE(playing10);
  EXPECT_EQ(during, "wav\\ki_03.wav");
  EXPECT_EQ(channels->bgmChannel().loadedName(), "wav\\ki_01.wav");
  EXPECT_TRUE(channels->bgmChannel().isPlaying());
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExtrasTest, AClickedTrackShowsAsPlayingAtOnce_AlsoAfterStop) {
  // What the screen shows and plays once each click has been taken.
  struct Seen {
    int stopFrame;
    bool mark;
    int markFrame;
    bool playing;
  };
  std::vector<Seen> seen;
  onAction = [&](size_t) {
    // Stop button frame (slot 41), playing mark visibility and frame (slot 46), and whether music
    // plays, recorded before each action is handled.
    seen.push_back({slot(41).frame(), slot(46).isVisible(), slot(46).frame(),
                    channels->bgmChannel().isPlaying()});
  };
  actions.clear();
  click(kMusic0, 274 + 5, 389 + 5);  // the third track
  click(kMusic0, 400, 30);           // stop
  click(kMusic0, 274 + 5, 389 + 5);  // the third track again
  click(kMusic0, 700, 570);          // the menu button
  EXPECT_EQ(run(&Lexer::MusicRoom), extras::kLeave);
  // Four clicks, a move and a press each.
  ASSERT_EQ(seen.size(), 8u);
  struct Expected {
    const char* after;
    size_t at;  // the action taken next
    Seen want;
  };
  // Indices 1, 2, 4 and 6 are the actions taken right after entering and after each of the first
  // three clicks took effect.
  const Expected expected[] = {{"entering", 1, {0, false, 0, false}},
                               {"the first click on the track", 2, {1, true, 2, true}},
                               {"stop", 4, {0, false, 0, false}},
                               {"the track again after stop", 6, {1, true, 2, true}}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.after);
    const Seen& s = seen[e.at];
    EXPECT_EQ(s.stopFrame, e.want.stopFrame);
    EXPECT_EQ(s.mark, e.want.mark);
    if (e.want.mark) {
      EXPECT_EQ(s.markFrame, e.want.markFrame);
    }
    EXPECT_EQ(s.playing, e.want.playing);
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExtrasTest, ADamagedDataFileGivesItsErrorAndTheExtrasStillOpen) {
  // The third line names page 9, which the reader rejects.
  writeData("game 0\nscene 0 1132 t_01_03\nscene 9 1133 t_01_04\n");
  runtime->gameState.flags[1201] = 1;
  actions.clear();
  // The press does not move the cursor; it opens the gallery from the extras menu.
  actions.push_back(press("cg\\_OmBack1.bmp", kButtonOk));  // the gallery
  click(kGallery0, 700, 570);
  // ExtrasMenu reads the data itself, so run is not used and its counters are reset here.
  settled = idle = 0;
  pollsLeft = 30000;
  EXPECT_FALSE(lexer->ExtrasMenu());  // back to the title through the gallery
  const auto heads = errorHeads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0], "おまけデータが正しくありません the page '9' is not 0, 1 or 2");
  const auto texts = errors();
  // The error text gives the file with the line number in brackets, followed by that line's text.
  EXPECT_NE(texts[0].find("extras.txt (3)\nscene 9 1133 t_01_04"), std::string::npos) << texts[0];
  // The data error did not close the game.
  EXPECT_FALSE(runtime->closing);
}

}  // namespace
}  // namespace kobre::testing
