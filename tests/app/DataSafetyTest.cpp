// Whole runs of the program against the faults that cost players data: two
// programs on one folder, a file system that fills, a settings file too big
// to read or to hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/FolderLock.h"
#include "platform/posix/InstanceLock.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/app/ScriptGame.h"
#include "tests/storage/TempFolder.h"

namespace kobre::testing {
namespace {

namespace fs = std::filesystem;

// A game folder with the given opening script and empty picture and sound
// archives.
class Game {
 public:
  explicit Game(const std::string& openScript) {
    writeScriptArchives(dir, {{"open.scr", openScript}});
  }
  std::string str() const { return dir.str(); }
  TempFolder dir;
};

struct ProgramRun {
  int code;
  std::string out;
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }
};

// Runs the program through the shell; prefix goes before it (limits).
ProgramRun runProgram(const std::string& args, const std::string& lockFolder,
                      const std::string& prefix = "") {
  const std::string command = prefix + "XDG_RUNTIME_DIR='" + lockFolder +
                              "' QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" +
                              KOBRE_PROGRAM + "' " + args;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

const std::string kEnded = "BOX\tスクリプトエラー\t最後まで実行しました";

TEST(FolderLockTest, OneFolderOneWriterAndStaleTemporariesGo) {
  Game game("wait 1\n");
  game.dir.write("Save00.dat.kobre-abcdef.tmp", std::vector<uint8_t>(10, 1));
  platform::PosixFileSystem files(game.str());
  platform::InstanceLock first, second;
  std::string folder;
  ASSERT_EQ(app::lockWriteFolder(files, first, folder), platform::InstanceLock::Result::Acquired);
  EXPECT_EQ(folder, game.str());
  EXPECT_FALSE(fs::exists(game.dir.path("Save00.dat.kobre-abcdef.tmp")));
  // While one holds it, a second finds it taken and removes nothing.
  game.dir.write("Save01.dat.kobre-abcdef.tmp", std::vector<uint8_t>(10, 1));
  EXPECT_EQ(app::lockWriteFolder(files, second, folder),
            platform::InstanceLock::Result::HeldElsewhere);
  EXPECT_TRUE(fs::exists(game.dir.path("Save01.dat.kobre-abcdef.tmp")));
  std::ostringstream err;
  EXPECT_FALSE(app::lockDesktopFolder(game.str(), second, err));
  EXPECT_EQ(err.str(), "kobre: " + game.str() + " is in use by another run\n");
}

TEST(FolderLockTest, ADesktopAndAHeadlessRunNeverShareAFolder) {
  TempFolder lock;
  Game game("wait 1\n");
  {
    // The desktop's step holds the folder: the headless run of it is
    // refused with its usual line and writes nothing.
    platform::InstanceLock desktop;
    std::ostringstream err;
    ASSERT_TRUE(app::lockDesktopFolder(game.str(), desktop, err));
    ProgramRun headless = runProgram("--headless '" + game.str() + "' 2>&1", lock.str());
    EXPECT_EQ(headless.code, 1);
    EXPECT_NE(headless.out.find("is in use by another run"), std::string::npos) << headless.out;
    EXPECT_FALSE(fs::exists(game.dir.path("KOBRE.ini")));
  }
  {
    // A headless run holds it: the desktop program does not start.
    platform::PosixFileSystem files(game.str());
    platform::InstanceLock headless;
    std::string folder;
    ASSERT_EQ(app::lockWriteFolder(files, headless, folder),
              platform::InstanceLock::Result::Acquired);
    ProgramRun desktop = runProgram("'" + game.str() + "' 2>&1", lock.str());
    EXPECT_EQ(desktop.code, 1);
    EXPECT_EQ(desktop.out, "kobre: " + game.str() + " is in use by another run\n");
    EXPECT_FALSE(fs::exists(game.dir.path("KOBRE.ini")));
  }
}

TEST(FullDisk, EveryFileThatCannotBeWrittenShowsOneBox) {
  // No file may grow at all (ulimit -f 0): the lasting flags, the read
  // marks, the joypad settings and the settings file all fail to be written.
  // The program ignores SIGXFSZ itself, so it lives to report each failure.
  TempFolder lock;
  Game game(
      "window 0 20 440 760 150 30 20 30 4 frame 0 0\nflag_update\nflag_update\nあいう\nwait 100\n");
  game.dir.write("input.txt", std::string_view("30 menu MnExit\n"));
  const ProgramRun r = runProgram("--headless --auto-ok --answer yes --input '" + game.str() +
                                      "/input.txt' '" + game.str() + "' 2>/dev/null",
                                  lock.str(), "ulimit -f 0; ");
  EXPECT_EQ(r.code, 0) << r.out;
  std::vector<std::string> failed;
  for (const std::string& line : r.lines()) {
    const size_t at = line.find(" に書き込めません");
    if (at == std::string::npos) continue;
    failed.push_back(line.substr(line.find('\t', 4) + 1, at - line.find('\t', 4) - 1));
    EXPECT_NE(line.find("File too large"), std::string::npos) << line;
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"Save00.dat", "Read.dat", "KOBRE.ini", "JoyPad.inp"}))
      << r.out;
  for (const auto& e : fs::directory_iterator(game.str()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(SettingsFileSize, ALargeSettingsFileKeepsEveryKey) {
  // 2 MiB of comments before the support section: read whole, written back
  // whole.
  TempFolder lock;
  Game game("wait 1\n");
  std::string ini = "[Message]\r\nSpeed=3\r\n";
  for (int i = 0; i < 2 * 1024 * 16; ++i) ini += "; " + std::string(60, 'x') + "\r\n";
  ini += "[Support]\r\nMail=someone@example.com\r\n";
  game.dir.write("KOBRE.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
  const ProgramRun r = runProgram("--headless '" + game.str() + "' 2>&1", lock.str());
  EXPECT_EQ(r.code, 0) << r.out;
  const auto after = game.dir.read("KOBRE.ini");
  const std::string text(after.begin(), after.end());
  EXPECT_GT(text.size(), size_t{2} << 20);
  EXPECT_NE(text.find("[Support]\r\nMail=someone@example.com\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Message]\r\nSpeed=3\r\n"), std::string::npos);
}

TEST(SettingsFileSize, AFileTooBigToHoldIsNeverWrittenOver) {
  // A sparse 3 GiB KOBRE.ini cannot be read whole: it is left exactly as it
  // is, and the player is told the settings were not kept.
  TempFolder lock;
  Game game("wait 1\n");
  const fs::path ini = game.dir.path("KOBRE.ini");
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Support]\r\nMail=x\r\n";
  }
  fs::resize_file(ini, uintmax_t{3} << 30);
  const auto before = fs::last_write_time(ini);
  const ProgramRun r = runProgram("--headless '" + game.str() + "' 2>/dev/null", lock.str());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(fs::file_size(ini), uintmax_t{3} << 30);
  EXPECT_EQ(fs::last_write_time(ini), before);
  EXPECT_NE(r.out.find("KOBRE.ini に書き込めません\\nthe file could not be read whole"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kobre::testing
