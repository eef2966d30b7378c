// Whole headless runs of generated games with what players bring from other
// engines: auto mode in virtual time, F5 / F9 quick save and load, the
// message text for readers (--text-out and the loopback WebSocket), the key
// lines of the input file, and a run with everything off that must leave the
// same bytes as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/frame/MainFrame.h"
#include "app/frame/RuntimeEngine.h"
#include "common/Buttons.h"
#include "script/GameState.h"
#include "script/Runtime.h"
#include "tests/app/ScriptGame.h"
#include "tests/storage/TempFolder.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/PsdWriter.h"
#include "tools/writers/WavWriter.h"

// Last: Qt's keywords would clash with names in the headers above.
#include <QCoreApplication>
#include <QTcpServer>
#ifdef KOBRE_HAVE_WEBSOCKETS
#include <QWebSocket>

#include "platform/qt/QtTextOut.h"
#include "tests/platform/qt/DesktopTestApp.h"
#endif

namespace kobre::testing {
namespace {

using app::HeadlessOptions;
using app::HeadlessRunner;
using platform::headless::InputStep;

// Every generated script starts with this line so its messages have a window.
const std::string kWindow = "window 0 20 440 760 150 30 20 30 4 frame 0 0\n";

// A game folder: the open script in the script archive; the message
// window's, wait cursor's, icons' and choice highlight's pictures and a
// two-second voice "v1" as loose files; settings that show messages whole
// (so the waits measured are the engine's own).
class Game {
 public:
  // The story script is written as a second archive entry only when given; an empty ini writes no
  // KOBRE.ini at all.
  explicit Game(const std::string& openScript, const std::string& ini = "[Message]\nSpeed=3\n",
                const std::string& storyScript = "") {
    if (storyScript.empty())
      writeScriptArchives(dir, {{"open.scr", openScript}});
    else
      writeScriptArchives(dir, {{"open.scr", openScript}, {"story.scr", storyScript}});
    dir.write("cg/frame.bmp",
              writers::writeBmp24(760, 150, std::vector<uint32_t>(760 * 150, 0x101010)));
    dir.write("cg/box.bmp",
              writers::writeBmp24(300, 40, std::vector<uint32_t>(300 * 40, 0x203040)));
    for (const char* icon : {"Log", "Save", "Load"}) {
      psd(std::string("_i") + icon + "Anm1", 40, 30);
      for (const char* n : {"1", "2"}) {
        psd(std::string("_i") + icon + n, 40, 30);
        psd(std::string("_i") + icon + "Sel" + n, 40, 30);
      }
    }
    psd("_Ret", 16, 16);
    psd("_SelectSel1", 300, 40);
    psd("_SelectSel2", 300, 40);
    dir.write("wav/v1.wav",
              writers::writePcmWave(writers::makeSineWave(44100 * 2, 44100, 2, 440.0), 44100, 2));
    if (!ini.empty()) dir.write("KOBRE.ini", ini);
  }
  // Writes a one-layer PSD whose single layer covers the whole canvas in one solid colour.
  void psd(const std::string& name, int w, int h) {
    writers::PsdDocument doc;
    doc.width = static_cast<uint32_t>(w);
    doc.height = static_cast<uint32_t>(h);
    doc.layers.push_back(writers::makePsdLayer(0, 0, w, h, [](int, int) { return 0xFF80C040u; }));
    dir.write("cg/" + name + ".psd", writers::writePsd(doc));
  }
  void input(std::string_view text) { dir.write("input.txt", text); }
  std::string path(const std::string& name) const { return dir.str() + "/" + name; }
  bool has(const std::string& name) const { return std::filesystem::exists(path(name)); }
  std::vector<uint8_t> read(const std::string& name) const { return dir.read(name); }
  TempFolder dir;
};

struct RunResult {
  int code;
  std::string out, err;
};

// Points the runner at the game folder, and at input.txt only when one was written; setup runs
// before run, so pump hooks are in place from the first poll.
RunResult play(Game& game, HeadlessOptions o,
               const std::function<void(HeadlessRunner&)>& setup = {}) {
  o.gameFolder = game.dir.str();
  if (game.has("input.txt")) o.inputFile = game.path("input.txt");
  std::ostringstream out, err;
  HeadlessRunner runner(std::move(o), out, err);
  if (setup) setup(runner);
  const int code = runner.run();
  return {code, out.str(), err.str()};
}

// Reads dumped bytes as a GameState; on a size mismatch it records a failure and returns the
// zero-initialised state.
GameState stateOf(const std::vector<uint8_t>& bytes) {
  GameState state{};
  EXPECT_EQ(bytes.size(), sizeof state);
  if (bytes.size() == sizeof state) std::memcpy(&state, bytes.data(), sizeof state);
  return state;
}

// The script-error box printed when a script runs off its end; tests check the output starts with
// it.
const std::string kEnded = "BOX\tスクリプトエラー\t最後まで実行しました";

// "3 key F5" means poll 3, virtual key kVkF1 + 4, no buttons; "-" releases everything; "+" joins
// keys and letters are taken case-insensitively, so "f9+a+V" gives F9, 'A' and 'V'.
TEST(PlayerAidsInput, KeyLinesHoldKeys) {
  std::vector<InputStep> steps;
  std::string error;
  ASSERT_TRUE(app::parseInputScript("3 key F5\n4 -\n9 key f9+a+V\n", steps, error)) << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].poll, 3u);
  EXPECT_EQ(steps[0].keys, (std::vector<int>{platform::kVkF1 + 4}));
  EXPECT_EQ(steps[0].buttons, 0u);
  EXPECT_TRUE(steps[1].keys.empty());
  EXPECT_EQ(steps[2].keys, (std::vector<int>{platform::kVkF1 + 8, 'A', 'V'}));
  for (const char* bad :
       {"3 key", "3 key F13", "3 key F0", "3 key AB", "3 key F5+", "x key A", "3 key A 1,2"}) {
    EXPECT_FALSE(app::parseInputScript(std::string("1 Ok\n") + bad + "\n", steps, error)) << bad;
    // rfind with position 0 can only match at the start, making this a starts-with check.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  }
  HeadlessOptions o;
  ASSERT_TRUE(app::parseHeadlessArguments({"--text-out", "t.txt", "g"}, o, error)) << error;
  EXPECT_EQ(o.textOut, "t.txt");
}

// The virtual time from each message's drawing (its wait cursor) to its
// advance (the backlog grows), message by message.
std::vector<uint64_t> advanceTimes(Game& game, RunResult& run) {
  // drawn holds the first pump at which the wait cursor in slot 128 is loaded; each backlog step
  // records the time since then and clears it, so the next message starts over.
  std::vector<uint64_t> times;
  HeadlessOptions o;
  o.maxPolls = 3000;
  uint64_t drawn = 0;
  int logged = 0;
  run = play(game, o, [&](HeadlessRunner& runner) {
    runner.onPump([&] {
      const Runtime& rt = runner.engine().runtime();
      const uint64_t now = runner.headless().clock.now();
      const DIBSprite* cursor = rt.spriteSlots[128];
      if (drawn == 0 && cursor != nullptr && cursor->isLoaded()) drawn = now;
      if (rt.gameState.backlogIndex != logged) {
        logged = rt.gameState.backlogIndex;
        times.push_back(now - drawn);
        drawn = 0;
      }
    });
  });
  return times;
}

// With no input auto mode stays off, nothing advances and polls run out; pressing A at poll 1 and
// releasing at poll 2, or choosing the menu item, turns it on.
TEST(PlayerAidsRun, AutoModeAdvancesAnUnvoicedAndAVoicedMessage) {
  struct Case {
    const char* name;
    const char* input;
    bool advances;
  } cases[] = {
      {"off: the messages wait for the player", "", false},
      {"the A key", "1 key A\n2 -\n", true},
      {"the menu item", "1 menu MnAuto\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game(kWindow + "あいう\nvo v1\nかきく\n");
    // An empty input string writes no input file, so play passes no input path.
    if (c.input[0] != 0) game.input(c.input);
    RunResult run{};
    const std::vector<uint64_t> times = advanceTimes(game, run);
    if (!c.advances) {
      EXPECT_EQ(run.code, app::kExitPollsRanOut) << run.err;
      EXPECT_TRUE(times.empty());
      continue;
    }
    EXPECT_EQ(run.code, app::kExitNormal) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(kEnded, 0), 0u) << run.out;
    ASSERT_EQ(times.size(), 2u);
    // 1500 ms + 3 x 80 ms; the voiced one after its two-second voice too.
    EXPECT_GE(times[0], 1740u - 40u);
    EXPECT_LE(times[0], 1740u + 120u);
    // The voiced message waits for its 2000 ms voice as well: 3740 ms, with 150 ms allowed late.
    EXPECT_GE(times[1], 2000u + 1740u - 40u);
    EXPECT_LE(times[1], 2000u + 1740u + 150u);
  }
}

TEST(PlayerAidsRun, AutoModeShowsItsCheckAndAChoiceEndsIt) {
  Game game(kWindow +
            "window_sel 1 100 100 300 40 10 8 20 1 0 50 box 0 0\n"
            "あいう\ndef_sel はい\ndef_sel いいえ\nselect 1\n");
  game.input("1 key A\n2 -\n");
  bool checkedWhileOn = false, offAtTheChoice = false, seenChoice = false;
  HeadlessOptions o;
  o.maxPolls = 1000;
  RunResult run = play(game, o, [&](HeadlessRunner& runner) {
    runner.onPump([&] {
      const Runtime& rt = runner.engine().runtime();
      const bool checked = runner.headless().host.menu("MnAuto").checked;
      // The menu check is sampled on each pump while auto mode is on, keeping the last value seen.
      if (rt.autoMode) checkedWhileOn = checked;
      // Only the first pump with a choice waiting counts: by then auto mode and its check must
      // both be off.
      if (rt.choiceWaiting && !seenChoice) {
        seenChoice = true;
        offAtTheChoice = !rt.autoMode && !checked;
      }
    });
  });
  // The message went on by itself; the choice waits for the player.
  EXPECT_EQ(run.code, app::kExitPollsRanOut) << run.err;
  EXPECT_TRUE(checkedWhileOn);
  ASSERT_TRUE(seenChoice);
  EXPECT_TRUE(offAtTheChoice);
}

// F5 at the first message, Ok, F9 at the second: the game is back at the
// first message exactly as it was saved.
TEST(PlayerAidsRun, QuickSaveAndLoadRestoreTheScene) {
  const std::string open = kWindow + "change story\n";
  const std::string story = "A=1\nvo v1\nあいう\nA=2\nかきく\n";
  HeadlessOptions o;
  o.maxPolls = 500;

  // This run has no input, so its dump is the state while waiting at the first message, with A
  // already 1.
  Game plain(open, "[Message]\nSpeed=3\n", story);  // waits at the first message all along
  o.dumpState = plain.path("state.dat");
  play(plain, o);
  const std::vector<uint8_t> waiting = plain.read("state.dat");
  EXPECT_EQ(stateOf(waiting).variable('A'), 1);

  Game game(open, "[Message]\nSpeed=3\n", story);
  // F5 at poll 50, Ok at 100, F9 at 300, each key released on the next poll.
  game.input("50 key F5\n51 -\n100 Ok\n101 -\n300 key F9\n301 -\n");
  o.dumpState = game.path("state.dat");
  // Sprite dumps at poll 52, just after the save, and at 250, after the notice should have gone.
  o.spriteDumps = {{game.path("notice.txt"), 52}, {game.path("later.txt"), 250}};
  int aBeforeLoad = 0;
  uint64_t noticeFrom = 0, noticeTo = 0;
  RunResult run = play(game, o, [&](HeadlessRunner& runner) {
    runner.onPump([&] {
      const Runtime& rt = runner.engine().runtime();
      // Poll 290 is after Ok and before F9, so A there shows the game had moved on.
      if (runner.headless().host.polls() == 290) aBeforeLoad = rt.gameState.variable('A');
      if (rt.noticeShown) {
        noticeTo = runner.headless().clock.now();
        // noticeFrom keeps the first time the notice was seen and noticeTo the last, so their
        // difference is how long it stayed, about 1000 ms.
        if (noticeFrom == 0) noticeFrom = noticeTo;
      }
    });
  });
  EXPECT_EQ(run.code, app::kExitPollsRanOut) << run.out << run.err;
  // No BOX line at all: nothing failed and the script never ran off its end.
  EXPECT_EQ(run.out.find("BOX"), std::string::npos) << run.out;
  EXPECT_EQ(aBeforeLoad, 2);  // Ok had moved on before F9
  ASSERT_TRUE(game.has("QuickSave.dat"));
  const std::vector<uint8_t> saved = game.read("QuickSave.dat");
  EXPECT_EQ(saved.size(), kGameStateSize);
  // The quick save and the final state after F9 both equal the plain run's waiting state byte for
  // byte.
  EXPECT_TRUE(saved == waiting);
  EXPECT_TRUE(game.read("state.dat") == waiting);
  // The notice shows in the top-left corner, and is gone a second later.
  const auto notice = game.read("notice.txt");
  EXPECT_NE(
      std::string(notice.begin(), notice.end()).find("129\ttext\tクイックセーブしました\t8\t8\t1"),
      std::string::npos)
      << std::string(notice.begin(), notice.end());
  const auto later = game.read("later.txt");
  EXPECT_EQ(std::string(later.begin(), later.end()).find("129\t"), std::string::npos);
  EXPECT_GE(noticeTo - noticeFrom, 1000u - 40u);
  EXPECT_LE(noticeTo - noticeFrom, 1000u + 40u);
}

// The quick file's name follows flag F1000: unset gives QuickSave.dat, F1000=1 gives
// QuickSave2.dat, whether saved by key or by menu.
TEST(PlayerAidsRun, QuickFilesPerGameFromKeysAndMenu) {
  struct Case {
    const char* name;
    const char* flag;
    const char* input;
    const char* file;
  } cases[] = {
      {"F5 in the first game", "", "30 key F5\n31 -\n", "QuickSave.dat"},
      {"the menu in the second game", "F1000=1\n", "30 menu MnQuickSave\n", "QuickSave2.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game(kWindow + c.flag + "B=7\nあいう\n");
    game.input(c.input);
    HeadlessOptions o;
    o.maxPolls = 100;
    play(game, o);
    EXPECT_TRUE(game.has(c.file));
    // Bools add as 0 or 1, so exactly one quick file must exist.
    EXPECT_EQ(game.has("QuickSave.dat") + game.has("QuickSave2.dat"), 1);
    if (game.has(c.file)) {
      EXPECT_EQ(stateOf(game.read(c.file)).variable('B'), 7);
    }
  }
}

TEST(PlayerAidsRun, QuickLoadOfNothingDoesNothingAndOfDamageGivesTheSlotsBox) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "missing");
    Game game(kWindow + "A=4\nあいう\nA=5\n");
    // The damaged file has the right size, kGameStateSize, but is one repeated byte.
    if (damaged) game.dir.write("QuickSave.dat", std::string(kGameStateSize, '\x55'));
    game.input("30 key F9\n31 -\n60 menu MnQuickLoad\n");
    HeadlessOptions o;
    o.maxPolls = 100;
    o.dumpState = game.path("state.dat");
    RunResult run = play(game, o);
    EXPECT_EQ(run.code, app::kExitPollsRanOut) << run.err;
    // The same box a damaged slot gives, once for the key and once for the menu.
    const std::string box = "BOX\tSystem Error\tSaveData (2926)\\nセーブデータが壊れています ";
    size_t boxes = 0;
    // Counts every occurrence, each search starting one past the last hit.
    for (size_t at = run.out.find(box); at != std::string::npos; at = run.out.find(box, at + 1))
      ++boxes;
    EXPECT_EQ(boxes, damaged ? 2u : 0u) << run.out;
    EXPECT_EQ(run.out.find("セーブデータがありません"), std::string::npos) << run.out;
    // Neither a missing nor a damaged file moves the game: A stays 4.
    EXPECT_EQ(stateOf(game.read("state.dat")).variable('A'), 4);  // still at the message
  }
}

// Each message goes out followed by a form-feed line; the "●●" marks become the hero name, the
// escaped \n in the script becomes a line break, and a choice's options form one block.
TEST(PlayerAidsRun, TextOutHoldsEveryMessageAndChoice) {
  Game game(kWindow +
            "window_sel 1 100 100 300 40 10 8 20 1 0 50 box 0 0\n"
            "●●です\nかきく\\nけこ\ndef_sel はい\ndef_sel いいえ\nselect 1\nさしす\n");
  HeadlessOptions o;
  o.autoOk = true;
  o.autoChoose = app::AutoChoose::First;
  o.maxPolls = 2000;
  o.textOut = game.path("text.txt");
  RunResult run = play(game, o);
  EXPECT_EQ(run.code, app::kExitNormal) << run.err;
  const auto text = game.read("text.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "遥斗です\n\f\nかきく\nけこ\n\f\nはい\nいいえ\n\f\nさしす\n\f\n");
}

TEST(PlayerAidsRun, SelfVoicingWithoutASpeechServiceSaysSoOnce) {
  Game game(kWindow + "あいう\nかきく\n", "[Message]\nSpeed=3\n[Extra]\nSpeech=1\n");
  HeadlessOptions o;
  o.autoOk = true;
  o.maxPolls = 1000;
  std::vector<std::string> log;
  RunResult run = play(game, o, [&](HeadlessRunner& runner) {
    // The log is copied on every pump, so the checked copy is the last one taken.
    runner.onPump([&] { log = runner.headless().log.lines(); });
  });
  EXPECT_EQ(run.code, app::kExitNormal) << run.err;
  const std::string line =
      "self-voicing: no speech service on this platform; nothing is read aloud";
  // The notice must appear exactly once over the whole run, not once per message.
  EXPECT_EQ(std::count(log.begin(), log.end(), line), 1);
}

// 64-bit FNV-1a of a file's bytes.
uint64_t fnv(const std::vector<uint8_t>& bytes) {
  // The standard 64-bit FNV offset basis; each byte is XORed in, then multiplied by the FNV prime.
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// A run with everything off leaves the same state, lasting flags, read
// record and settings file as the runtime did before any of this existed
// (the figures were recorded from that runtime on this very game).
TEST(PlayerAidsRun, EverythingOffLeavesTheBytesAsBefore) {
  Game game(kWindow +
            "window_sel 1 100 100 300 40 10 8 20 1 0 50 box 0 0\n"
            "A=3\nF1500=1\nflag_update\n●●です\nvo v1\nかきく\n"
            "def_sel はい\ndef_sel いいえ\nselect 1\nさしす\n");
  HeadlessOptions o;
  o.autoOk = true;
  o.autoChoose = app::AutoChoose::Last;
  o.maxPolls = 2000;
  o.dumpState = game.path("state.dat");
  RunResult run = play(game, o);
  EXPECT_EQ(run.code, app::kExitNormal) << run.err;
  EXPECT_FALSE(game.has("QuickSave.dat"));
  struct File {
    const char* name;
    uint64_t hash;
  } files[] = {
      {"state.dat", 14377074197060817125ull},
      {"Save00.dat", 18173410308363209580ull},
      {"JoyPad.inp", 6012878228815988216ull},
      {"KOBRE.ini", 17111942487182370022ull},
  };
  for (const File& f : files) {
    ASSERT_TRUE(game.has(f.name)) << f.name;
    EXPECT_EQ(fnv(game.read(f.name)), f.hash) << f.name;
  }
}

#ifdef KOBRE_HAVE_WEBSOCKETS

// A port nobody listens on now.
int freePort() {
  // Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
  // scope, leaving that port free for the caller, though another process could still take it.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Runs the event loop until done() or `seconds` of real time.
bool waitFor(const std::function<bool()>& done, int seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Collects each text message the socket receives, in arrival order.
struct Client {
  QWebSocket socket;
  std::vector<std::string> got;
  Client() {
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { got.push_back(text.toStdString()); });
  }
  // Starts the connection and waits, at most `seconds`, for the connected state.
  bool open(int port, int seconds = 5) {
    socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(port)));
    return waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, seconds);
  }
};

// The first two publishes reach both clients in order; the third, whose last flag is false,
// reaches neither.
TEST(TextSocket, EveryClientGetsEveryMessageInOrder) {
  test::desktopApp();
  platform::qt::QtTextOut out(nullptr);
  const int port = freePort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(out.serve(port));
  Client a, b;
  ASSERT_TRUE(a.open(port));
  ASSERT_TRUE(b.open(port));
  ASSERT_TRUE(waitFor([&] { return out.clientCount() == 2; }));
  out.publish("一つ目\n", false, true);
  out.publish("二つ目\n", false, true);
  out.publish("clipboard only", true, false);
  ASSERT_TRUE(waitFor([&] { return a.got.size() >= 2 && b.got.size() >= 2; }));
  const std::vector<std::string> want = {"一つ目\n", "二つ目\n"};
  EXPECT_EQ(a.got, want);
  EXPECT_EQ(b.got, want);
  // Stopped, nobody can connect any more.
  ASSERT_TRUE(out.serve(0));
  EXPECT_EQ(out.port(), 0);
  Client late;
  EXPECT_FALSE(late.open(port, 1));
}

// The port comes from the ini's [Extra] section; the text output is put into the runtime in setup,
// before the run starts it.
TEST(TextSocket, ThreeMessagesOfARunArriveInOrder) {
  test::desktopApp();
  const int port = freePort();
  ASSERT_NE(port, 0);
  Game game(
      kWindow + "あいう\nかきく\nさしす\n",
      "[Message]\nSpeed=3\n[Extra]\nWebSocket=1\nWebSocketPort=" + std::to_string(port) + "\n");
  platform::qt::QtTextOut out(nullptr);
  Client client;
  bool connected = false;
  HeadlessOptions o;
  o.autoOk = true;
  o.maxPolls = 1000;
  RunResult run = play(game, o, [&](HeadlessRunner& runner) {
    runner.engine().runtime().platform.textOut = &out;
    runner.onPump([&] {
      // Connects once start-up serves the socket, before the first message.
      if (!connected && out.port() == port) connected = client.open(port);
      // Events are processed on each pump so socket traffic moves during the headless run.
      QCoreApplication::processEvents();
    });
  });
  EXPECT_EQ(run.code, app::kExitNormal) << run.err;
  ASSERT_TRUE(connected);
  ASSERT_TRUE(waitFor([&] { return client.got.size() >= 3; }));
  EXPECT_EQ(client.got, (std::vector<std::string>{"あいう\n", "かきく\n", "さしす\n"}));
}

#endif  // KOBRE_HAVE_WEBSOCKETS

}  // namespace
}  // namespace kobre::testing
