/*
 * Tests the profile-file parser and how frame settings map onto it: integers in decimal or hex,
 * section and key lookup without regard to case, writes that keep unrelated lines, defaults when
 * no file exists, the key order written, the cutting of the hero name, and when the Extra section
 * appears. Each test builds a ProfileFile from literal text with profileOf and compares what it
 * saves through textOf, so expected files are written out as plain strings.
 */
#include "app/frame/SettingsFile.h"

#include <gtest/gtest.h>

#include <string>

#include "common/SjisText.h"

namespace kobre::frame {
namespace {

// Loads the raw bytes of the text with no terminator added, so the length of the view alone marks
// the end of the file.
ProfileFile profileOf(std::string_view text) {
  ProfileFile f;
  f.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return f;
}

// Saved bytes turned into a string so whole files, with their CRLF line ends, compare with one
// EXPECT_EQ.
std::string textOf(const ProfileFile& f) {
  auto bytes = f.save();
  return std::string(bytes.begin(), bytes.end());
}

// An empty optional means refused. Hex wraps as unsigned 32-bit, so 0xFFFFFFFF gives -1, while
// decimal above INT32_MAX is refused. Outer spaces are trimmed, but inner spaces, trailing
// letters, a bare 0x and a doubled sign are refused.
TEST(ProfileInteger, ReadsDecimalHexAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {" 12 ", 12},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0xFFFFFFFF", -1},
      {"abc", {}},
      {"", {}},
      {"12abc", {}},
      {"0x", {}},
      {"1 2", {}},
      {"2147483647", 2147483647},
      {"2147483648", {}},
      {"-2147483648", INT32_MIN},
      {"0x100000000", {}},
      {"--1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseProfileInteger(c.text), c.value) << c.text;
}

TEST(ProfileFile, ReadsNamesWithoutCaseAndTrimsValues) {
  // Mixes CRLF and LF line ends, pads key and value with spaces, and quotes a value; the read
  // strips the quotes and matches "message" against "Message" and "MESSAGE".
  ProfileFile f = profileOf("[message]\r\n  SPEED = 3 \r\nName=\"quoted\"\n[Other]\nSpeed=9\n");
  EXPECT_EQ(f.readInteger("Message", "Speed", 0), 3);
  EXPECT_EQ(f.readString("MESSAGE", "name", ""), "quoted");
  EXPECT_EQ(f.readInteger("Other", "Speed", 0), 9);
  EXPECT_EQ(f.readInteger("Missing", "Speed", 77), 77);
  EXPECT_EQ(f.readInteger("Message", "Missing", 78), 78);
  // find gives an empty optional for a missing key, and then the read calls above return their
  // default.
  EXPECT_FALSE(f.find("Message", "Missing").has_value());
}

TEST(ProfileFile, BooleansAreAnyNonZeroInteger) {
  ProfileFile f = profileOf("[A]\nx=7\ny=0\nz=abc\nw=-1\n");
  EXPECT_TRUE(f.readBool("A", "x", false));
  EXPECT_FALSE(f.readBool("A", "y", true));
  // z=abc is no integer, so the default comes back whichever it is, as the next line checks with
  // the opposite default.
  EXPECT_TRUE(f.readBool("A", "z", true));
  EXPECT_FALSE(f.readBool("A", "z", false));
  EXPECT_TRUE(f.readBool("A", "w", false));
}

TEST(ProfileFile, LongStringsAreCut) {
  std::string text = "[A]\nk=" + std::string(3000, 'x') + "\n";
  ProfileFile f = profileOf(text);
  // 3000 characters come back as exactly kMaxStringRead.
  EXPECT_EQ(f.readString("A", "k", "").size(), ProfileFile::kMaxStringRead);
}

TEST(ProfileFile, WritingKeepsOtherLinesAndAddsInPlace) {
  // New keys go after the last key of their section and before its blank line; a section not yet
  // in the file is added at the end. Every line saves with CRLF, including the comment.
  ProfileFile f = profileOf("; comment\n[Support]\nMail=a@b\n\n[Window]\nDisplay=1\n\n");
  f.writeInteger("Window", "Display", 0);
  f.writeInteger("Window", "Red", 5);
  f.writeString("Support", "Name", "me");
  f.writeString("Font", "Name", "x");
  EXPECT_EQ(textOf(f),
            "; comment\r\n[Support]\r\nMail=a@b\r\nName=me\r\n\r\n[Window]\r\nDisplay=0\r\n"
            "Red=5\r\n\r\n[Font]\r\nName=x\r\n");
}

TEST(Settings, FirstStartWithoutAFileGivesTheDefaults) {
  FrameSettings s;
  // An empty ProfileFile stands for a first start with no settings file.
  readSettings(ProfileFile(), s);
  EXPECT_TRUE(s.windowed);
  EXPECT_EQ(s.fontName, kSjisDefaultFontFace);
  EXPECT_EQ(s.fontStyle, 0);
  EXPECT_EQ(s.settings.messageSpeed, 0);
  EXPECT_TRUE(s.settings.messageReaded);
  EXPECT_EQ(s.settings.messageReadedLumi, 128);
  EXPECT_EQ(s.settings.skipWait, 5);
  EXPECT_FALSE(s.settings.skipVoice);
  EXPECT_FALSE(s.settings.skipEffect);
  EXPECT_TRUE(s.settings.skipCancel);
  EXPECT_TRUE(s.settings.skipUnread);
  EXPECT_EQ(s.settings.windowRed, 0);
  EXPECT_EQ(s.settings.windowGreen, 0);
  EXPECT_EQ(s.settings.windowBlue, 0);
  EXPECT_EQ(s.settings.windowAlpha, 128);
  EXPECT_EQ(s.settings.volumeBgm, 100);
  EXPECT_EQ(s.settings.volumeSe, 100);
  EXPECT_EQ(s.settings.volumeVoice, 100);
  EXPECT_EQ(std::string(s.settings.heroName), kSjisDefaultHeroName);
  EXPECT_TRUE(s.settings.saveOverWriteCheck);
  EXPECT_EQ(s.settings.effectSpeed, 16);
  EXPECT_FALSE(s.settings.voiceNext);
}

TEST(Settings, WritesEveryKeyInTheTableOrder) {
  ProfileFile f;
  // Written into an empty file, sections follow one another with no blank lines, in table order.
  writeSettings(f, defaultFrameSettings());
  std::string expected =
      "[Window]\r\nDisplay=1\r\nRed=0\r\nGreen=0\r\nBlue=0\r\nAlpha=128\r\n"
      "[Font]\r\nName=" +
      std::string(kSjisDefaultFontFace) +
      "\r\nStyle=0\r\n"
      "[Message]\r\nSpeed=0\r\nReaded=1\r\nReadedLumi=128\r\n"
      "[Skip]\r\nWait=5\r\nVoice=0\r\nEffect=0\r\nCancel=1\r\nUnread=1\r\n"
      "[Volume]\r\nBgm=100\r\nSe=100\r\nVoice=100\r\n"
      "[User]\r\nName=" +
      std::string(kSjisDefaultHeroName) +
      "\r\n[Save]\r\nOverWriteCheck=1\r\n[Effect]\r\nSpeed=16\r\n[Voice]\r\nNext=0\r\n";
  EXPECT_EQ(textOf(f), expected);
}

TEST(Settings, EdgeValuesReadAndWriteBack) {
  // Readed=7 reads as true and is written back as 1. Bgm=abc falls back to its default of 100. The
  // unknown Support section must survive the write.
  ProfileFile f = profileOf(
      "[Message]\nReaded=7\nSpeed=0x2\n[Volume]\nBgm=abc\nSe=-5\n[Font]\nStyle=7\n"
      "[User]\nName=\n[Support]\nMail=x@y\n");
  FrameSettings s;
  readSettings(f, s);
  EXPECT_TRUE(s.settings.messageReaded);
  EXPECT_EQ(s.settings.messageSpeed, 2);
  EXPECT_EQ(s.settings.volumeBgm, 100);
  EXPECT_EQ(s.settings.volumeSe, -5);  // not limited to the dialog's range
  EXPECT_EQ(s.fontStyle, 7);
  EXPECT_EQ(std::string(s.settings.heroName), "");  // present but empty
  writeSettings(f, s);
  EXPECT_EQ(f.readString("Message", "Readed", ""), "1");
  EXPECT_EQ(f.readString("Volume", "Bgm", ""), "100");
  EXPECT_EQ(f.readString("Support", "Mail", ""), "x@y");
}

TEST(Settings, HeroNameIsCutAtACharacterBoundary) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abcdefg", "abcdefg"},
      {"abcdefghij", "abcdefg"},
      {"\x82\xa0\x82\xa2\x82\xa4\x82\xa6", "\x82\xa0\x82\xa2\x82\xa4"},  // 4 wide -> 3
      {"a\x82\xa0\x82\xa2\x82\xa4", "a\x82\xa0\x82\xa2\x82\xa4"},        // exactly 7
      {"ab\x82\xa0\x82\xa2\x82\xa4", "ab\x82\xa0\x82\xa2"},              // 8 -> 6
      {"abcdef\x82", "abcdef"},  // a lead byte without its trail
  };
  for (const Case& c : cases) {
    Settings s;
    setHeroName(s, c.in);
    EXPECT_EQ(std::string(s.heroName), c.out) << c.in;
    // Every case, cut or not, leaves a terminator at index 7, so at most seven bytes of name are
    // kept.
    EXPECT_EQ(s.heroName[7], '\0');
  }
}

// Defaults alone write no Extra section; a changed value or a section already in the file makes it
// appear.
TEST(Settings, ExtraSectionIsReadAndWrittenOnlyOnceItHoldsSomething) {
  // Defaults: the file stays as the original settings write it.
  ProfileFile plain;
  writeSettings(plain, defaultFrameSettings());
  EXPECT_EQ(textOf(plain).find("[Extra]"), std::string::npos);

  FrameSettings s;
  readSettings(profileOf("[Extra]\nAutoWait=900\nWebSocket=1\nWebSocketPort=7000\nSpeech=7\n"), s);
  EXPECT_EQ(s.extra.autoWait, 900);
  // AutoWaitChar is absent from the text, so 80 is its default; Speech=7 reads as true and is
  // written back as 1.
  EXPECT_EQ(s.extra.autoWaitPerChar, 80);
  EXPECT_FALSE(s.extra.clipboard);
  EXPECT_TRUE(s.extra.webSocket);
  EXPECT_EQ(s.extra.webSocketPort, 7000);
  EXPECT_TRUE(s.extra.speech);
  ProfileFile written;
  writeSettings(written, s);
  EXPECT_NE(textOf(written).find("[Extra]\r\nAutoWait=900\r\nAutoWaitChar=80\r\nClipboard=0\r\n"
                                 "WebSocket=1\r\nWebSocketPort=7000\r\nSpeech=1\r\n"),
            std::string::npos)
      << textOf(written);

  // Turned back to the defaults, a section already there is kept up to date.
  ProfileFile again = profileOf("[Extra]\nSpeech=1\n");
  writeSettings(again, defaultFrameSettings());
  EXPECT_EQ(again.readInteger("Extra", "Speech", 7), 0);
  // The existing section is rewritten in full, so keys it lacked get their defaults, such as the
  // port 6677.
  EXPECT_EQ(again.readInteger("Extra", "WebSocketPort", 0), 6677);
}

TEST(Settings, FontStyleCodes) {
  // The first flag sets bit 0 and the second sets bit 1, so both together give 3.
  EXPECT_EQ(fontStyleCode(false, false), 0);
  EXPECT_EQ(fontStyleCode(true, false), 1);
  EXPECT_EQ(fontStyleCode(false, true), 2);
  EXPECT_EQ(fontStyleCode(true, true), 3);
}

}  // namespace
}  // namespace kobre::frame
