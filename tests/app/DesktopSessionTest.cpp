// The desktop program on a real X server (Xvfb with openbox), driven by
// xdotool as a player would: keys typed in a dialog stay in the dialog, a
// quit signal saves what the menu's quit saves, a second start brings the
// running window to the front, a folder that is not a game ends with 1.
// Skipped where Xvfb, openbox, xdotool, xprop or xmessage are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
}  // namespace kobre::app
