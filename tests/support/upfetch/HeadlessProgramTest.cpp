/*
 * Runs the built updater program as a separate process in headless mode and checks what it prints,
 * its exit code and the files it leaves. runProgram starts it through popen in a shell, inside a
 * fresh TempFolder that also serves as its data and runtime folder, and collects its standard
 * output into an Outcome. ScriptedHttp servers stand in for the information and download
 * addresses, and a LoopbackSmtp takes the notice mail, so the program only reaches loopback
 * servers. Each box is printed as one output line starting with BOX, so counting newlines counts
 * boxes.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/mail/InstallationId.h"
#include "tests/support/mail/LoopbackSmtp.h"
#include "tests/support/upfetch/EngineFixture.h"
#include "tests/support/upfetch/HttpServers.h"

namespace kobre::upfetch {
namespace {

namespace fs = std::filesystem;
using test::okReply;
using test::readAll;
using test::ScriptedHttp;
using test::TempFolder;
using test::writeAll;

// exitCode stays -1 when popen fails or the program ends without a normal exit, such as by a
// signal; no test expects -1.
struct Outcome {
  int exitCode = -1;
  std::string out;
};

// Runs the updater program in `folder` with its own data and runtime folders;
// shell gives commands run before it in the same shell (limits).
Outcome runProgram(const fs::path& folder, const std::string& arguments,
                   const std::string& shell = "") {
  // The cd makes the folder the program's current folder, where the update is run. `shell` is
  // placed before the variable assignments so that a prefix such as "ulimit -f 0; " applies to the
  // program itself. The XDG variables keep its data under folder/data and its runtime files in the
  // folder. Standard error is discarded, so `out` holds only the boxes.
  const std::string command = "cd '" + folder.string() + "' && " + shell + "XDG_DATA_HOME='" +
                              (folder / "data").string() + "' XDG_RUNTIME_DIR='" + folder.string() +
                              "' " UPFETCH_PROGRAM " " + arguments + " 2>/dev/null";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns the wait status; only a normal exit yields a code, so a kill by the file size
  // signal would show as -1.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// The single box line carries the line breaks of its text as the two characters backslash and n,
// which keeps one box per output line.
TEST(UpfetchHeadless, AWholeRunPrintsItsBoxesAndRunsTheUpdateInTheCurrentFolder) {
  TempFolder folder;
  ScriptedHttp info;
  ScriptedHttp download;
  test::LoopbackSmtp smtp;
  info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  download.reply(okReply("#!/bin/sh\npwd > ran.txt\n"));
  writeAll(folder.path() / "maker.ini", "[Server]\nMailbox=notice@maker.test\n");

  const Outcome outcome =
      runProgram(folder.path(), "--headless --answer yes --config maker.ini --info " + info.url() +
                                    " --download " + download.url() +
                                    " --mail-host 127.0.0.1:" + std::to_string(smtp.port()));
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out,
            "BOX\tupfetch\t新しいアップデートがあります\\n以下の情報を送信します\\nバージョン "
            "1.1\\nユーザーＩＤ " +
                support::installationId("/") + "\\n\\n※いいえを選ぶとアップデートされません\n");
  // The update script wrote its own working folder, compared with the canonical path of the
  // temporary folder.
  EXPECT_EQ(readAll(folder.path() / "ran.txt"), fs::canonical(folder.path()).string() + "\n");
  // The downloaded file is left executable for its owner only.
  EXPECT_EQ(test::modeOf(folder.path() / "up.sh"), 0700u);
  const std::string saved = readAll(folder.path() / "data" / "upfetch" / "upfetch.db");
  // The saved record sits under XDG_DATA_HOME; each key is a tab-indented line ending in CRLF, and
  // Status is followed by two tabs.
  EXPECT_NE(saved.find("\tInstallVersion\t1.1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tStatus\t\tok\r\n"), std::string::npos);
  // Exactly one notice mail reached the loopback mail server.
  EXPECT_EQ(smtp.deliveries().size(), 1u);
}

TEST(UpfetchHeadless, UnderAFileSizeLimitTheFailedWritesAreReportedNotFatal) {
  // ulimit -f 0: no file may grow. The download cannot be written; the
  // program says so in its box and exits as usual instead of being killed.
  TempFolder folder;
  ScriptedHttp info;
  ScriptedHttp download;
  info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  download.reply(okReply("#!/bin/sh\npwd > ran.txt\n"));
  // An empty maker.ini leaves no mailbox; port 1 on loopback is not one of the test's servers.
  writeAll(folder.path() / "maker.ini", "");
  const Outcome outcome =
      runProgram(folder.path(),
                 "--headless --answer yes --config maker.ini --info " + info.url() +
                     " --download " + download.url() + " --mail-host 127.0.0.1:1",
                 "ulimit -f 0; ");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.out;
  // Two lines: the question box and the box reporting the failed write.
  EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 2) << outcome.out;
  EXPECT_FALSE(fs::exists(folder.path() / "ran.txt"));
  // Neither the downloaded file nor the output of its script exists, so the update never ran.
  EXPECT_FALSE(fs::exists(folder.path() / "up.sh"));
}

// Without server addresses in the configuration, the program shows one box and creates no data
// folder at all.
TEST(UpfetchHeadless, WithoutConfigurationOneBoxAndNothingWritten) {
  TempFolder folder;
  writeAll(folder.path() / "empty.ini", "");
  const Outcome outcome = runProgram(folder.path(), "--headless --config empty.ini");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out.rfind("BOX\tupfetch\t", 0), 0u);
  EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1);
  // No data folder means that not even the record file was written.
  EXPECT_FALSE(fs::exists(folder.path() / "data"));
}

// Without --answer, the question counts as declined: the only output is the question box, and the
// download server is never contacted.
TEST(UpfetchHeadless, NoIsTheDefaultAnswerAndBadOptionsAreUsageErrors) {
  TempFolder folder;
  ScriptedHttp info;
  ScriptedHttp download;
  info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  writeAll(folder.path() / "empty.ini", "");
  const std::string servers = " --info " + info.url() + " --download " + download.url();
  const Outcome declined = runProgram(folder.path(), "--headless --config empty.ini" + servers);
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_EQ(std::count(declined.out.begin(), declined.out.end(), '\n'), 1);
  EXPECT_EQ(download.connections(), 0);

  // Each of these exits with 2: an unknown answer, an unknown option, --info with no value, and a
  // mail port that is not a number.
  for (const std::string bad : {"--headless --answer maybe", "--headless --bogus",
                                "--headless --info", "--headless --mail-host host:x"})
    EXPECT_EQ(runProgram(folder.path(), bad).exitCode, 2) << bad;
}

}  // namespace
}  // namespace kobre::upfetch
