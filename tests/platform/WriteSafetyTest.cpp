// How the POSIX file layer writes the files the program owns: an exclusive
// temporary of each write's own, never through a planted link, into a
// per-user folder that is this user's alone, and what a killed or failed
// write leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/PosixFileSystem.h"
#include "tests/common/FileSizeLimit.h"

namespace kobre::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test its own root under the system temporary folder, named after the process id and
// the test. Forked writers and parallel runs therefore never share a folder. root/game is the game
// folder.
class WriteSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("kobre_ws_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name before the folder is made again.
    fs::remove_all(root);
    fs::create_directories(root / "game");
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file; a missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  static void makeFolder(const fs::path& p, fs::perms perms) {
    fs::create_directory(p);
    fs::permissions(p, perms);
  }
  // Sorted, so comparisons do not depend on the order the folder lists its entries in.
  std::vector<std::string> leaves(const fs::path& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path root;
};

// Sets environment variables for as long as it lives.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // Saves the value as it was before this change; a variable that was not set is saved as
    // nullopt.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~Environment() {
    // Restores in reverse order. A name set twice ends up with the value saved first, which is its
    // original.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WriteSafetyTest, APlantedLinkAtTheOldTemporaryNameIsNeverWrittenThrough) {
  write(root / "victim", "precious");
  write(root / "game" / "KOBRE.ini", "[Window]\r\nDisplay=1\r\n");
  // A link at the plain temporary name points outside the game folder; writing through it would
  // overwrite the victim file.
  fs::create_symlink(root / "victim", root / "game" / "KOBRE.ini.tmp");
  PosixFileSystem files((root / "game").string());
  ASSERT_TRUE(files.writeAtomic("KOBRE.ini", bytes("new")));
  EXPECT_EQ(read(root / "victim"), "precious");
  // The rename puts a regular file in place, not the link.
  EXPECT_FALSE(fs::is_symlink(root / "game" / "KOBRE.ini"));
  EXPECT_EQ(read(root / "game" / "KOBRE.ini"), "new");
  // The link is not ours: it stays, and nothing else is left behind.
  EXPECT_EQ(leaves(root / "game"), (std::vector<std::string>{"KOBRE.ini", "KOBRE.ini.tmp"}));
}

TEST_F(WriteSafetyTest, TwoProcessesWritingOneFileNeverLeaveItShort) {
  // Both write the same name as fast as they can, each its own content; a
  // reader sees one of the two whole every time.
  const std::string a(150560, 'a'), b(150560, 'b');
  write(root / "game" / "Save00.dat", a);
  std::vector<pid_t> children;
  for (const std::string* content : {&a, &b}) {
    // Each child writes its own content 400 times through its own file layer.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixFileSystem files((root / "game").string());
      const auto data = bytes(*content);
      for (int i = 0; i < 400; ++i) files.writeAtomic("Save00.dat", data);
      // `_exit` leaves the child without running the test framework's exit handlers.
      _exit(0);
    }
    children.push_back(child);
  }
  int bad = 0, reads = 0;
  // `running` is worked out before the read, so at least one read happens after both children are
  // done.
  for (bool running = true; running;) {
    running = false;
    // `waitpid` with WNOHANG returns 0 only while a child is still running.
    for (pid_t child : children) running = running || waitpid(child, nullptr, WNOHANG) == 0;
    const std::string now = read(root / "game" / "Save00.dat");
    ++reads;
    if (now != a && now != b) ++bad;
  }
  for (pid_t child : children) waitpid(child, nullptr, 0);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  // Neither process left a temporary behind.
  EXPECT_EQ(leaves(root / "game"), std::vector<std::string>{"Save00.dat"});
}

TEST_F(WriteSafetyTest, AFullFileSystemKeepsTheOldFileAndSaysWhy) {
  write(root / "game" / "Read.dat", "old");
  PosixFileSystem files((root / "game").string());
  {
    testing::FileSizeLimit limit(100);
    // The 1000-byte write is over the limit of 100, so the write to the temporary fails.
    EXPECT_FALSE(files.writeAtomic("Read.dat", std::vector<uint8_t>(1000, 7)));
  }
  // The message names the file and the system's text for the error.
  EXPECT_NE(files.writeError().find("Read.dat: File too large"), std::string::npos)
      << files.writeError();
  EXPECT_EQ(read(root / "game" / "Read.dat"), "old");
  // The failed temporary was removed, and the old content stays.
  EXPECT_EQ(leaves(root / "game"), std::vector<std::string>{"Read.dat"});
  EXPECT_TRUE(files.writeAtomic("Read.dat", bytes("new")));
  // A later successful write clears the message.
  EXPECT_EQ(files.writeError(), "");
}

TEST_F(WriteSafetyTest, WithoutAHomeTheUserFolderIsPrivateOrNotUsed) {
  // Neither XDG_DATA_HOME nor HOME: the per-user folder lies in the shared
  // temporary folder, where another user could have made it first.
  Environment env;
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", nullptr);
  env.set("TMPDIR", root.c_str());
  // With no home set, the per-user folder is kobre-<effective uid> inside TMPDIR.
  const fs::path base = root / ("kobre-" + std::to_string(::geteuid()));
  fs::create_directories(root / "elsewhere");
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool writes;
  } cases[] = {
      {"made anew", [] {}, true},
      {"already ours, private", [&] { makeFolder(base, fs::perms::owner_all); }, true},
      {"open to others", [&] { makeFolder(base, fs::perms::all); }, false},
      {"a link to another folder", [&] { fs::create_directory_symlink(root / "elsewhere", base); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the folder, then plants its own situation.
    fs::remove_all(base);
    c.plant();
    PosixFileSystem files((root / "game").string());
    // The game folder is marked read-only, so every write must go to the per-user folder.
    files.setGameFolderReadOnly(true);
    // The folder is reported the same way whether or not it turns out to be usable.
    EXPECT_EQ(files.writeFolder(), (base / "game").string());
    EXPECT_EQ(files.canWrite("KOBRE.ini"), c.writes);
    EXPECT_EQ(files.writeAtomic("KOBRE.ini", bytes("x")), c.writes);
    EXPECT_EQ(fs::exists(base / "game" / "KOBRE.ini"), c.writes);
    if (c.writes) {
      struct stat st {};
      ASSERT_EQ(::lstat(base.c_str(), &st), 0);
      // A folder that is made or accepted ends up with mode 0700.
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      EXPECT_NE(files.writeError().find("not a private folder"), std::string::npos)
          << files.writeError();
    }
    // Nothing was ever written through the link.
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
  }
}

TEST_F(WriteSafetyTest, ReadOnlyGamesOfTheSameNameKeepTheirSavesApart) {
  Environment env;
  env.set("XDG_DATA_HOME", (root / "data").c_str());
  for (const char* parent : {"one", "two"}) {
    fs::create_directories(root / parent / "game");
    write(root / parent / "game" / "arc.scr", "x");
  }
  // Both games have the leaf name "game", so both map to this one shared folder by default.
  const fs::path shared = root / "data" / "kobre" / "game";
  fs::create_directories(shared);
  // A save that is already there; the first game to write adopts it.
  write(shared / "Save01.dat", "from before the claims");
  auto openGame = [&](const char* parent) {
    auto files = std::make_unique<PosixFileSystem>((root / parent / "game").string());
    files->setGameFolderReadOnly(true);
    return files;
  };
  // The first game to write takes the folder as it is and records itself.
  auto one = openGame("one");
  EXPECT_EQ(one->writeFolder(), shared.string());
  ASSERT_TRUE(one->writeAtomic("Save02.dat", bytes("one")));
  // The claim records the canonical path of the game that took the folder.
  EXPECT_EQ(PosixFileSystem::readClaim(shared.string()),
            fs::canonical(root / "one" / "game").string());
  // The second gets a folder of its own, named after its path.
  auto two = openGame("two");
  // The second game's folder is the shared name plus "-" and the hash of its canonical path.
  const std::string own = shared.string() + "-" +
                          PosixFileSystem::pathHash(fs::canonical(root / "two" / "game").string());
  EXPECT_EQ(two->writeFolder(), own);
  ASSERT_TRUE(two->writeAtomic("Save02.dat", bytes("two")));
  std::vector<uint8_t> out;
  ASSERT_TRUE(two->readAll("Save02.dat", out));
  EXPECT_EQ(out, bytes("two"));
  // The second game cannot see the save that belongs to the shared folder.
  EXPECT_FALSE(two->exists("Save01.dat"));
  // Either game opened again finds its own folder.
  EXPECT_EQ(openGame("one")->writeFolder(), shared.string());
  EXPECT_EQ(openGame("two")->writeFolder(), own);
  // The second game's write did not touch the first game's Save02.
  EXPECT_EQ(read(shared / "Save02.dat"), "one");
}

TEST_F(WriteSafetyTest, StaleTemporariesOfOursAreRemovedOnRequest) {
  fs::create_directories(root / "game" / "sub");
  // The pattern: a name, ".kobre-", six letters or digits, then ".tmp". It is checked in
  // subfolders too.
  const std::vector<std::string> ours = {"Save00.dat.kobre-a1B2c3.tmp",
                                         "sub/KOBRE.ini.kobre-ZZZZZZ.tmp"};
  // Each of these breaks one part of the pattern and must stay.
  const std::vector<std::string> others = {"notes.tmp", "Save00.dat.tmp", "x.kobre-abc.tmp",
                                           "x.kobre-abcdef.tmpx", "Save01.dat"};
  for (const auto& name : ours) write(root / "game" / name, "partial");
  for (const auto& name : others) write(root / "game" / name, "keep");
  // A link with our pattern is neither followed nor removed, so the count below is 2.
  fs::create_symlink(root / "game" / "Save01.dat", root / "game" / "Read.dat.kobre-qwerty.tmp");
  PosixFileSystem files((root / "game").string());
  EXPECT_EQ(files.removeStaleTemporaries(), 2);
  for (const auto& name : ours) EXPECT_FALSE(fs::exists(root / "game" / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(root / "game" / name)) << name;
  EXPECT_TRUE(fs::is_symlink(root / "game" / "Read.dat.kobre-qwerty.tmp"));
}

// A name counts only if some text comes before ".kobre-", exactly six letters or digits follow it,
// and the name ends in ".tmp". The empty name never counts.
TEST(TemporaryNames, OnlyOurPatternCounts) {
  struct Case {
    const char* leaf;
    bool ours;
  } cases[] = {{"Save00.dat.kobre-a1B2c3.tmp", true},
               {"a.kobre-000000.tmp", true},
               {".kobre-abcdef.tmp", false},
               {"a.kobre-abcde.tmp", false},
               {"a.kobre-abc_ef.tmp", false},
               {"a.kobre-abcdef.tm", false},
               {"Save00.dat.tmp", false},
               {"", false}};
  for (const Case& c : cases) EXPECT_EQ(PosixFileSystem::isTemporaryName(c.leaf), c.ours) << c.leaf;
}

}  // namespace
}  // namespace kobre::platform
