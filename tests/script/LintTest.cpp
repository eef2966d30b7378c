// The script linter on generated games: each kind of fault is found where
// it stands, a clean game gives nothing, and the messages are the ones the
// running game shows for the same lines.
#include "script/Lint.h"

#include <filesystem>
#include <string>
#include <vector>

#include "script/SystemPictures.h"
#include "tests/script/ScriptFixture.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/LzssCompressor.h"
#include "tools/writers/PsdWriter.h"
#include "tools/writers/WavWriter.h"

namespace kobre::testing {
namespace {

// Small files the runtime's readers take.
std::vector<uint8_t> tinyBmp() {
  const uint32_t pixels[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
  return writers::writeBmp24(2, 2, pixels);
}

std::vector<uint8_t> tinyPsd(uint16_t channels = 4) {
  writers::PsdDocument doc;
  doc.width = 2;
  doc.height = 2;
  doc.channels = channels;
  doc.mergedAlpha = channels == 4;
  doc.layers.push_back(writers::makePsdLayer(0, 0, 2, 2, [](int, int) { return 0xFF336699u; }));
  if (channels == 3) doc.layers[0].channelIds = {0, 1, 2};
  return writers::writePsd(doc);
}

std::vector<uint8_t> tinyWav() {
  const int16_t samples[4] = {0, 1000, -1000, 0};
  return writers::writePcmWave(samples, 22050, 1);
}

class LintTest : public ScriptFixture {
 protected:
  // A small game with everything the scripts below may name: a picture, a
  // sound, a movie, a second script, and the picture name "部屋" defined.
  void SetUp() override {
    writeScript("open",
                "define 部屋 bg_room\n"
                "window 0 20 440 710 150 25 20 29 4 frame 0 0\n"
                "change next\n");
    writeScript("next", "@top\ncls\n");
    dir.write("cg/bg_room.bmp", tinyBmp());
    dir.write("cg/frame.psd", tinyPsd());
    dir.write("wav/ok.wav", tinyWav());
    dir.write("mov/op.mpg", "mpg");
    writeSystemPictures(0);
  }

  // Every picture the runtime loads by itself, for one game.
  void writeSystemPictures(int game) {
    auto write = [&](const std::string& name) {
      if (name.substr(0, 4) == "wav\\") {
        dir.write("wav/" + name.substr(4), tinyWav());
        return;
      }
      dir.write("cg/" + name, name.substr(name.size() - 4) == ".bmp" ? tinyBmp() : tinyPsd());
    };
    for (const SystemPictureGroup& group : systemPictureGroups()) {
      for (std::string_view name : group.names) write(systemPictureName(name, game));
      if (game == 1)
        for (std::string_view name : group.secondGameOnly) write(std::string(name));
    }
  }

  std::vector<std::string> lint() {
    std::vector<std::string> lines;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path("scr")))
      names.push_back(e.path().filename().string());
    for (const LintFinding& f : lintGame(headless.platform(), names))
      lines.push_back(formatFinding(f));
    return lines;
  }
};

TEST_F(LintTest, CleanGameGivesNothing) {
  writeScript("good",
              "; a comment with { and }\n"
              "bg 部屋 FADE_IN\n"
              "sp 1 部屋 FADE_NONE\n"
              "bg gone FADE_OUT\n"
              "bgm1 ok\n"
              "vo ok\n"
              "movie mov\\op\n"
              "A=10/B+F5\n"
              "[A>=3&F10!0]{\n"
              "「台詞」\n"
              "[B=1]\n"
              "{\n"
              "goto top\n"
              "}\n"
              "}\n"
              "def_sel 一\n"
              "select 1\n"
              "change next\n"
              "@top\n"
              "ret\n");
  EXPECT_EQ(lint(), std::vector<std::string>{});
}

struct FaultCase {
  const char* script;    // UTF-8 lines of "bad.scr"
  const char* expected;  // the one report line
};

TEST_F(LintTest, FindsEachKindOfFault) {
  const std::string longWord(70, 'a');
  const std::string longLine = "; " + std::string(1100, 'x');
  const FaultCase cases[] = {
      {"cls\nfoo\n", "bad.scr:2: 未定義のコマンド foo"},
      {"cls 1\n", "bad.scr:1: 未定義のコマンド 1"},
      {"AB\n", "bad.scr:1: 代入になっていない AB"},
      {"[A=]{\n}\n", "bad.scr:1: 演算が途中で終わっている"},
      {"[A=1&]{\n}\n", "bad.scr:1: 演算が途中で終わっている"},
      {"[A= 1]{\n}\n", "bad.scr:1: 余分なスペースが入っている"},
      {"[A=1\n", "bad.scr:1: 改行で終わっている"},
      {"[A=1]cls\n", "bad.scr:1: 複文が開始されていない"},
      {"cls\n[A=1]{\ncls\n", "bad.scr:2: スクリプトの終わりになった"},
      {"cls\n}\n", "bad.scr:2: 括弧が閉じていない"},
      {"goto nowhere\n@else\ncls\n", "bad.scr:1: ラベルが見つからない nowhere"},
      {"change missing\n", "bad.scr:1: ファイルが存在しない scr\\missing.scr"},
      {"bg nopic FADE_IN\n",
       "bad.scr:1: ファイルが存在しない cg\\nopic.psd (cg\\nopic.bmp is read too)"},
      {"sp 1 bg_room2 FADE_NONE\n",
       "bad.scr:1: ファイルが存在しない cg\\bg_room2.psd (cg\\bg_room2.bmp is read too)"},
      // Arguments the commands refuse at run time.
      {"se ok\ncls\n", "bad.scr:2: パラメータが不正 cls"},
      {"bgm ok LOOPED\n", "bad.scr:1: パラメータが不正 LOOPED"},
      {"bg 部屋 FADEIN\n", "bad.scr:1: パラメータが不正 FADEIN"},
      {"fade FADE_INN\n", "bad.scr:1: パラメータが不正 FADE_INN"},
      {"wait two\n", "bad.scr:1: パラメータが不正 two"},
      {"se2 nosound\n", "bad.scr:1: ファイルが存在しない wav\\nosound.wav"},
      {"vo nosound\n", "bad.scr:1: ファイルが存在しない wav\\nosound.wav"},
      {"movie mov\\none\n", "bad.scr:1: ファイルが存在しない mov\\none.mpg"},
      {"def_sel 1\ndef_sel 2\ndef_sel 3\ndef_sel 4\ndef_sel 5\ndef_sel 6\ndef_sel 7\n"
       "def_sel 8\ndef_sel 9\ndef_sel 10\ndef_sel 11\n",
       "bad.scr:11: 選択肢はこれ以上登録できない 11"},
      {"sp 1x 部屋 FADE_NONE\n", "bad.scr:1: パラメータが不正 1x"},
  };
  for (const FaultCase& c : cases) {
    writeScript("bad", c.script);
    EXPECT_EQ(lint(), std::vector<std::string>{c.expected}) << c.script;
  }
  // A picture name fills its 64-byte argument: reported, then looked up cut.
  writeScript("bad", "bg1 " + longWord + "\n");
  const std::string cut(63, 'a');
  EXPECT_EQ(lint(), (std::vector<std::string>{"bad.scr:1: トークンが長すぎる " + cut,
                                              "bad.scr:1: ファイルが存在しない cg\\" + cut +
                                                  ".psd (cg\\" + cut + ".bmp is read too)"}));
  writeScript("bad", longLine + "\n");
  EXPECT_EQ(lint(), std::vector<std::string>{"bad.scr:1: １行が１０２４文字を超えている"});
}

TEST_F(LintTest, ChoicesCountFromTheLastSelect) {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "def_sel a\n";
  s += "select 1\n";
  for (int i = 0; i < 10; ++i) s += "def_sel a\n";
  writeScript("bad", s);
  EXPECT_EQ(lint(), std::vector<std::string>{});
}

TEST_F(LintTest, DefinesFromAnyScriptResolvePictureNames) {
  writeScript("bad", "bg 部屋 FADE_IN\nbg 廊下 FADE_IN\n");
  writeScript("zzz", "define 廊下 bg_room\n");
  EXPECT_EQ(lint(), std::vector<std::string>{});
}

TEST_F(LintTest, ScriptsAndPicturesInArchivesCount) {
  std::vector<uint8_t> bad;
  ASSERT_TRUE(writers::ScriptWriter().build("ev1 ev_a\nbgm1 music\nfoo\n", {}, bad));
  writers::ArchiveWriter scripts;
  scripts.add("packed.scr", bad);
  ASSERT_TRUE(scripts.writeFile(dir.str() + "/arc.scr", true));
  writers::ArchiveWriter pictures;
  pictures.add("ev_a.psd", writers::makePakEntry(tinyPsd()));
  ASSERT_TRUE(pictures.writeFile(dir.str() + "/arc.cg", true));
  writers::ArchiveWriter sounds;
  sounds.add("music.wav", tinyWav());
  ASSERT_TRUE(sounds.writeFile(dir.str() + "/arc.wav", false));
  EXPECT_EQ(lint(), std::vector<std::string>{"packed.scr:3: 未定義のコマンド foo"});
}

TEST_F(LintTest, MissingOpeningScriptIsReported) {
  std::filesystem::remove(dir.path("scr/open.scr"));
  const auto lines = lint();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("open.scr:0: オープンできません", 0), 0u) << lines[0];
}

// Pictures and sounds are opened with the runtime's readers: what they
// refuse is reported with their own box text at the line that names the
// file, once per file.
TEST_F(LintTest, PicturesAndSoundsAreReadAsTheRuntimeReadsThem) {
  std::vector<uint8_t> deep = tinyPsd();
  deep[23] = 16;  // 16 bits per channel
  dir.write("cg/deep.psd", deep);
  dir.write("cg/flat.psd", tinyPsd(3));
  dir.write("wav/broken.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
  writeScript("bad", "bg flat FADE_IN\nbg deep FADE_IN\nse2 broken\nbg deep FADE_IN\n");
  const auto lines = lint();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "bad.scr:2: PSD (316) 現在サポートしていない色深度 cg\\deep.psd");
  EXPECT_EQ(lines[1].rfind("bad.scr:3: ", 0), 0u) << lines[1];
}

// A group of system pictures is reported once, at the first line that needs
// it, with the pictures missing; a game that never opens a screen needs
// none of its pictures.
TEST_F(LintTest, MissingSystemPicturesAreGroupedByWhatNeedsThem) {
  std::filesystem::remove(dir.path("cg/_Ret.psd"));
  std::filesystem::remove(dir.path("cg/_iSave1.psd"));
  std::filesystem::remove(dir.path("cg/_MnBack1.bmp"));
  writeScript("bad", "cls\n「台詞」\n「台詞」\n");
  EXPECT_EQ(lint(), std::vector<std::string>{"bad.scr:2: ファイルが存在しない cg\\_Ret.psd "
                                             "cg\\_iSave1.psd (needed by every message)"});
  writeScript("bad", "menu\n");
  EXPECT_EQ(lint(), std::vector<std::string>{"bad.scr:1: ファイルが存在しない cg\\_MnBack1.bmp "
                                             "(needed by the title menu (menu))"});
  // The title menu also opens the game select and the extras, and plays
  // their music; the second game has pictures and music of its own.
  writeSystemPictures(0);
  std::filesystem::remove(dir.path("cg/_MnGsAnime.psd"));
  std::filesystem::remove(dir.path("cg/_KsBack21.bmp"));
  std::filesystem::remove(dir.path("wav/ki_01.wav"));
  std::filesystem::remove(dir.path("wav/ki_10.wav"));
  EXPECT_EQ(
      lint(),
      (std::vector<std::string>{
          "bad.scr:1: ファイルが存在しない wav\\ki_01.wav (needed by the title menu (menu))",
          "bad.scr:1: ファイルが存在しない cg\\_MnGsAnime.psd (needed by the game select (menu))",
          "bad.scr:1: ファイルが存在しない cg\\_KsBack21.bmp (needed by the recollection (extras))",
          "bad.scr:1: ファイルが存在しない wav\\ki_10.wav (needed by the music room (extras))"}));
  // A game that sets F1000 needs the second game's pictures too.
  writeSystemPictures(0);
  writeScript("bad", "F1000=1\nselect 1\n");
  EXPECT_EQ(lint(), std::vector<std::string>{"bad.scr:2: ファイルが存在しない cg\\_SelectSel2.psd "
                                             "(needed by choices (select))"});
  writeSystemPictures(0);
  writeSystemPictures(1);
  std::filesystem::remove(dir.path("cg/_CgBack52.bmp"));
  std::filesystem::remove(dir.path("wav/sd_11.wav"));
  writeScript("bad", "F1000=1\nmenu\n");
  EXPECT_EQ(
      lint(),
      (std::vector<std::string>{
          "bad.scr:2: ファイルが存在しない cg\\_CgBack52.bmp (needed by the picture gallery "
          "(extras))",
          "bad.scr:2: ファイルが存在しない wav\\sd_11.wav (needed by the music room (extras))"}));
}

// A script saved as UTF-8 (here with LF line ends and no marker byte) is
// named in one line instead of a fault on every line.
TEST_F(LintTest, Utf8ScriptIsNamedOnce) {
  dir.write("scr/utf.scr", "bg 部屋 FADE_IN\n「こんにちは」\nfoo\n");
  EXPECT_EQ(lint(), std::vector<std::string>{"utf.scr:1: UTF-8 text, not Shift-JIS (convert it: "
                                             "kobre-mkgame, or kobre-arc pack --from-utf8)"});
  // A BOM is enough, even on ASCII text.
  dir.write("scr/utf.scr",
            "\xEF\xBB\xBF"
            "cls\n");
  EXPECT_EQ(lint().size(), 1u);
}

// The linter's message for a line is the box the running game shows for it.
TEST_F(LintTest, MessagesMatchTheRunningGame) {
  const char* lines[] = {"foo\n", "AB\n", "[A=]{\n}\n", "goto nowhere\n", "[A=1\n]{\n}\n"};
  for (const char* line : lines) {
    writeScript("bad", line);
    const auto found = lint();
    ASSERT_FALSE(found.empty()) << line;
    headless.host.clearBoxes();
    runtime->defineTable.clear();
    writeScript("run", line);
    ASSERT_TRUE(load("run"));
    run(20);
    const auto heads = errorHeads();
    ASSERT_FALSE(heads.empty()) << line;
    std::string head = heads[0];  // "message detail"; no detail leaves a space
    while (!head.empty() && head.back() == ' ') head.pop_back();
    EXPECT_EQ(found[0], "bad.scr:1: " + head) << line;
  }
}

}  // namespace
}  // namespace kobre::testing
