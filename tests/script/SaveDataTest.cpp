// Saving and loading games in slot files and merging the lasting flags into
// Save00.dat, on generated games with real sprites and sound channels.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/SaveFile.h"
#include "storage/SystemError.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/script/SceneFixture.h"
#include "tools/writers/WavWriter.h"

namespace kobre::testing {
namespace {

// A file system over the real one whose writes of one file fail: all of them
// (the file cannot be created) or only the one that puts the bytes in place
// (a full disk, a short write).
class FailingWrites : public platform::FileSystem {
 public:
  // Holds the real file system by reference, so it must outlive this wrapper. The name is compared
  // with the exact path string passed in. For example, "Save08.dat" fails, while "Save08.dat.bak"
  // or any temporary name still reaches the real folder.
  FailingWrites(platform::FileSystem& real, std::string name, bool onlyCommit)
      : real_(real), name_(std::move(name)), onlyCommit_(onlyCommit) {}
  // Reads pass straight through, so loading and any check of the current file see the real folder.
  std::unique_ptr<platform::File> openRead(std::string_view n) override {
    return real_.openRead(n);
  }
  bool exists(std::string_view n) override { return real_.exists(n); }
  bool readAll(std::string_view n, std::vector<uint8_t>& out, uint64_t max) override {
    return real_.readAll(n, out, max);
  }
  // The final write of the named file is refused in both modes. With onlyCommit, canWrite still
  // says yes, so the save gets past its pre-check and fails only here.
  bool writeAtomic(std::string_view n, std::span<const uint8_t> data) override {
    if (n == name_) return false;
    return real_.writeAtomic(n, data);
  }
  // Without onlyCommit the save is told up front that the file cannot be written.
  bool canWrite(std::string_view n) override {
    if (n == name_ && !onlyCommit_) return false;
    return real_.canWrite(n);
  }
  bool remove(std::string_view n) override { return real_.remove(n); }
  bool lastWriteTime(std::string_view n, platform::FileTime& t) override {
    return real_.lastWriteTime(n, t);
  }
  int64_t freeSpaceBytes() override { return real_.freeSpaceBytes(); }
  std::vector<std::string> opticalDrives() override { return real_.opticalDrives(); }
  std::string hostPath(std::string_view n) override { return real_.hostPath(n); }

 private:
  platform::FileSystem& real_;
  std::string name_;
  bool onlyCommit_;
};

// The window command puts its frame at 20, 440, which OnlyLoopingSoundsComeBack checks on slot 6
// after loading.
const std::string kWindow = "window 0 20 440 760 150 30 20 30 4 frame 0 0\n";

class SaveDataTest : public SceneFixture {
 protected:
  // Writes the pictures the test scripts name: "frame" for the window, "back" for bg1 and "girl"
  // for a character.
  SaveDataTest() {
    systemPictures();
    psd("frame", 760, 150, 0x80000000);
    bmp("back", 800, 600, 0x203040);
    psd("girl", 200, 300, 0xFF0000FF);
  }

  // Writes a compressed music file of whole seconds at 44100 Hz stereo. writeTone writes
  // uncompressed PCM with a length in milliseconds; for example, 300 ms gives 44100 * 300 / 1000 =
  // 13230 frames.
  void writeMusic(const std::string& name, int seconds) {
    auto tone = writers::makeSineWave(44100 * seconds, 44100, 2, 330);
    dir.write("wav/" + name + ".wav", writers::writeVorbisWave(tone, 44100, 2, 0.1f));
  }
  void writeTone(const std::string& name, int ms) {
    auto tone = writers::makeSineWave(44100 * ms / 1000, 44100, 2, 440);
    dir.write("wav/" + name + ".wav", writers::writePcmWave(tone, 44100, 2));
  }

  // A record of script "s" with a checksum, as bytes.
  std::vector<uint8_t> record(const std::function<void(GameState&)>& fill = {}) {
    // Cleared first so every field has a known value. The name "s" is set before fill, so fill can
    // overwrite it. The checksum is computed after fill, so the record passes its check unless
    // bytes are changed afterwards.
    auto gs = std::make_unique<GameState>();
    gs->clear();
    std::strcpy(gs->scriptName, "s");
    if (fill) fill(*gs);
    gs->updateChecksum();
    auto b = gs->bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  static void fixChecksum(std::vector<uint8_t>& bytes) {
    const uint32_t sum = gameStateChecksum(bytes);
    std::memcpy(bytes.data(), &sum, 4);
  }
  // A copy of the runtime's current record, for byte-by-byte comparison with files.
  std::vector<uint8_t> globalBytes() const {
    auto b = runtime->gameState.bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  // The expected text of a system error box from the save code, built with the same formatter the
  // box uses.
  std::string systemBox(int code, std::string_view message, std::string_view detail = "") {
    return formatSystemError("SaveData", code, message, detail);
  }
  // Texts of the system error boxes shown.
  std::vector<std::string> systemBoxes() const {
    // Only boxes with the system error caption are kept, so script error boxes are not counted
    // here.
    std::vector<std::string> out;
    for (const auto& b : headless.host.boxes())
      if (b.spec.caption == kSystemErrorCaption) out.push_back(b.spec.text);
    return out;
  }

  // Offset of the first occurrence of text in a script file.
  int32_t offsetIn(const std::string& script, const std::string& text) {
    // Searches the raw bytes of the written script file, so the offset is on the same scale as
    // resumePosition and lexer->position. It returns -1 when the text is absent.
    const auto bytes = dir.read("scr/" + script + ".scr");
    auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? -1 : static_cast<int32_t>(it - bytes.begin());
  }

  SoundBuffer& bgm() { return channels->bgmChannel(); }
  SoundBuffer& se() { return channels->seChannel(); }
  SoundBuffer& voice() { return channels->voiceChannel(); }
  // Backlog text is converted to UTF-8 so it can be compared with the literals in the tests.
  std::string logText(int i) const { return utf8(runtime->gameState.backlog[i].text); }
};

TEST_F(SaveDataTest, SaveWritesTheRecordWithItsChecksum) {
  runtime->gameState.variable('C') = 77;
  runtime->gameState.flags[1500] = 1;
  // Nine bytes: "x", a zero, then "garbage". The file must hold them exactly as they are.
  std::memcpy(runtime->gameState.saveComment, "x\0garbage", 9);  // bytes after the zero travel
  ASSERT_TRUE(lexer->SaveGame(7));
  const auto file = dir.read("Save07.dat");
  EXPECT_EQ(file, globalBytes());
  uint32_t stored = 0;
  // The stored checksum is the record's first four bytes, and it must match a checksum computed
  // over the whole file.
  std::memcpy(&stored, file.data(), 4);
  EXPECT_EQ(stored, gameStateChecksum(file));
  EXPECT_NE(stored, 0u);
  EXPECT_TRUE(headless.host.boxes().empty());
}

TEST_F(SaveDataTest, AMatchingChecksumLoadsWhateverTheStringsHold) {
  writeScript("s", "あいう\n");
  // Bytes after a terminator travel with the record.
  auto bytes = record([](GameState& gs) {
    // Twenty bytes with a zero right after "s". Read as a C string the name is "s", the script
    // written above, so the load succeeds.
    std::memcpy(gs.scriptName, "s\0\x81\x40 after the zero", 20);
    std::memset(gs.saveComment, 0xFF, kSaveCommentSize);
    std::memset(gs.backlog, 0x81, sizeof gs.backlog);
    gs.variable('Z') = -5;
  });
  dir.write("Save02.dat", bytes);
  ASSERT_TRUE(lexer->LoadGame(2));
  EXPECT_EQ(globalBytes(), bytes);  // copied whole, checksum included
  EXPECT_STREQ(lexer->scriptPath, "scr\\s.scr");
  // A cleared record resumes at 0, which starts just after the format marker at position 1.
  EXPECT_EQ(lexer->position, 1);
  EXPECT_TRUE(headless.host.boxes().empty());

  // Names without any terminator are read up to their field size only.
  bytes = record([](GameState& gs) {
    // No terminator in these fields. The layer picture reaches the error with one 'q' fewer than
    // the field, and the window picture with all kNameSize 'w's.
    std::memset(gs.layerNames[1], 'q', kNameSize);
    std::memset(gs.bgmName, 'm', kNameSize);
    std::memset(gs.windowPicture, 'w', kNameSize);
    // A window size is given, so the window box in slot 5 is made even though its frame picture is
    // missing.
    gs.windowWidth = 100;
    gs.windowHeight = 50;
  });
  dir.write("Save02.dat", bytes);
  ASSERT_TRUE(lexer->LoadGame(2));
  const std::string q(kNameSize - 1, 'q');
  const std::string w(kNameSize, 'w');
  std::vector<std::string> expected = {"ファイルが存在しない cg\\" + q + ".psd",
                                       "ファイルが存在しない cg\\" + w + ".psd"};
  // Only the two pictures give boxes. The unterminated music name raises no box; the music simply
  // stays off.
  EXPECT_EQ(errorHeads(), expected);
  EXPECT_TRUE(slot(5).isLoaded());  // the window box
  EXPECT_FALSE(slot(6).isLoaded());
  EXPECT_FALSE(bgm().isPlaying());  // no such music
}

TEST_F(SaveDataTest, DamagedOrMissingSlotFilesLoadNothing) {
  writeScript("s", "あいう\n");
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(5);
  std::vector<uint8_t> noise(kGameStateSize);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty with missing: no file
    bool missing;
  };
  std::vector<Case> cases;
  // Flips one low bit at several places, including the byte right after the checksum and the last
  // byte. The stored checksum then no longer matches.
  for (size_t at : {size_t{4}, size_t{8}, size_t{176}, size_t{2620}, kGameStateSize - 1}) {
    auto b = record();
    b[at] ^= 0x01;
    cases.push_back({"a changed byte", b, false});
  }
  {
    auto b = record();
    // The data is intact, but the top bit of the stored checksum's first byte is wrong.
    b[0] ^= 0x80;
    cases.push_back({"a changed checksum", b, false});
  }
  {
    auto b = record();
    // One vector is shortened in steps, and each case keeps a copy: kGameStateSize - 1 bytes, then
    // 100, then 0.
    b.pop_back();
    cases.push_back({"one byte short", b, false});
    b.resize(100);
    cases.push_back({"truncated", b, false});
    cases.push_back({"empty", {}, false});
  }
  {
    // Extra length does not help a file whose first record fails its check.
    auto b = record();
    b[100] ^= 0x01;
    b.resize(kGameStateSize * 2);
    cases.push_back({"longer, with a damaged first record", b, false});
  }
  cases.push_back({"random bytes", noise, false});
  // These records pass the checksum, because record() updates it after fill. They are refused only
  // for their script names.
  for (const char* name : {"..\\s", "a\\s", "a/s", ".."}) {
    auto b = record([&](GameState& gs) { std::strcpy(gs.scriptName, name); });
    cases.push_back({"a script name outside the script folder", b, false});
  }
  // Saves travel between installations: picture and sound names that leave
  // the game's folders are refused like the script name.
  using Field = char(GameState::*)[kNameSize];
  const std::pair<Field, const char*> names[] = {
      {nullptr, "..\\..\\outside"},           {&GameState::bgmName, "..\\music"},
      {&GameState::seName, "wav\\..\\..\\x"}, {&GameState::windowPicture, "/etc/frame"},
      {&GameState::voiceName, "../v"},        {&GameState::selectPicture, "C:\\pick"}};
  for (const auto& [field, name] : names) {
    // Structured bindings are copied into init-captures because C++17 lambdas cannot capture them
    // directly.
    auto b = record([&, field = field, name = name](GameState& gs) {
      std::strcpy(field ? gs.*field : gs.layerNames[1], name);
    });
    cases.push_back({"a picture or sound name outside the game's folders", b, false});
  }
  cases.push_back({"no file", {}, true});

  // A distinctive value in the global record. Every failed load must leave the record byte for
  // byte as it was.
  runtime->gameState.variable('A') = 42;
  const auto before = globalBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so the "no file" case really has no file after earlier cases wrote one.
    std::filesystem::remove(dir.path("Save04.dat"));
    if (!c.missing) dir.write("Save04.dat", c.bytes);
    headless.host.clearBoxes();
    // A held Ok button is set before each load, and every failed load must leave no buttons
    // pressed.
    runtime->pressedButtons = kButtonOk;
    EXPECT_FALSE(lexer->LoadGame(4));
    EXPECT_EQ(runtime->pressedButtons, 0u);
    EXPECT_EQ(globalBytes(), before);
    ASSERT_EQ(systemBoxes().size(), 1u);
    EXPECT_EQ(systemBoxes()[0], c.missing
                                    ? systemBox(2911, "セーブデータがありません", "Save04.dat")
                                    : systemBox(2926, "セーブデータが壊れています"));
    // The system box is the only box of any kind.
    EXPECT_EQ(headless.host.boxes().size(), 1u);
  }
}

TEST_F(SaveDataTest, ALongerFileIsItsFirstRecord) {
  writeScript("s", "あいう\n");
  const auto good = record([](GameState& gs) {
    gs.variable('A') = 9;
    gs.flags[1100] = 1;
  });
  struct Case {
    const char* name;
    std::vector<uint8_t> after;  // bytes after the record
  };
  const Case cases[] = {
      {"one byte more", {0}},
      {"a second record", record()},
      {"a tail of text", std::vector<uint8_t>(5000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good record followed by extra bytes. Only the first kGameStateSize bytes may be taken.
    auto bytes = good;
    bytes.insert(bytes.end(), c.after.begin(), c.after.end());
    headless.host.clearBoxes();
    // Cleared, so equality afterwards shows that the record came from the file.
    runtime->gameState.clear();
    dir.write("Save04.dat", bytes);
    ASSERT_TRUE(lexer->LoadGame(4));
    EXPECT_EQ(globalBytes(), good);
    EXPECT_TRUE(headless.host.boxes().empty());

    // Save00.dat: the merge keeps its lasting flags.
    dir.write("Save00.dat", bytes);
    runtime->gameState.clear();
    runtime->gameState.flags[1200] = 1;
    EXPECT_TRUE(lexer->UpdateGlobalFlags());
    EXPECT_TRUE(systemBoxes().empty());
    auto merged = std::make_unique<GameState>();
    // A read that returns Ok shows the merge wrote a whole record that passes its check.
    ASSERT_EQ(readSaveFile(&headless.files, "Save00.dat", *merged), SaveImage::Ok);
    EXPECT_EQ(merged->flags[1100], 1);
    EXPECT_EQ(merged->flags[1200], 1);
  }
}

TEST_F(SaveDataTest, ASlotOfAMissingScriptLeavesTheGameAsItWas) {
  // The slot names a script "gone" that does not exist, while the current script is "s".
  dir.write("Save05.dat", record([](GameState& gs) { std::strcpy(gs.scriptName, "gone"); }));
  writeScript("s", "あいう\n");
  ASSERT_TRUE(load("s"));
  const auto before = globalBytes();
  // The load fails on the missing script, and the record, the path and the error all show that "s"
  // stays in place.
  EXPECT_FALSE(lexer->LoadGame(5));
  EXPECT_EQ(globalBytes(), before);
  EXPECT_STREQ(lexer->scriptPath, "scr\\s.scr");
  ASSERT_EQ(errorHeads().size(), 1u);
  EXPECT_EQ(errorHeads()[0], "ファイルが存在しない scr\\gone.scr");
}

TEST_F(SaveDataTest, OnlyLoopingSoundsComeBack) {
  writeMusic("once", 4);
  writeTone("rain", 2000);
  headless.host.setAutoOk(true);
  writeScript("s", kWindow + "bg1 back\nbgm2 once\nse1 rain\nあいう\n");
  ASSERT_TRUE(load("s"));
  std::strcpy(runtime->gameState.scriptName, "s");  // as `change` records it
  run();
  ASSERT_TRUE(bgm().isPlaying());
  ASSERT_TRUE(lexer->SaveGame(1));
  // Sprites and channels are released, so whatever is present after LoadGame can only come from
  // the save.
  lexer->ReleaseAllSprites();
  lexer->ReleaseAllChannels();

  ASSERT_TRUE(lexer->LoadGame(1));
  EXPECT_FALSE(bgm().isLoaded());  // the music played once: silence
  EXPECT_TRUE(se().isPlaying());
  EXPECT_EQ(se().loadedName(), "wav\\rain.wav");
  // Thirty steps of 100 ms make 3 s, longer than the 2000 ms rain tone. Still playing therefore
  // means it looped.
  for (int i = 0; i < 30; ++i) {  // three seconds: it loops
    headless.clock.advance(100);
    channels->pollUpdate();
  }
  EXPECT_TRUE(se().isPlaying());
  // Slot 0 holds the bg1 picture, and slot 6 holds the window frame at the window command's
  // position.
  EXPECT_TRUE(slot(0).isLoaded());
  EXPECT_EQ(slot(0).name(), "cg\\back.bmp");
  EXPECT_TRUE(slot(5).isLoaded());
  EXPECT_EQ(slot(6).name(), "cg\\frame.psd");
  EXPECT_EQ(slot(6).x(), 20);
  EXPECT_EQ(slot(6).y(), 440);
}

TEST_F(SaveDataTest, TheLoadedMusicLoopsFromTheStartWhenItIsTheOnePlayingOnce) {
  writeMusic("theme", 2);
  writeScript("s", "bgm2 theme\n");
  ASSERT_TRUE(load("s"));
  run();
  ASSERT_TRUE(bgm().isPlaying());
  // Ten steps of 100 ms move one second into the music. The 30000 bound only shows that playback
  // left the start.
  for (int i = 0; i < 10; ++i) {  // one second into the music
    headless.clock.advance(100);
    channels->pollUpdate();
  }
  ASSERT_GT(bgm().playPosition(), 30000u);
  // The save names the very music already playing; loading restarts it from the start instead of
  // keeping its position.
  dir.write("Save03.dat", record([](GameState& gs) { std::strcpy(gs.bgmName, "theme"); }));
  ASSERT_TRUE(lexer->LoadGame(3));
  EXPECT_EQ(bgm().loadedName(), "wav\\theme.wav");
  EXPECT_LT(bgm().playPosition(), 30000u);  // from the start
  // Forty steps of 100 ms make 4 s, twice the 2 s music, so still playing means it looped.
  for (int i = 0; i < 40; ++i) {            // four seconds: it loops
    headless.clock.advance(100);
    channels->pollUpdate();
  }
  EXPECT_TRUE(bgm().isPlaying());
}

TEST_F(SaveDataTest, AGameSavedThreeMessagesAfterAVoiceResumesAtTheVoice) {
  writeTone("v1", 300);
  headless.host.setAutoOk(true);
  writeScript("s", kWindow + "あいう\nvo v1\nかきく\nさしす\nたちつ\nなにぬ\n");
  ASSERT_TRUE(load("s"));
  std::strcpy(runtime->gameState.scriptName, "s");
  // window, the first message, vo, then three messages.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(lexer->Step());
  ASSERT_EQ(runtime->gameState.backlogIndex, 4);
  // resumePosition stays at the voice command through the three messages after it, so a save here
  // resumes at the voice.
  const int32_t vo = offsetIn("s", "vo v1");
  EXPECT_EQ(runtime->gameState.resumePosition, vo);
  ASSERT_TRUE(lexer->SaveGame(3));
  // The voice is released, so its name after the load comes from replaying the vo command.
  voice().release();

  runtime->gameState.clear();
  ASSERT_TRUE(lexer->LoadGame(3));
  EXPECT_EQ(lexer->position, vo);
  EXPECT_EQ(lexer->lineNumber, 3);
  run();
  EXPECT_EQ(voice().loadedName(), "wav\\v1.wav");
  // The three messages after the voice are shown again, then the fourth.
  ASSERT_EQ(runtime->gameState.backlogIndex, 8);
  EXPECT_EQ(logText(4), "かきく\n");
  EXPECT_EQ(logText(5), "さしす\n");
  EXPECT_EQ(logText(6), "たちつ\n");
  EXPECT_EQ(logText(7), "なにぬ\n");
}

TEST_F(SaveDataTest, ResumePositionsOutsideTheLines) {
  writeScript("s", "A=A+1 B=B+1\nC=C+1\n");
  // The file size in bytes; lexer->position must stay within 1 to size for every resume value.
  const int32_t size = static_cast<int32_t>(dir.read("scr/s.scr").size());
  struct Case {
    const char* name;
    int32_t resume;
    int a, b, c;  // variables after running from there
  };
  // 0 and negative offsets go to the start and run all three lines. The offset of "B=B" skips only
  // A. An offset at or past the size runs nothing.
  const Case cases[] = {
      {"0 starts after the format marker", 0, 1, 1, 1},
      {"a negative offset too", -40, 1, 1, 1},
      {"inside a line goes on from there", offsetIn("s", "B=B"), 0, 1, 1},
      {"the start of the second line", offsetIn("s", "C=C"), 0, 0, 1},
      {"the end ends the script", size, 0, 0, 0},
      {"past the end too", size + 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headless.host.clearBoxes();
    dir.write("Save06.dat", record([&](GameState& gs) { gs.resumePosition = c.resume; }));
    // Out-of-range offsets are clamped and still load; they are not refused as damaged.
    ASSERT_TRUE(lexer->LoadGame(6));
    EXPECT_GE(lexer->position, 1);
    EXPECT_LE(lexer->position, size);
    run();
    EXPECT_TRUE(endedNormally());
    EXPECT_EQ(errors().size(), 0u);
    EXPECT_EQ(var('A'), c.a);
    EXPECT_EQ(var('B'), c.b);
    EXPECT_EQ(var('C'), c.c);
  }
}

TEST_F(SaveDataTest, LastingFlagsAccumulateInSave00) {
  // Two play-throughs that unlock different pictures and flags.
  runtime->gameState.flags[1100] = 1;
  runtime->gameState.flags[1024] = 1;
  runtime->gameState.flags[10] = 1;  // not a lasting flag
  // Merges the lasting flags into Save00.dat, which is read back as the first play-through's file.
  runScript("flag_update\n");
  auto first = std::make_unique<GameState>();
  ASSERT_EQ(readSaveFile(&headless.files, "Save00.dat", *first), SaveImage::Ok);

  runtime->gameState.clear();
  runtime->gameState.flags[2047] = 1;
  runtime->gameState.variable('B') = 3;
  // The picture unlock alone sets flag 1300 and merges, without a flag_update.
  runScript("def_cg ev01 1300\nev1 ev01\n");  // the picture unlock merges too
  auto merged = std::make_unique<GameState>();
  ASSERT_EQ(readSaveFile(&headless.files, "Save00.dat", *merged), SaveImage::Ok);
  EXPECT_EQ(merged->flags[1100], 1);
  EXPECT_EQ(merged->flags[1024], 1);
  EXPECT_EQ(merged->flags[1300], 1);
  EXPECT_EQ(merged->flags[2047], 1);
  // Non-lasting flags and variables come from the current record: flag 10 is 0 and B is 3.
  EXPECT_EQ(merged->flags[10], 0);  // the rest is the current record's
  EXPECT_EQ(merged->variable('B'), 3);
  EXPECT_EQ(runtime->gameState.flags[1100], 0);  // the global record is not changed
  EXPECT_TRUE(systemBoxes().empty());
}

TEST_F(SaveDataTest, ADamagedSave00LosesTheOldFlagsAfterTheBox) {
  dir.write("Save00.dat", record([](GameState& gs) { gs.flags[1100] = 1; }));
  auto bytes = dir.read("Save00.dat");
  // Changes a byte inside the record while keeping the old checksum, so the read fails its check.
  bytes[176 + 1100] = 2;  // without fixing the checksum
  dir.write("Save00.dat", bytes);
  runtime->gameState.flags[1200] = 1;
  // The merge still reports success; after the box it goes on from the current record alone.
  EXPECT_TRUE(lexer->UpdateGlobalFlags());
  ASSERT_EQ(systemBoxes().size(), 1u);
  EXPECT_EQ(systemBoxes()[0], systemBox(4412, "セーブデータが壊れています", "Save00.dat"));
  auto merged = std::make_unique<GameState>();
  ASSERT_EQ(readSaveFile(&headless.files, "Save00.dat", *merged), SaveImage::Ok);
  EXPECT_EQ(merged->flags[1100], 0);
  EXPECT_EQ(merged->flags[1200], 1);
  // The damaged file was not kept as the backup.
  EXPECT_FALSE(std::filesystem::exists(dir.path("Save00.dat.bak")));
}

TEST_F(SaveDataTest, AFailedWriteKeepsThePreviousSave) {
  struct Case {
    const char* name;
    bool onlyCommit;
  };
  const Case cases[] = {{"the file cannot be created", false},
                        {"the bytes never reach the disk", true}};
  runtime->gameState.variable('A') = 1;
  // A good save first, so there is a previous file to keep.
  ASSERT_TRUE(lexer->SaveGame(8));
  const auto good = dir.read("Save08.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new wrapper for each case. The runtime gets a copy of the headless platform with only the
    // file system replaced, and it is put back before the wrapper is destroyed at the end of the
    // iteration.
    FailingWrites failing(headless.files, "Save08.dat", c.onlyCommit);
    platform::Platform p = headless.platform();
    p.files = &failing;
    runtime->setPlatform(p);
    headless.host.clearBoxes();
    runtime->gameState.variable('A') = 2;
    runtime->pressedButtons = kButtonOk;
    EXPECT_FALSE(lexer->SaveGame(8));
    ASSERT_EQ(systemBoxes().size(), 1u);
    EXPECT_EQ(systemBoxes()[0], systemBox(2877, "セーブできませんでした"));
    EXPECT_EQ(runtime->pressedButtons, 0u);
    // Whichever way the write fails, the slot file keeps the first save's bytes.
    EXPECT_EQ(dir.read("Save08.dat"), good);
    runtime->setPlatform(headless.platform());
  }
}

TEST_F(SaveDataTest, AFullDiskShowsOneBoxPerFileAndLogsEveryFailure) {
  // Save00.dat (the lasting unlocks) and the ".bak" copies may fail
  // silently as far as the game goes, but the player is told once per file.
  runtime->gameState.variable('A') = 1;
  // A good Save03.dat and Save00.dat exist before the size limit starts.
  ASSERT_TRUE(lexer->SaveGame(3));
  lexer->UpdateGlobalFlags();
  const auto save00 = dir.read("Save00.dat");
  headless.host.clearBoxes();
  {
    FileSizeLimit limit(1000);  // a file system that cannot take a record
    // Two merges under the limit: the log counts both failures, but Save00.dat and its backup give
    // one box each.
    lexer->UpdateGlobalFlags();
    lexer->UpdateGlobalFlags();
    runtime->gameState.variable('A') = 2;
    // The slot save fails after its backup copy's box, and then shows the system error box, making
    // four boxes in order.
    EXPECT_FALSE(lexer->SaveGame(3));
  }
  std::vector<std::string> texts;
  for (const auto& b : headless.host.boxes()) texts.push_back(b.spec.caption + "|" + b.spec.text);
  ASSERT_EQ(texts.size(), 4u);
  // rfind(..., 0) == 0 is a starts-with test, because the box text goes on with the failure's
  // details.
  auto boxFor = [&](const std::string& name) {
    return "KOBRE ver 1.32|" + name + " に書き込めません\n";
  };
  EXPECT_EQ(texts[0].rfind(boxFor("Save00.dat.bak"), 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind(boxFor("Save00.dat"), 0), 0u) << texts[1];
  EXPECT_NE(texts[1].find("File too large"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[2].rfind(boxFor("Save03.dat.bak"), 0), 0u) << texts[2];
  EXPECT_EQ(texts[3], "System Error|" + systemBox(2877, "セーブできませんでした"));
  // Every failure is in the log, the repeated merge too.
  int merges = 0;
  std::string log;
  for (const std::string& line : headless.log.lines()) {
    log += line + "\n";
    if (line.rfind("cannot write Save00.dat (", 0) == 0) ++merges;
  }
  EXPECT_EQ(merges, 2) << log;
  EXPECT_NE(log.find("cannot write Save03.dat ("), std::string::npos) << log;
  // The old files are whole, and no temporary is left.
  EXPECT_EQ(dir.read("Save00.dat"), save00);
  EXPECT_EQ(checkSaveImage(dir.read("Save03.dat")), SaveImage::Ok);
  for (const auto& e : std::filesystem::directory_iterator(dir.str()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(SaveDataTest, TwoProcessesMergingIntoOneFolderNeverLeaveAShortSave00) {
  // A desktop and a headless run of one game merge their lasting flags into
  // the same Save00.dat; the folder lock keeps them apart, and even without
  // it every write has a temporary of its own.
  auto a = record([](GameState& gs) { gs.flags[1500] = 1; });
  auto b = record([](GameState& gs) { gs.flags[1600] = 1; });
  dir.write("Save00.dat", a);
  std::vector<pid_t> children;
  // Two children each write their own image 400 times to the lasting file, while the parent keeps
  // reading it.
  for (const auto* image : {&a, &b}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child uses its own file system over the same folder.
      platform::PosixFileSystem files(dir.str(), dir.str() + "/.data");
      auto gs = std::make_unique<GameState>();
      // Copies the file image straight into the record, kGameStateSize bytes.
      std::memcpy(static_cast<void*>(gs.get()), image->data(), kGameStateSize);
      for (int i = 0; i < 400; ++i) writeSaveFile(&files, kLastingFileName, *gs);
      // _exit ends the child without running the exit handlers and static destructors it shares
      // with the parent.
      _exit(0);
    }
    children.push_back(child);
  }
  int shortReads = 0, reads = 0;
  // Reads go on while any child is still running, since waitpid with WNOHANG returns 0 for a
  // running child. Every read must equal one of the two whole images.
  for (bool running = true; running;) {
    running = false;
    for (pid_t child : children) running = running || waitpid(child, nullptr, WNOHANG) == 0;
    const auto now = dir.read("Save00.dat");
    ++reads;
    if (now != a && now != b) ++shortReads;
  }
  // A final blocking wait reaps both children.
  for (pid_t child : children) waitpid(child, nullptr, 0);
  EXPECT_EQ(shortReads, 0) << "of " << reads << " reads";
  const auto last = dir.read("Save00.dat");
  EXPECT_TRUE(last == a || last == b);
}

TEST_F(SaveDataTest, ThePreviousGoodSaveIsKeptAsBackup) {
  runtime->gameState.variable('A') = 1;
  ASSERT_TRUE(lexer->SaveGame(9));
  const auto first = dir.read("Save09.dat");
  // No backup after the first save, because no earlier file existed.
  EXPECT_FALSE(std::filesystem::exists(dir.path("Save09.dat.bak")));
  runtime->gameState.variable('A') = 2;
  ASSERT_TRUE(lexer->SaveGame(9));
  // The second save keeps the first file's bytes as the backup.
  EXPECT_EQ(dir.read("Save09.dat.bak"), first);
  EXPECT_EQ(dir.read("Save09.dat"), globalBytes());

  // A damaged slot file is reported on load and never pushes out the backup.
  auto damaged = dir.read("Save09.dat");
  // The damaged slot fails to load, and the save after it must not replace the backup with the
  // damaged bytes.
  damaged[100] ^= 1;
  dir.write("Save09.dat", damaged);
  EXPECT_FALSE(lexer->LoadGame(9));
  runtime->gameState.variable('A') = 3;
  ASSERT_TRUE(lexer->SaveGame(9));
  EXPECT_EQ(dir.read("Save09.dat.bak"), first);
}

TEST_F(SaveDataTest, AProcessKilledWhileSavingLeavesAWholeSave) {
  // A child saves two different records in turn as fast as it can; killed
  // at any moment, the slot file holds one of them whole.
  auto a = record([](GameState& gs) { gs.variable('A') = 1; });
  auto b = record([](GameState& gs) {
    gs.variable('A') = 2;
    std::memset(gs.backlog, 'x', sizeof gs.backlog);
  });
  dir.write("Save10.dat", a);
  for (int round = 0; round < 5; ++round) {
    // The child tells when its first two saves are done (a slow disk must
    // not end the round before any backup exists); the kill comes later.
    int ready[2];
    // The child writes one byte after its second save (i == 1). The parent blocks on the read
    // until then, so a backup exists before the kill.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::PosixFileSystem files(dir.str(), dir.str() + "/.data");
      auto gs = std::make_unique<GameState>();
      for (int i = 0;; ++i) {
        // Alternates b, a, b and so on. b also fills the backlog, so the two records differ over
        // many bytes and a partly written file would equal neither.
        const auto& image = i % 2 == 0 ? b : a;
        std::memcpy(static_cast<void*>(gs.get()), image.data(), kGameStateSize);
        writeSaveFile(&files, "Save10.dat", *gs);
        // (void)! discards write's result.
        if (i == 1) (void)!write(ready[1], "r", 1);
      }
    }
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // The parent closes both of its ends; the child keeps its own copies until it is killed.
    close(ready[1]);
    // The wait grows each round, 3, 7, 11, 15 and 19 ms, so the kill lands at different points in
    // the write cycle.
    usleep(static_cast<useconds_t>(3000 + round * 4000));
    // SIGKILL cannot be caught, so the child gets no chance to finish a write in progress.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto now = dir.read("Save10.dat");
    EXPECT_TRUE(now == a || now == b) << "round " << round;
  }
  // After the last round the backup must also be one of the two whole records.
  const auto bak = dir.read("Save10.dat.bak");
  EXPECT_TRUE(bak == a || bak == b);
}

}  // namespace
}  // namespace kobre::testing
