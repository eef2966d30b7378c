/*
 * Runs frame::MainFrame through start-up, the main loop, input polling, presenting, display-mode
 * switches and shutdown. It works against FakeEngine, FakeWindow and a headless platform, and
 * checks the order of engine steps, the boxes shown and whether KOBRE.ini and Read.dat are
 * written. FrameFixture provides a shared frame over a temporary game folder. Cases that need
 * their own screen or settings build a fresh platform, engine, window and frame on each pass.
 * Settings reach the file only in destroy(), so every file check follows it.
 */
#include <gtest/gtest.h>

#include "common/Buttons.h"
#include "tests/app/FrameFixture.h"

namespace kobre::testing {
namespace {

// A sound archive with one entry: enough for start-up to open it.
bool writeSoundArchive(const std::string& path) {
  // One entry is enough for start-up to open the file. A false return means the write failed,
  // which every caller asserts against.
  writers::ArchiveWriter sounds;
  sounds.add("a.wav", std::string_view("x"));
  return sounds.writeFile(path, false);
}

using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxResult;
using platform::kVkNext;
using platform::kVkSpace;
using platform::headless::InputStep;

TEST_F(FrameFixture, StartUpCreatesEverythingInOrder) {
  writeGame();
  frame.windowCreated();
  ASSERT_TRUE(frame.startUp());
  EXPECT_TRUE(frame.started());
  EXPECT_TRUE(boxTexts().empty());
  // Start-up order: codec, back buffer, sprites, sound device, channels, joypad, then the opening
  // script and skip off. It ends in windowed mode with the menu captions and checks set, every
  // archive open, and fonts of 22 and 18 pixels.
  EXPECT_EQ(engine.log,
            (std::vector<std::string>{"codec", "backBuffer", "sprites", "soundDevice", "channels",
                                      "joypad", "script scr\\open.scr", "skip off"}));
  EXPECT_EQ(window.caption, "ソラノワ　復刻版");
  EXPECT_EQ(window.log, std::vector<std::string>{"windowed"});
  EXPECT_TRUE(window.driveLists.empty());
  EXPECT_TRUE(headless.host.menu("MnFull16").visible);
  EXPECT_EQ(headless.host.menu("MnFull16").caption, "全画面(&0)");
  EXPECT_FALSE(headless.host.menu("MnFull32").visible);
  EXPECT_TRUE(headless.host.menu("MnWindow").checked);
  EXPECT_FALSE(headless.host.menu("MnFull16").checked);
  EXPECT_EQ(headless.host.menu("MnSkip").caption, "スキップ停止中(&S)");
  EXPECT_TRUE(engine.runtime().scriptArchive.isOpen());
  EXPECT_TRUE(engine.runtime().imageArchive.isOpen());
  EXPECT_TRUE(engine.runtime().soundArchive.isOpen());
  EXPECT_EQ(engine.messageFont.pixelHeight, 22);
  EXPECT_EQ(engine.smallFont.pixelHeight, 18);
  EXPECT_FALSE(engine.runtime().closing);

  frame.destroy();
  EXPECT_EQ(window.log.back(), "restore desktop");
  EXPECT_TRUE(settingsWritten());
  // destroy releases the script first and fonts last, so the final nine log entries are exactly
  // the releases.
  std::vector<std::string> released(engine.log.end() - 9, engine.log.end());
  EXPECT_EQ(released, (std::vector<std::string>{
                          "release script", "release joypad", "release channels",
                          "release soundDevice", "release sprites", "release backBuffer",
                          "release codec", "release archives", "release fonts"}));
}

TEST_F(FrameFixture, FatalStepsShowTheirBoxAndWriteNoSettings) {
  struct Case {
    const char* step;
    std::string message;
    // For soundDevice this is 4: codec, backBuffer and sprites ran before it, and the failing step
    // is counted too.
    size_t logSize;  // engine steps run, the failing one included
  } cases[] = {
      {"codec", "Vorbis ACM が初期化できません", 1},
      {"backBuffer", "画面の作成に失敗しました", 2},
      {"soundDevice", "Direct Sound が使用できません", 4},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    // Each case gets its own folder and platform, so a failure in one cannot leave files or boxes
    // for the next.
    platform::headless::HeadlessPlatform hp(folder.str(), folder.str() + "/.data");
    FakeEngine eng(hp.platform());
    FakeWindow win;
    frame::MainFrame f(hp.platform(), eng, win);
    eng.failing.insert(c.step);
    EXPECT_FALSE(f.startUp()) << c.step;
    ASSERT_EQ(hp.host.boxes().size(), 1u) << c.step;
    const auto& box = hp.host.boxes()[0].spec;
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.caption, "KOBRE ver 1.32");
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    EXPECT_EQ(eng.log.size(), c.logSize) << c.step;
    EXPECT_TRUE(eng.runtime().closing);
    // After a fatal step the runtime is closing and the frame will not save settings. The next
    // paint requests one close, closeQuery grants it without a second box, and destroy still
    // releases everything yet writes no KOBRE.ini.
    EXPECT_FALSE(f.saveSettingsOnExit());
    // The next paint closes the window, without the question.
    f.paint();
    EXPECT_EQ(hp.host.closeRequests(), 1);
    EXPECT_TRUE(f.closeQuery());
    EXPECT_EQ(hp.host.boxes().size(), 1u);
    f.destroy();
    EXPECT_FALSE(std::filesystem::exists(folder.path("KOBRE.ini"))) << c.step;
    EXPECT_EQ(eng.log.back(), "release fonts");
  }
}

TEST_F(FrameFixture, MissingScriptArchiveWithLooseScriptsContinues) {
  // A loose scr/open.scr stands in for the missing script archive. The box appears but start-up
  // goes on and settings are saved at exit.
  writeGame(/*withScriptArchive=*/false);
  dir.write("scr/open.scr", "N\r\n");
  ASSERT_TRUE(frame.startUp());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"データファイルが読めません\narc.scr"});
  frame.destroy();
  EXPECT_TRUE(settingsWritten());
}

TEST_F(FrameFixture, MissingPictureArchiveContinues) {
  writeGame(true, true, /*withImages=*/false);
  ASSERT_TRUE(frame.startUp());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"データファイルが読めません\narc.cg"});
}

// Neither the archive nor a loose script: the archive box is followed by the scenario box,
// start-up fails, and nothing is saved.
TEST_F(FrameFixture, MissingScriptArchiveAndScriptIsFatal) {
  writeGame(/*withScriptArchive=*/false);
  EXPECT_FALSE(frame.startUp());
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"データファイルが読めません\narc.scr",
                                                  "シナリオが初期化できません"}));
  frame.destroy();
  EXPECT_FALSE(settingsWritten());
}

// A missing sound archive makes the frame offer the optical drive list once. When nothing is
// found, start-up fails after the joypad step and before the script is opened.
TEST_F(FrameFixture, MissingSoundArchiveAsksForTheDriveAndTriesTheImageFolder) {
  writeGame(true, /*withSound=*/false);
  EXPECT_FALSE(frame.startUp());
  ASSERT_EQ(window.driveLists.size(), 1u);
  EXPECT_EQ(window.driveLists[0], headless.files.opticalDrives());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"データファイルが読めません\narc.wav"});
  // Nothing after the sound archive ran.
  EXPECT_EQ(engine.log.back(), "joypad");
  frame.destroy();
  EXPECT_FALSE(settingsWritten());
}

// With the drive prompt answered by the fake window, image/arc.wav under the game folder is found
// and no box is shown.
TEST_F(FrameFixture, SoundArchiveInTheImageFolderOfTheEmptyPrefix) {
  writeGame(true, /*withSound=*/false);
  std::filesystem::create_directories(dir.path("image"));
  ASSERT_TRUE(writeSoundArchive(dir.str() + "/image/arc.wav"));
  headless.files.opticalDrives();
  ASSERT_TRUE(frame.startUp());
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_EQ(window.driveLists.size(), 1u);
  EXPECT_TRUE(engine.runtime().soundArchive.isOpen());
}

TEST_F(FrameFixture, SoundArchiveOnTheChosenDrive) {
  writeGame(true, /*withSound=*/false);
  // A mounted disc: the drive root ends in a separator, as the list gives it.
  TempFolder disc;
  std::filesystem::create_directories(disc.path("image"));
  ASSERT_TRUE(writeSoundArchive(disc.str() + "/image/arc.wav"));
  writers::ArchiveWriter more;
  more.add("b.wav", std::string_view("y"));
  ASSERT_TRUE(more.writeFile(disc.str() + "/image/arc2.wav", false));
  // This window answers the drive prompt with the disc root, trailing separator included.
  struct DiscWindow : FakeWindow {
    std::string root;
    std::string chooseDrive(const std::vector<std::string>& roots) override {
      driveLists.push_back(roots);
      return root;
    }
  } discWindow;
  discWindow.root = disc.str() + "/";
  frame::MainFrame f(headless.platform(), engine, discWindow);
  ASSERT_TRUE(f.startUp());
  EXPECT_EQ(discWindow.driveLists.size(), 1u);
  ArchiveFile& archive = engine.runtime().soundArchive;
  EXPECT_TRUE(archive.find("a.wav"));
  // arc2.wav beside arc.wav on the disc is merged into the same archive, so entries from both
  // files are found.
  EXPECT_TRUE(archive.find("b.wav"));  // the supplement beside it on the disc
}

// Start-up needs at least 800×600 at 15 bits per pixel: 800×600×15 passes while 14 bits, 799 or
// 599 fail. The screen check runs after every subsystem started and before any display mode is
// applied, and settings are saved only when it passes.
TEST_F(FrameFixture, TooSmallOrTooFewColoursIsFatalAfterEverythingStarted) {
  struct Case {
    int w, h, bits;
    bool ok;
  } cases[] = {{640, 480, 32, false}, {1024, 768, 8, false}, {800, 600, 14, false},
               {800, 600, 15, true},  {799, 600, 32, false}, {800, 599, 32, false}};
  for (const Case& c : cases) {
    TempFolder folder;
    platform::headless::HeadlessPlatform hp(folder.str(), folder.str() + "/.data");
    hp.host.setScreen(c.w, c.h, c.bits);
    FakeEngine eng(hp.platform());
    FakeWindow win;
    frame::MainFrame f(hp.platform(), eng, win);
    // A loose script and a root arc.wav let start-up reach the screen check. Missing archives may
    // still add boxes, so only the last box text is compared.
    folder.write("scr/open.scr", "N\r\n");
    ASSERT_TRUE(writeSoundArchive(folder.str() + "/arc.wav"));
    hp.host.clearBoxes();
    EXPECT_EQ(f.startUp(), c.ok) << c.w << "x" << c.h << "x" << c.bits;
    std::vector<std::string> texts;
    for (const auto& b : hp.host.boxes()) texts.push_back(b.spec.text);
    if (!c.ok) {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), "デスクトップを 800 × 600 ハイカラー以上にして下さい");
      EXPECT_EQ(eng.log.back(), "skip off");  // every subsystem had started
      EXPECT_TRUE(win.log.empty());           // no display mode applied
    }
    f.destroy();
    EXPECT_EQ(std::filesystem::exists(folder.path("KOBRE.ini")), c.ok);
  }
}

// Without the folder, start-up fails before any engine step and shows its single box.
TEST_F(FrameFixture, MissingFolderIsFatal) {
  frame.setFolderAvailable(false);
  EXPECT_FALSE(frame.startUp());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"フォルダが変更できません"});
  EXPECT_TRUE(engine.log.empty());
}

TEST_F(FrameFixture, QuitQuestionNoKeepsRunningAndWritesNothing) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  engine.runtime().readRecord.addScript("scr\\open.scr");
  engine.runtime().readRecord.markRead("scr\\open.scr", 10);
  // The queued No answers the question. closeQuery returns false, closing stays false, and neither
  // Read.dat nor the settings are written.
  headless.host.queueAnswer(BoxResult::No);
  EXPECT_FALSE(frame.closeQuery());
  ASSERT_EQ(headless.host.boxes().size(), 1u);
  const auto& box = headless.host.boxes()[0].spec;
  EXPECT_EQ(box.text, "本当に終了してもよろしいですか？");
  EXPECT_EQ(box.caption, "KOBRE ver 1.32");
  EXPECT_EQ(box.buttons, BoxButtons::YesNo);
  // The question offers Yes and No, with No as the default button.
  EXPECT_EQ(box.defaultButton, BoxResult::No);
  EXPECT_EQ(box.icon, BoxIcon::Question);
  EXPECT_FALSE(engine.runtime().closing);
  EXPECT_FALSE(std::filesystem::exists(dir.path("Read.dat")));
  EXPECT_FALSE(settingsWritten());
}

TEST_F(FrameFixture, QuitQuestionYesWritesReadRecordThenSettings) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  engine.runtime().readRecord.addScript("scr\\open.scr");
  engine.runtime().readRecord.markRead("scr\\open.scr", 10);
  headless.host.queueAnswer(BoxResult::Yes);
  EXPECT_TRUE(frame.closeQuery());
  // Yes sets closing and writes Read.dat at once; the settings wait for destroy.
  EXPECT_TRUE(engine.runtime().closing);
  EXPECT_TRUE(std::filesystem::exists(dir.path("Read.dat")));
  EXPECT_FALSE(settingsWritten());
  frame.destroy();
  EXPECT_TRUE(settingsWritten());
  // A second close query is granted without asking again.
  EXPECT_TRUE(frame.closeQuery());
  EXPECT_EQ(headless.host.boxes().size(), 1u);
}

TEST_F(FrameFixture, ScriptEndingByItselfClosesWithoutTheQuestion) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  engine.runtime().readRecord.addScript("scr\\open.scr");
  engine.runtime().readRecord.markRead("scr\\open.scr", 10);
  int steps = 0;
  // onStep returning false ends the script on its fifth call. The loop then closes on its own: one
  // close request, no question, no Read.dat, settings saved, and the copy item left enabled.
  engine.onStep = [&] { return ++steps < 5; };
  frame.runMainLoop();
  EXPECT_EQ(steps, 5);
  EXPECT_TRUE(engine.runtime().closing);
  EXPECT_EQ(headless.host.closeRequests(), 1);
  EXPECT_TRUE(frame.closeQuery());
  EXPECT_TRUE(boxTexts().empty());
  frame.destroy();
  EXPECT_FALSE(std::filesystem::exists(dir.path("Read.dat")));
  EXPECT_TRUE(settingsWritten());
  EXPECT_TRUE(headless.host.menu("MnDispCopy").enabled);
}

// Ctrl+C, kill or the logout: quitting without the question, and with what
// Yes writes. Nothing is written when start-up had not read the settings.
TEST_F(FrameFixture, QuitSignalIsAConfirmedQuit) {
  // Read.dat is written here, as after Yes, and the runtime ends up closing with a single close
  // request.
  writeGame();
  ASSERT_TRUE(frame.startUp());
  engine.runtime().readRecord.addScript("scr\\open.scr");
  engine.runtime().readRecord.markRead("scr\\open.scr", 10);
  // The signal arrives from inside a script step, so the loop sees closing set on its next pass.
  engine.onStep = [&] {
    frame.quitBySignal();
    return true;
  };
  frame.runMainLoop();  // the loop ends as closing is set
  EXPECT_TRUE(engine.runtime().closing);
  EXPECT_EQ(headless.host.closeRequests(), 1);
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_TRUE(std::filesystem::exists(dir.path("Read.dat")));
  frame.quitBySignal();  // a later one changes nothing
  EXPECT_EQ(headless.host.closeRequests(), 1);
  EXPECT_TRUE(frame.closeQuery());
  frame.destroy();
  EXPECT_TRUE(settingsWritten());
  // Quitting by signal does not count as a failed start-up.
  EXPECT_FALSE(frame.startUpFailed());
}

TEST_F(FrameFixture, QuitSignalDuringStartUpStopsItAndWritesNothing) {
  writeGame(true, true, /*withImages=*/false);
  // The signal comes while the box about "arc.cg" is shown.
  headless.host.onBox([&](const platform::headless::RecordedBox&) { frame.quitBySignal(); });
  // A signal during start-up stops it at the first box. startUp returns false while startUpFailed
  // stays false, and nothing is written at destroy.
  EXPECT_FALSE(frame.startUp());
  // An empty handler removes the box hook before the checks.
  headless.host.onBox({});
  EXPECT_EQ(boxTexts().size(), 1u);  // start-up went no further
  EXPECT_FALSE(frame.startUpFailed());
  EXPECT_TRUE(engine.runtime().closing);
  frame.destroy();
  EXPECT_FALSE(settingsWritten());
  EXPECT_FALSE(std::filesystem::exists(dir.path("Read.dat")));
}

TEST_F(FrameFixture, InactiveWindowDoesNotStepTheScript) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  // While the window is inactive no step runs. The pump hook sets closing on the 50th pump, and
  // that is what ends the loop.
  headless.host.setActive(false);
  int steps = 0;
  engine.onStep = [&] { return ++steps < 3; };
  // A nested menu command closes the program while nothing steps.
  headless.host.onPump([&] {
    if (headless.host.pumps() == 50) engine.runtime().closing = true;
  });
  frame.runMainLoop();
  EXPECT_EQ(steps, 0);
  EXPECT_GE(headless.host.pumps(), 50u);
}

TEST_F(FrameFixture, InactiveWindowWaitsForMessagesInsteadOfPumping) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  int steps = 0;
  engine.onStep = [&] { return ++steps < 1000; };
  // Inactive for the first 20 passes, then active for 5, then closed.
  headless.host.setActive(false);
  // The hook switches the window to active at pump 20 and sets closing at pump 25.
  headless.host.onPump([&] {
    if (headless.host.pumps() == 20) headless.host.setActive(true);
    if (headless.host.pumps() == 25) engine.runtime().closing = true;
  });
  // Start-up already pumped, so only the passes from here to pump 20 are inactive and waited.
  const uint64_t pumpsBefore = headless.host.pumps();
  frame.runMainLoop();
  EXPECT_EQ(headless.host.waits(), 20u - pumpsBefore);  // every inactive pass waited
  EXPECT_EQ(steps, 5);  // the pass that was woken and the four active ones stepped
  EXPECT_TRUE(headless.host.menu("MnDispCopy").enabled);
  EXPECT_TRUE(headless.host.menu("MnDispSave").enabled);
}

class PollFixture : public FrameFixture {
 protected:
  // Every poll test starts from a completed start-up.
  void SetUp() override {
    writeGame();
    ASSERT_TRUE(frame.startUp());
  }
  struct Sets {
    uint32_t held, pressed;
    bool operator==(const Sets&) const = default;
  };
  // Asserts pollInput returned true, meaning not closing, and returns the held and pressed button
  // sets the runtime received.
  Sets poll() {
    EXPECT_TRUE(frame.pollInput());
    return {engine.runtime().heldButtons, engine.runtime().pressedButtons};
  }
};

TEST_F(PollFixture, HeldSpaceIsPressedOnlyAtTheFirstPoll) {
  // An InputStep takes effect at the poll numbered in poll, and its keys stay down until a later
  // step changes them.
  InputStep space;
  space.poll = 1;
  space.keys = {kVkSpace};
  headless.host.setInput({space});
  // Space held over three polls: held each time, pressed only on the first, and the sound is
  // updated on every poll.
  EXPECT_EQ(poll(), (Sets{kButtonOk, kButtonOk}));
  EXPECT_EQ(poll(), (Sets{kButtonOk, 0}));
  EXPECT_EQ(poll(), (Sets{kButtonOk, 0}));
  EXPECT_EQ(engine.soundUpdates, 3);
}

TEST_F(PollFixture, WheelAndPageKeys) {
  InputStep twoNotches;  // two notches before one poll: one WheelUp
  twoNotches.poll = 1;
  twoNotches.x = 100;
  twoNotches.y = 100;
  // 240 is two notches turned before a single poll; they give one WheelUp, and the whole delta is
  // used by that poll.
  twoNotches.wheelDelta = 240;
  InputStep outside;  // turned outside the client area: ignored
  outside.poll = 3;
  outside.x = 900;
  outside.y = 100;
  outside.wheelDelta = -120;
  InputStep down;  // towards the user
  down.poll = 4;
  down.x = 10;
  down.y = 10;
  down.wheelDelta = -120;
  InputStep pageDown;
  pageDown.poll = 6;
  pageDown.keys = {kVkNext};
  // Page Down at poll 6 stays down through poll 7, so it is held twice but pressed once.
  headless.host.setInput({twoNotches, outside, down, pageDown});
  EXPECT_EQ(poll(), (Sets{kButtonWheelUp, kButtonWheelUp}));
  EXPECT_EQ(poll(), (Sets{0, 0}));  // the delta was used up
  EXPECT_EQ(poll(), (Sets{0, 0}));
  EXPECT_EQ(poll(), (Sets{kButtonWheelDown, kButtonWheelDown}));
  EXPECT_EQ(poll(), (Sets{0, 0}));
  EXPECT_EQ(poll(), (Sets{kButtonWheelDown, kButtonWheelDown}));
  EXPECT_EQ(poll(), (Sets{kButtonWheelDown, 0}));
}

TEST_F(PollFixture, KeyMouseAndJoypadTable) {
  using namespace platform;
  // Each key row must give exactly its expected held set. Numpad 8, 2, 4 and 6 act as arrows,
  // Numpad 0 as cancel, F1 and F2 as load and save, Page Up as WheelUp, and the left and right
  // buttons as Ok and Cancel. Shift, Tab and 'A' give nothing, and combinations OR together.
  struct Case {
    std::vector<int> keys;
    bool left, right;
    uint32_t expected;
  } cases[] = {
      {{kVkUp}, false, false, kButtonUp},
      {{kVkNumpad0 + 8}, false, false, kButtonUp},
      {{kVkDown}, false, false, kButtonDown},
      {{kVkNumpad0 + 2}, false, false, kButtonDown},
      {{kVkLeft}, false, false, kButtonLeft},
      {{kVkNumpad0 + 4}, false, false, kButtonLeft},
      {{kVkRight}, false, false, kButtonRight},
      {{kVkNumpad0 + 6}, false, false, kButtonRight},
      {{kVkReturn}, false, false, kButtonOk},
      {{kVkEscape}, false, false, kButtonCancel},
      {{kVkNumpad0}, false, false, kButtonCancel},
      {{kVkControl}, false, false, kButtonControl},
      {{kVkPrior}, false, false, kButtonWheelUp},
      {{kVkF1}, false, false, kButtonLoad},
      {{kVkF1 + 1}, false, false, kButtonSave},
      {{}, true, false, kButtonOk},
      {{}, false, true, kButtonCancel},
      {{kVkShift, kVkTab, 'A'}, false, false, 0},
      {{kVkUp, kVkSpace}, true, true, kButtonUp | kButtonOk | kButtonCancel},
  };
  std::vector<InputStep> steps;
  // Case k is pressed at poll 2k + 1 and released by an empty step at poll 2k + 2, so each case
  // starts with nothing held.
  uint64_t n = 1;
  for (const Case& c : cases) {
    InputStep s;
    s.poll = n;
    s.keys = c.keys;
    s.mouseLeft = c.left;
    s.mouseRight = c.right;
    steps.push_back(s);
    InputStep none;
    none.poll = n + 1;
    steps.push_back(none);
    n += 2;
  }
  headless.host.setInput(steps);
  for (const Case& c : cases) {
    // The pointer difference from the array start is the index of the failing case.
    EXPECT_EQ(poll().held, c.expected) << "case " << (&c - cases);
    EXPECT_EQ(poll().held, 0u);
  }
  // A present pad ORs its buttons into both sets, and a pad that is not present adds none.
  engine.padPresent = true;
  engine.padButtons = kButtonCenter | kButtonRight;
  EXPECT_EQ(poll(), (Sets{kButtonCenter | kButtonRight, kButtonCenter | kButtonRight}));
  engine.padPresent = false;  // a pad that cannot be read adds nothing
  EXPECT_EQ(poll().held, 0u);
}

TEST_F(PollFixture, MousePositionAndInactiveWindow) {
  InputStep at;
  at.poll = 1;
  at.x = 123;
  at.y = 45;
  at.keys = {kVkSpace};
  headless.host.setInput({at});
  poll();
  EXPECT_EQ(engine.runtime().cursorX, 123);
  EXPECT_EQ(engine.runtime().cursorY, 45);
  // While inactive, polling reports no buttons but keeps updating sound. Once active again, the
  // still-held Space counts as pressed anew.
  headless.host.setActive(false);
  EXPECT_EQ(poll(), (Sets{0, 0}));
  EXPECT_EQ(engine.soundUpdates, 2);  // sound goes on while inactive
  headless.host.setActive(true);
  EXPECT_EQ(poll(), (Sets{kButtonOk, kButtonOk}));
  // Once closing is set, pollInput returns false.
  engine.runtime().closing = true;
  EXPECT_FALSE(frame.pollInput());
}

TEST_F(PollFixture, PresentComposesAndShakenDoesNot) {
  frame.present();
  EXPECT_EQ(engine.composes, 1);
  EXPECT_EQ(headless.host.presents(), 1u);
  // A shaken present shows the frame with its offset without composing again.
  frame.presentShaken(-10);
  EXPECT_EQ(engine.composes, 1);
  EXPECT_EQ(headless.host.presents(), 2u);
  EXPECT_EQ(headless.host.lastShake(), -10);
  // While a movie plays, present does not increment the host's present count.
  engine.runtime().moviePlaying = true;
  frame.present();
  EXPECT_EQ(headless.host.presents(), 2u);  // painting skipped under a movie
}

TEST_F(FrameFixture, DisplayModeSwitches) {
  writeGame();
  ASSERT_TRUE(frame.startUp());
  frame.toggleDisplayMode();  // Alt+Enter
  EXPECT_FALSE(engine.windowed);
  EXPECT_FALSE(headless.host.menu("MnWindow").checked);
  EXPECT_TRUE(headless.host.menu("MnFull16").checked);
  // In full screen, mouseMove reports true only for rows that show the menu bar: y = 7 does, y = 8
  // does not. In windowed mode it is always true.
  EXPECT_TRUE(frame.mouseMove(100, 7));
  EXPECT_FALSE(frame.mouseMove(100, 8));
  frame.toggleDisplayMode();
  EXPECT_TRUE(engine.windowed);
  EXPECT_TRUE(headless.host.menu("MnWindow").checked);
  EXPECT_TRUE(frame.mouseMove(100, 300));  // windowed: the menu bar is always there
  // The menu: the checked item and the hidden 32-bit item do nothing.
  window.log.clear();
  // A click on the item already checked, or on the hidden 32-bit item, changes nothing. Only
  // MnFull16 switches the mode.
  frame.displayModeMenuClick("MnWindow");
  frame.displayModeMenuClick("MnFull32");
  EXPECT_TRUE(window.log.empty());
  frame.displayModeMenuClick("MnFull16");
  EXPECT_EQ(window.log, std::vector<std::string>{"full screen"});
  frame.destroy();
  // Quitting in full screen: the desktop comes back first, the file says 0.
  EXPECT_EQ(window.log.back(), "restore desktop");
  EXPECT_NE(textFile(dir, "KOBRE.ini").find("Display=0"), std::string::npos);
}

TEST_F(FrameFixture, FullScreenSettingStartsInFullScreen) {
  writeGame();
  // Display=0 in [Window] makes start-up go straight to full screen.
  dir.write("KOBRE.ini", "[Window]\r\nDisplay=0\r\n");
  ASSERT_TRUE(frame.startUp());
  EXPECT_EQ(window.log, std::vector<std::string>{"full screen"});
  EXPECT_TRUE(headless.host.menu("MnFull16").checked);
}

TEST_F(FrameFixture, FontStyleReadAppliedAndWrittenBack) {
  // Style is a bit set: 1 is bold and 2 is italic, both applied to the message and small fonts.
  // Values outside 0 to 3, such as 7 or -1, read as 0 and are written back as Style=0.
  struct Case {
    const char* style;
    bool bold, italic;
    const char* written;
  } cases[] = {{"0", false, false, "Style=0"}, {"1", true, false, "Style=1"},
               {"2", false, true, "Style=2"},  {"3", true, true, "Style=3"},
               {"7", false, false, "Style=0"}, {"-1", false, false, "Style=0"}};
  for (const Case& c : cases) {
    TempFolder folder;
    platform::headless::HeadlessPlatform hp(folder.str(), folder.str() + "/.data");
    FakeEngine eng(hp.platform());
    FakeWindow win;
    frame::MainFrame f(hp.platform(), eng, win);
    folder.write("scr/open.scr", "N\r\n");
    ASSERT_TRUE(writeSoundArchive(folder.str() + "/arc.wav"));
    folder.write("KOBRE.ini", std::string("[Font]\r\nName=IPAGothic\r\nStyle=") + c.style +
                                  "\r\n[Support]\r\nMail=a@b\r\n");
    ASSERT_TRUE(f.startUp());
    EXPECT_EQ(eng.messageFont.bold, c.bold) << c.style;
    EXPECT_EQ(eng.messageFont.italic, c.italic) << c.style;
    EXPECT_EQ(eng.messageFont.face, "IPAGothic");
    EXPECT_EQ(eng.smallFont.bold, c.bold);
    EXPECT_EQ(f.messageFont().pixelHeight, 22);
    // The support mail writes its section meanwhile; the exit keeps it.
    folder.write("KOBRE.ini", std::string("[Font]\r\nName=IPAGothic\r\nStyle=") + c.style +
                                  "\r\n[Support]\r\nMail=new@b\r\n");
    // destroy writes its own keys into the file as it stands, so the [Support] address written
    // meanwhile survives.
    f.destroy();
    std::string text = textFile(folder, "KOBRE.ini");
    EXPECT_NE(text.find(c.written), std::string::npos) << c.style << text;
    EXPECT_NE(text.find("Mail=new@b"), std::string::npos);
  }
}

TEST_F(FrameFixture, SettingsReachTheRuntimeAndComeBack) {
  writeGame();
  // Readed=7 is read as true and written back as 1. The unparsable Bgm falls back to 100, while Se
  // keeps its 40.
  dir.write("KOBRE.ini", "[Message]\r\nReaded=7\r\n[Volume]\r\nBgm=abc\r\nSe=40\r\n");
  ASSERT_TRUE(frame.startUp());
  EXPECT_TRUE(engine.runtime().settings.messageReaded);
  EXPECT_EQ(engine.runtime().settings.volumeBgm, 100);
  EXPECT_EQ(engine.runtime().settings.volumeSe, 40);
  // Changes made in the runtime after start-up are written by destroy.
  engine.runtime().settings.volumeVoice = 55;  // changed by a dialog
  frame.destroy();
  std::string text = textFile(dir, "KOBRE.ini");
  for (const char* line : {"Readed=1\r\n", "Bgm=100\r\n", "Se=40\r\n", "Voice=55\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kobre::testing
