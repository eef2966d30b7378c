// Auto mode, message text for readers and self-voicing in the message and
// choice waits, on generated scripts: the timing of auto mode in virtual
// time, what the clipboard / socket and the speech service are handed, and
// that none of it happens while it is off.
#include "script/PlayerAids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/SceneFixture.h"
#include "tools/writers/WavWriter.h"

namespace kobre::testing {
namespace {

const std::string kWindow = "window 0 20 440 760 150 30 20 30 4 frame 0 0\n";
const std::string kChoiceWindow = "window_sel 1 100 100 300 40 10 8 20 1 0 50 box 0 0\n";

// What the clipboard and the socket would have got.
class RecordingTextOut : public platform::TextOut {
 public:
  struct Sent {
    std::string text;
    bool clipboard, socket;
  };
  bool serve(int port) override {
    ports.push_back(port);
    return true;
  }
  void publish(std::string_view utf8, bool toClipboard, bool toSocket) override {
    sent.push_back({std::string(utf8), toClipboard, toSocket});
  }
  std::vector<int> ports;
  std::vector<Sent> sent;
};

// A speech service that records what it was asked to read.
class RecordingSpeech : public platform::Speech {
 public:
  bool available(std::string& why) override {
    if (!engine) why = "no engine here";
    return engine;
  }
  void say(std::string_view utf8, int volume) override {
    said.emplace_back(utf8);
    volumes.push_back(volume);
  }
  void stop() override { ++stops; }
  bool engine = true;
  std::vector<std::string> said;
  std::vector<int> volumes;
  int stops = 0;
};

class PlayerAidsTest : public SceneFixture {
 protected:
  PlayerAidsTest() {
    systemPictures();
    psd("frame", 760, 150, 0x80000000);
    bmp("box", 300, 40, 0x203040);
    runtime->settings.messageSpeed = 3;  // whole messages at once: the delays are the auto mode's
    dir.write("wav/v1.wav",
              writers::writePcmWave(writers::makeSineWave(44100 * 3, 44100, 2, 440.0), 44100, 2));
  }
  int logIndex() const { return runtime->gameState.backlogIndex; }

  // Runs script and returns the virtual time from the message's drawing to
  // its advance (0 when it did not advance within 4000 polls).
  uint64_t timeToAdvance(const std::string& script) {
    uint64_t drawn = 0, advanced = 0;
    const int before = logIndex();
    const uint64_t limit = headless.host.polls() + 4000;
    headless.host.onPump([&] {
      if (headless.host.polls() > limit) runtime->closing = true;
    });
    onCompose = [&] {
      if (drawn == 0 && slot(128).isLoaded()) drawn = headless.clock.now();
      if (advanced == 0 && logIndex() != before) advanced = headless.clock.now();
    };
    runScript(script, 20000);
    onCompose = nullptr;
    headless.host.onPump({});
    runtime->closing = false;
    if (logIndex() == before) return 0;
    if (advanced == 0) advanced = headless.clock.now();
    return advanced - drawn;
  }
};

TEST(AutoDelay, BasePlusEveryCharacter) {
  struct Case {
    const char* name;
    std::string cp932;
    int base, perChar;
    uint32_t ms;
  } cases[] = {
      {"empty", "", 1500, 80, 1500},
      {"three two-byte characters", platform::utf8ToCp932("あいう"), 1500, 80, 1740},
      {"one-byte characters count half", "abcd", 1500, 80, 1660},
      {"line breaks count nothing", platform::utf8ToCp932("あ\nい\r\n"), 1000, 100, 1200},
      {"negative settings count as none", platform::utf8ToCp932("あい"), -5, -80, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(autoDelay(c.cp932, c.base, c.perChar), c.ms) << c.name;
}

TEST_F(PlayerAidsTest, ReaderTextPutsTheHeroInAndBreaksLines) {
  EXPECT_EQ(readerText(*runtime, sj("●●さん\\nこんにちは\n")), "遥斗さん\nこんにちは\n");
  // The backslash that is a two-byte character's second byte ("ソ") stays.
  EXPECT_EQ(readerText(*runtime, sj("ソn")), "ソn");
}

TEST_F(PlayerAidsTest, AutoModeAdvancesAfterTheVoiceAndTheDelay) {
  runtime->settings.skipUnread = false;
  runScript(kWindow);
  struct Case {
    const char* name;
    std::string script;
    bool skip;
    uint64_t minMs, maxMs;  // from the drawing (seen a frame late) to the advance
  };
  const std::vector<Case> cases = {
      {"unvoiced: base + 3 characters", "あいう\n", false, 1720, 1800},
      {"voiced: after its 3 s voice", "vo v1\nあいう\n", false, 4720, 4850},
      {"skip mode wins while both are on", "かきく\n", true, 4980, 5100},
  };
  setAutoMode(*runtime, true);
  EXPECT_TRUE(headless.host.menu("MnAuto").checked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lexer->SetSkip(c.skip);
    const uint64_t ms = timeToAdvance(c.script);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_TRUE(runtime->autoMode);
  }
  // Off, the message waits for the player as it always did.
  lexer->SetSkip(false);
  setAutoMode(*runtime, false);
  EXPECT_FALSE(headless.host.menu("MnAuto").checked);
  headless.host.setInput({input(nextPoll() + 2000, kButtonOk)});
  const uint64_t start = headless.host.polls();
  EXPECT_GT(timeToAdvance("さしす\n"), 0u);
  EXPECT_GE(headless.host.polls(), start + 2000);
}

TEST_F(PlayerAidsTest, AutoModeNeverPicksAChoiceAndAChoiceEndsIt) {
  runScript(kWindow + kChoiceWindow);
  setAutoMode(*runtime, true);
  // Down then Ok picks the first label; auto mode alone would wait forever.
  headless.host.setInput({input(nextPoll() + 50, kButtonDown), input(nextPoll() + 51, 0),
                          input(nextPoll() + 52, kButtonOk)});
  const uint64_t start = headless.host.polls();
  runScript("def_sel あ\ndef_sel い\nselect 1\n");
  EXPECT_EQ(var('S'), 1);
  EXPECT_GE(headless.host.polls(), start + 52);
  EXPECT_FALSE(runtime->autoMode);
  EXPECT_FALSE(headless.host.menu("MnAuto").checked);
}

TEST_F(PlayerAidsTest, TextGoesOutOnlyWhereThePlayerAsked) {
  RecordingTextOut out;
  runtime->platform.textOut = &out;
  headless.host.setAutoOk(true);
  runScript(kWindow + "●●です\n");
  EXPECT_TRUE(out.sent.empty());  // everything off: nothing goes out

  struct Case {
    bool clipboard, socket;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    out.sent.clear();
    runtime->extra.clipboard = c.clipboard;
    runtime->extra.webSocket = c.socket;
    headless.host.setInput({input(nextPoll() + 3, kButtonDown), input(nextPoll() + 4, 0),
                            input(nextPoll() + 5, kButtonOk), input(nextPoll() + 6, 0)});
    runScript(kChoiceWindow + "def_sel はい\ndef_sel NULL\ndef_sel いいえ\nselect 1\nあ\\nい\n");
    ASSERT_EQ(out.sent.size(), 2u);
    // A choice is its labels, one per line; then the message, line breaks as it has them.
    EXPECT_EQ(out.sent[0].text, "はい\nいいえ\n");
    EXPECT_EQ(out.sent[1].text, "あ\nい\n");
    for (const auto& s : out.sent) {
      EXPECT_EQ(s.clipboard, c.clipboard);
      EXPECT_EQ(s.socket, c.socket);
    }
  }
  out.sent.clear();
  runtime->extra = ExtraSettings{};
  runScript("かきく\n");
  EXPECT_TRUE(out.sent.empty());
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerAidsTest, SelfVoicingReadsUnvoicedMessagesAndLabelsUnderTheCursor) {
  RecordingSpeech speech;
  runtime->platform.speech = &speech;
  runtime->settings.volumeVoice = 70;
  headless.host.setAutoOk(true);
  runScript(kWindow + "あいう\n");
  EXPECT_TRUE(speech.said.empty());  // off

  runtime->extra.speech = true;
  runScript("●●の声\nvo v1\nかきく\nさしす\n");
  // The voiced message is heard already; the others are read at the voice volume.
  EXPECT_EQ(speech.said, (std::vector<std::string>{"遥斗の声\n", "さしす\n"}));
  EXPECT_EQ(speech.volumes, (std::vector<int>{70, 70}));

  speech.said.clear();
  headless.host.setAutoOk(false);
  headless.host.setInput({input(nextPoll() + 3, kButtonDown), input(nextPoll() + 4, 0),
                          input(nextPoll() + 5, kButtonDown), input(nextPoll() + 6, 0),
                          input(nextPoll() + 7, kButtonOk)});
  runScript(kChoiceWindow + "def_sel はい\ndef_sel いいえ\nselect 1\n");
  EXPECT_EQ(var('S'), 2);
  EXPECT_EQ(speech.said, (std::vector<std::string>{"はい", "いいえ"}));

  // Turned off (the V key), the reading stops.
  setSpeech(*runtime, false);
  EXPECT_EQ(speech.stops, 1);
}

TEST_F(PlayerAidsTest, NoSpeechEngineIsSaidOnceAndNothingIsRead) {
  RecordingSpeech speech;
  speech.engine = false;
  runtime->platform.speech = &speech;
  runtime->extra.speech = true;
  headless.host.setAutoOk(true);
  runScript(kWindow + "あいう\nかきく\n");
  EXPECT_TRUE(speech.said.empty());
  int lines = 0;
  for (const std::string& line : headless.log.lines())
    if (line == "self-voicing: no engine here; nothing is read aloud") ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(PlayerAidsTest, TheSettingsReachThePlatform) {
  RecordingTextOut out;
  runtime->platform.textOut = &out;
  applyExtraSettings(*runtime);
  runtime->extra.webSocket = true;
  runtime->extra.webSocketPort = 7001;
  applyExtraSettings(*runtime);
  EXPECT_EQ(out.ports, (std::vector<int>{0, 7001}));
}

}  // namespace
}  // namespace kobre::testing
