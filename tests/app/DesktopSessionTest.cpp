// The desktop program on a real X server (Xvfb with openbox), driven by
// xdotool as a player would: keys typed in a dialog stay in the dialog, a
// quit signal saves what the menu's quit saves, a second start brings the
// running window to the front, a folder that is not a game ends with 1.
// Skipped where Xvfb, openbox, xdotool, xprop or xmessage are missing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/XSession.h"
#include "tests/storage/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/ScriptWriter.h"

namespace kobre::app {
namespace {

using testing::TempFolder;
using testing::XSession;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on now.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

class DesktopSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XSession::available()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool, xprop, xmessage";
    if (!std::filesystem::exists(std::string(KOBRE_DEMO_DIR) + "/arc.cg"))
      GTEST_SKIP() << "the demo game is not built";
    x = std::make_unique<XSession>();
    ASSERT_TRUE(x->ready()) << "the X server or its window manager did not start";
    std::filesystem::create_directories(home.str() + "/run");
  }

  // A game whose open script shows one message and waits for Ok; the script
  // then ends with its box. The pictures and sounds are the demo game's.
  std::string writeGame() {
    const std::string game = home.str() + "/game";
    std::filesystem::create_directories(game);
    for (const char* archive : {"arc.cg", "arc2.cg", "arc.wav"})
      std::filesystem::copy_file(std::string(KOBRE_DEMO_DIR) + "/" + archive, game + "/" + archive);
    std::vector<uint8_t> script;
    EXPECT_TRUE(writers::ScriptWriter().build(
        "window 0 20 440 710 150 25 20 29 4 _MsgWaku 0 0\nテスト\n", {}, script));
    writers::ArchiveWriter scripts;
    scripts.add("open.scr", script);
    EXPECT_TRUE(scripts.writeFile(game + "/arc.scr", true));
    return game;
  }

  // The desktop program on a folder; its output goes to `output`.
  pid_t startKobre(const std::string& folder, const std::string& output) {
    return x->start({KOBRE_PROGRAM, folder},
                    {{"XDG_RUNTIME_DIR", home.str() + "/run"},
                     {"XDG_STATE_HOME", home.str() + "/state"},
                     {"XDG_DATA_HOME", home.str() + "/data"},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"LANG", "C.UTF-8"}},
                    output);
  }
  // Its main window once shown ("" when none came).
  std::string mainWindow(pid_t pid) {
    std::string window;
    XSession::waitFor([&] {
      auto windows = x->windowsOf(pid);
      if (!windows.empty()) window = windows.front();
      return !window.empty();
    });
    return window;
  }
  size_t windowCount(pid_t pid) { return x->windowsOf(pid).size(); }
  std::string log() { return fileText(home.str() + "/state/kobre/kobre.log"); }

  TempFolder home;
  std::unique_ptr<XSession> x;
};

TEST_F(DesktopSessionTest, KeysTypedInTheOptionsDialogDoNotReachTheGame) {
  const std::string game = writeGame();
  pid_t kobre = startKobre(game, home.str() + "/out.txt");
  const std::string window = mainWindow(kobre);
  ASSERT_FALSE(window.empty()) << fileText(home.str() + "/out.txt");
  x->activate(window);
  XSession::pause(1.5);  // the message is typed and waits for Ok
  ASSERT_EQ(windowCount(kobre), 1u);

  // 表示 (Alt+V), on to the next menu 設定, then its オプション (O).
  x->keys("alt+v Right o");
  std::string dialog;
  ASSERT_TRUE(XSession::waitFor(
      [&] {
        for (const std::string& w : x->windowsOf(kobre))
          if (w != window) dialog = w;
        return !dialog.empty();
      },
      5))
      << "the options dialog did not open";
  // Space twice on whatever has the focus, then Enter for OK: all three are
  // the game's Ok, but they went to the dialog.
  x->keys("space space Return");
  ASSERT_TRUE(XSession::waitFor(
      [&] {
        auto windows = x->windowsOf(kobre);
        return std::find(windows.begin(), windows.end(), dialog) == windows.end();
      },
      5))
      << "the options dialog did not close";
  x->activate(window);
  XSession::pause(1.5);
  EXPECT_EQ(windowCount(kobre), 1u) << "the message went on: the dialog's keys reached the game";
  EXPECT_EQ(x->waitExit(kobre, 0), -1);

  // A tap of Enter on the game's own window goes on: the script ends and
  // shows its box.
  x->activate(window);
  x->keys("Return");
  EXPECT_TRUE(XSession::waitFor([&] { return windowCount(kobre) == 2; }, 5))
      << "a tap of Enter on the game was not counted";
}

TEST_F(DesktopSessionTest, SigtermSavesTheSettingsAndTheReadRecord) {
  const std::string game = writeGame();
  pid_t kobre = startKobre(game, home.str() + "/out.txt");
  ASSERT_FALSE(mainWindow(kobre).empty()) << fileText(home.str() + "/out.txt");
  XSession::pause(1);
  ASSERT_FALSE(std::filesystem::exists(game + "/KOBRE.ini"));
  ASSERT_EQ(::kill(kobre, SIGTERM), 0);
  const int status = x->waitExit(kobre, 20);
  ASSERT_NE(status, -1) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                             << fileText(home.str() + "/out.txt");
  const std::string ini = fileText(game + "/KOBRE.ini");
  for (const char* section : {"[Window]", "[Font]", "[User]", "[Message]"})
    EXPECT_NE(ini.find(section), std::string::npos) << section << "\n" << ini;
  EXPECT_TRUE(std::filesystem::exists(game + "/Read.dat"));
  EXPECT_TRUE(std::filesystem::exists(game + "/JoyPad.inp"));
}

TEST_F(DesktopSessionTest, ASecondStartRaisesTheRunningWindow) {
  const std::string game = writeGame();
  pid_t first = startKobre(game, home.str() + "/first.txt");
  const std::string window = mainWindow(first);
  ASSERT_FALSE(window.empty()) << fileText(home.str() + "/first.txt");
  // Another program's window comes in front and takes the keyboard.
  pid_t other = x->start({"xmessage", "-center", "another program"}, {}, "/dev/null");
  std::string otherWindow;
  ASSERT_TRUE(XSession::waitFor([&] {
    auto windows = x->windowsOf(other);
    if (!windows.empty()) otherWindow = windows.front();
    return !otherWindow.empty();
  }));
  // The game asks for the activation once at start: let that pass first.
  XSession::waitFor([&] { return x->activeWindow() == window; }, 5);
  XSession::pause(0.5);
  ASSERT_TRUE(XSession::waitFor([&] {
    x->activate(otherWindow);
    return x->activeWindow() == otherWindow;
  }));
  XSession::pause(0.5);
  ASSERT_EQ(x->activeWindow(), otherWindow);

  pid_t second = startKobre(game, home.str() + "/second.txt");
  const int status = x->waitExit(second, 20);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(XSession::waitFor([&] { return x->activeWindow() == window; }, 5))
      << "active: " << x->activeWindow() << ", game: " << window;
  EXPECT_NE(log().find("a second copy was started"), std::string::npos) << log();
  EXPECT_EQ(x->waitExit(first, 0), -1) << "the first copy plays on";
}

TEST_F(DesktopSessionTest, AFolderThatIsNotAGameEndsWithOneAfterItsBoxes) {
  const std::string folder = home.str() + "/not a game";
  std::filesystem::create_directories(folder);
  pid_t kobre = startKobre(folder, home.str() + "/out.txt");
  // Each box (and the drive dialog) is answered with Enter as it comes.
  int status = -1;
  int answered = 0;
  XSession::waitFor(
      [&] {
        status = x->waitExit(kobre, 0);
        if (status != -1) return true;
        auto windows = x->windowsOf(kobre);
        if (!windows.empty()) {
          x->activate(windows.back());
          x->keys("Return");
          ++answered;
          XSession::pause(0.3);
        }
        return false;
      },
      40);
  ASSERT_NE(status, -1) << "still running";
  EXPECT_GE(answered, 1);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = fileText(home.str() + "/out.txt");
  EXPECT_NE(out.find("kobre: the game in " + folder + " could not be started\n"), std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(folder + "/KOBRE.ini"));
}

}  // namespace
// The message text socket and self-voicing turned on in the settings: the
// program opens their modules and serves the socket through them, or says
// once in its log that it cannot, and plays on.
TEST_F(DesktopSessionTest, TheTextSocketAndSpeechComeFromModulesOpenedWhenTurnedOn) {
  struct Case {
    const char* what;
    bool modules;
    std::vector<std::string> logged;
    std::string absent;
  };
  const std::string port = std::to_string(freeLoopbackPort());
  const Case cases[] = {
      {"with its modules",
       true,
       {"WebSocket: serving message text on 127.0.0.1:" + port, "self-voicing: "},
       "module kobre-"},
      {"without them",
       false,
       {"module kobre-textsocket: ", "module kobre-speech: ",
        "WebSocket: the text socket module cannot be opened; message text is not served",
        "self-voicing: the speech module cannot be opened"},
       "WebSocket: serving"},
  };
  const std::string game = writeGame();
  std::filesystem::create_directories(home.str() + "/no-modules");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(home.str() + "/state/kobre/kobre.log");
    std::ofstream(game + "/KOBRE.ini")
        << "[Extra]\nWebSocket=1\nWebSocketPort=" << port << "\nSpeech=1\n";
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", home.str() + "/run"},
                                              {"XDG_STATE_HOME", home.str() + "/state"},
                                              {"XDG_DATA_HOME", home.str() + "/data"},
                                              {"QT_QPA_PLATFORM", "xcb"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"LANG", "C.UTF-8"}};
    if (!c.modules) env["KOBRE_MODULE_DIR"] = home.str() + "/no-modules";
    pid_t kobre = x->start({KOBRE_PROGRAM, game}, env, home.str() + "/out.txt");
    ASSERT_FALSE(mainWindow(kobre).empty()) << fileText(home.str() + "/out.txt");
    const bool all = XSession::waitFor(
        [&] {
          const std::string text = log();
          return std::all_of(c.logged.begin(), c.logged.end(), [&](const std::string& l) {
            return text.find(l) != std::string::npos;
          });
        },
        30);  // the speech engine can take long to answer on a busy machine
    EXPECT_TRUE(all) << log();
    EXPECT_EQ(log().find(c.absent), std::string::npos) << log();
    ASSERT_EQ(::kill(kobre, SIGTERM), 0);
    const int status = x->waitExit(kobre, 20);
    ASSERT_NE(status, -1) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // Each missing module is said once.
    const std::string text = log();
    for (const std::string& l : c.logged) {
      const size_t at = text.find(l);
      if (at != std::string::npos) {
        EXPECT_EQ(text.find(l, at + 1), std::string::npos) << text;
      }
    }
  }
}

}  // namespace kobre::app
