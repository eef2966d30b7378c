/*
 * Tests UpdateEngine against scripted HTTP servers and hand-written record files in a fresh
 * UpdaterHome. Every test follows the engine's call order: initialize first, then checkForUpdate
 * or startDownload, and finish last to save the records and release the lock. The query tests
 * check the result code, the version handed back, the saved Status and the exact request sent. The
 * data tests feed the loader odd or faulty files and check what is kept and rewritten. The lock
 * test shows that a second engine on the same home is refused until the first finishes.
 */
#include "support/upfetch/UpdateEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/upfetch/EngineFixture.h"
#include "tests/support/upfetch/HttpServers.h"

namespace kobre::upfetch {
namespace {

namespace fs = std::filesystem;
using test::okReply;
using test::readAll;
using test::ScriptedHttp;
using test::UpdaterHome;
using test::waitForDownload;
using test::writeAll;

TEST(UpdateEngineQuery, ReadsTheInformationServersAnswer) {
  // One reply from the information server and what the engine should make of it: result code,
  // version returned, and the status in its record.
  struct Case {
    std::string reply;
    int32_t result;
    std::string version;
    std::string status;
  };
  // The version __NUD__ means there is no update: the result is ok, but the version comes back
  // empty. The second case shows that an empty field after "succeeded" and a trailing CRLF are
  // still accepted. An empty reply, or a 404, counts as a network error; a well-formed reply with
  // bad content is a server data error.
  const std::vector<Case> cases = {
      {okReply("succeeded\tMk\tSw\t__NUD__\tup.bin"), kResultOk, "", "ok"},
      {okReply("succeeded\t\tMk\tSw\t1.1\tup.bin\r\n"), kResultOk, "1.1", "ok"},
      {okReply("failed\tMk\tSw\t1.1\tup.bin"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1"), kErrorServerData, "", "na"},
      {okReply(""), kErrorServerData, "", "na"},
      {"HTTP/1.0 404 Not Found\r\n\r\nsucceeded\tMk\tSw\t1.1\tup.bin", kErrorNetwork, "", "na"},
      // A redirect is not followed and its body is not the information; nor is a framed body.
      {"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\nsucceeded\tMk\tSw\t1.1\tup.bin", kErrorServerData,
       "", "na"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nsucceeded\tMk\tSw\t1.1\tup.bin",
       kErrorServerData, "", "na"},
      {"", kErrorNetwork, "", "na"},
      // An UpdateFile that is not a plain name in this folder is refused.
      {okReply("succeeded\tMk\tSw\t1.1\t../up.bin"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\tdir/up.bin"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\t/tmp/up.bin"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\t..\\up.exe"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\t.profile"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\tup\x01.bin"), kErrorServerData, "", "na"},
      // A line break inside a field would break the saved record.
      {okReply("succeeded\tM\nk\tSw\t1.1\tup.bin"), kErrorServerData, "", "na"},
      {okReply("succeeded\tMk\tSw\t1.1\r\n\tup.bin"), kErrorServerData, "", "na"},
  };
  // A fresh home, server and engine per case, so that no record or lock carries over between
  // cases.
  for (const Case& c : cases) {
    UpdaterHome home;
    ScriptedHttp info;
    info.reply(c.reply);
    UpdateEngine engine(home.settings(info.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    // The value "stale" shows that the version is overwritten on every outcome, and left empty on
    // failures.
    std::string version = "stale";
    EXPECT_EQ(engine.checkForUpdate(version), c.result) << c.reply;
    EXPECT_EQ(engine.lastResult(), c.result);
    EXPECT_EQ(version, c.version) << c.reply;
    EXPECT_EQ(engine.record().status, c.status) << c.reply;
    if (c.result == kResultOk) {
      EXPECT_EQ(engine.record().maker, "Mk");
      EXPECT_EQ(engine.record().updateFile, "up.bin");
    }
    // Exactly one request per query: nothing is retried, and redirects are not followed.
    ASSERT_EQ(info.requests().size(), 1u);
    const std::string request = info.requests()[0];
    EXPECT_EQ(request.rfind("POST /getinfo.php HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nUser-Agent: upfetchlib/0.11-Beta\r\n"), std::string::npos);
    // The body is the final 28 bytes: mc=00000001 (11), &, sc=00000002 (11), &, and iv=0 (4). The
    // codes come from the home's settings, and iv is 0 because nothing is installed yet.
    EXPECT_EQ(request.substr(request.size() - 28), "mc=00000001&sc=00000002&iv=0");
    // The query's outcome is saved at once.
    EXPECT_NE(readAll(home.dataFile()).find("\tStatus\t\t" + c.status + "\r\n"), std::string::npos);
    // finish succeeds even after a failed query, which releases the lock for the next case.
    EXPECT_EQ(engine.finish(), kResultOk);
  }
}

// A record whose status is dl or rs returns kResultPending with the record's version, and never
// connects to the server.
TEST(UpdateEngineQuery, APendingUpdateSkipsTheServer) {
  for (const std::string status : {"dl", "rs"}) {
    UpdaterHome home;
    home.writeRecord(status, "2.0", "up.bin");
    ScriptedHttp info;
    UpdateEngine engine(home.settings(info.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string version;
    EXPECT_EQ(engine.checkForUpdate(version), kResultPending);
    EXPECT_EQ(version, "2.0");
    EXPECT_EQ(info.connections(), 0);
  }
}

// Any other status, including "OK" in capitals, is treated as unknown, and the server is asked as
// if there were no record.
TEST(UpdateEngineQuery, AnUnknownStatusAsksTheServer) {
  for (const std::string status : {"zz", "x", "OK"}) {
    UpdaterHome home;
    home.writeRecord(status, "", "");
    ScriptedHttp info;
    info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.bin"));
    UpdateEngine engine(home.settings(info.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string version;
    EXPECT_EQ(engine.checkForUpdate(version), kResultOk) << status;
    EXPECT_EQ(version, "1.1");
    EXPECT_EQ(info.connections(), 1);
    EXPECT_EQ(engine.record().status, "ok");
  }
}

// The 60 pieces arrive 30 ms apart, about 1.8 s in all. Each receive waits well under the 5000 ms
// receive timeout, so only the 300 ms deadline for the whole query can end it.
TEST(UpdateEngineQuery, AnInformationReplyThatTricklesEndsAtItsDeadline) {
  std::vector<std::string> pieces = {"HTTP/1.0 200 OK\r\n\r\nsucceeded\t"};
  for (int i = 0; i < 60; ++i) pieces.push_back("M");
  UpdaterHome home;
  ScriptedHttp info;
  info.reply(pieces);
  EngineSettings settings = home.settings(info.url());
  settings.receiveTimeoutMs = 5000;
  settings.infoDeadlineMs = 300;
  UpdateEngine engine(settings);
  ASSERT_EQ(engine.initialize(), kResultOk);
  std::string version;
  EXPECT_EQ(engine.checkForUpdate(version), kErrorNetwork);
  EXPECT_EQ(engine.record().status, "na");
  EXPECT_TRUE(version.empty());
}

// The silent server accepts the connection and reads but never answers, so the query ends on the
// default timeouts from the home's settings.
TEST(UpdateEngineQuery, AServerThatNeverAnswersTimesOut) {
  UpdaterHome home;
  ScriptedHttp info(ScriptedHttp::Mode::kSilent);
  UpdateEngine engine(home.settings(info.url()));
  ASSERT_EQ(engine.initialize(), kResultOk);
  std::string version;
  EXPECT_EQ(engine.checkForUpdate(version), kErrorNetwork);
  EXPECT_EQ(engine.record().status, "na");
}

// Lines starting with # and blank lines are skipped anywhere, even inside a <Data> block, and CRLF
// line ends are accepted.
TEST(UpdateEngineData, LoadsAFileWithCommentsAndBlankLines) {
  UpdaterHome home;
  fs::create_directories(home.dataFile().parent_path());
  writeAll(home.dataFile(),
           "# written by hand\r\n\r\n\r\n<Data>\r\n\tMakerCode\t00000001\r\n\r\n"
           "\tSoftwareCode\t00000002\r\n# note\r\n\tInstallVersion\t1.5\r\n\tStatus\t\tok\r\n"
           "</Data>\r\n\r\n");
  UpdateEngine engine(home.settings());
  EXPECT_EQ(engine.initialize(), kResultOk);
  EXPECT_EQ(engine.records().size(), 1u);
  EXPECT_EQ(engine.record().installVersion, "1.5");
  EXPECT_EQ(engine.record().status, "ok");
}

// The second record has the key Colour, which is not among the known keys. Loading stops there and
// reports kErrorLoad. The first record is kept, while the faulty record and everything after it
// are dropped.
TEST(UpdateEngineData, AKeyOutsideTheTableDropsTheRecordsAfterIt) {
  UpdaterHome home;
  fs::create_directories(home.dataFile().parent_path());
  writeAll(home.dataFile(),
           "<Data>\n\tMakerCode\t00000000\n\tSoftwareCode\t00000009\n\tInstallVersion\t7\n</Data>\n"
           "<Data>\n\tMakerCode\t00000003\n\tSoftwareCode\t00000003\n\tColour\tred\n"
           "\tInstallVersion\t3\n</Data>\n"
           "<Data>\n\tMakerCode\t00000001\n\tSoftwareCode\t00000002\n\tInstallVersion\t5\n"
           "\tStatus\tok\n</Data>\n");
  UpdateEngine engine(home.settings());
  EXPECT_EQ(engine.initialize(), kErrorLoad);
  ASSERT_EQ(engine.records().size(), 2u);
  // The surviving record is the one with software code 00000009, the first in the file.
  EXPECT_EQ(engine.records()[0].softwareCode, "00000009");
  // This software's record was after the fault: it is made anew.
  EXPECT_EQ(engine.record().installVersion, "0");
  EXPECT_EQ(engine.record().status, "na");
  EXPECT_EQ(engine.finish(), kResultOk);
  const std::string saved = readAll(home.dataFile());
  EXPECT_NE(saved.find("\tSoftwareCode\t00000009\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("00000003"), std::string::npos);
  // finish rewrites the file with only what was loaded plus the new record, so the dropped record
  // with code 00000003 is gone for good.
  EXPECT_NE(saved.find("\tInstallVersion\t0\r\n"), std::string::npos);
}

// A symbolic link sits at the name the save writes first (the data file name plus .tmp) and points
// at another file. The save must replace it rather than write into its target.
TEST(UpdateEngineData, APlantedLinkAtTheTemporaryNameIsNotWrittenThrough) {
  UpdaterHome home;
  home.writeRecord("ok", "", "", "1.0");
  const fs::path target = home.root() / "victim.txt";
  writeAll(target, "keep me");
  fs::create_symlink(target, home.dataFile().string() + ".tmp");
  UpdateEngine engine(home.settings());
  ASSERT_EQ(engine.initialize(), kResultOk);
  EXPECT_EQ(engine.finish(), kResultOk);
  EXPECT_EQ(readAll(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(home.dataFile()));
  // The data file is a regular file again, and it holds the record written before the save.
  EXPECT_NE(readAll(home.dataFile()).find("\tInstallVersion\t1.0\r\n"), std::string::npos);
  // symlink_status is used so that a dangling link left at the .tmp name would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.dataFile().string() + ".tmp")));
}

// The lock is held from initialize until finish. A second initialize on the same engine reports
// kErrorAlreadyInitialized, and a second engine gets kResultOtherUpdater. After that, every call
// on the second engine fails with kErrorNotInitialized and leaves the version untouched.
TEST(UpdateEngineLock, ASecondUpdaterSeesTheLockAndDoesNothing) {
  UpdaterHome home;
  ScriptedHttp info;
  info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.bin"));
  UpdateEngine first(home.settings(info.url()));
  ASSERT_EQ(first.initialize(), kResultOk);
  EXPECT_EQ(first.initialize(), kErrorAlreadyInitialized);

  UpdateEngine second(home.settings(info.url()));
  EXPECT_EQ(second.initialize(), kResultOtherUpdater);
  std::string version;
  EXPECT_EQ(second.checkForUpdate(version), kErrorNotInitialized);
  EXPECT_EQ(version, "");
  std::string folder = home.downloads().string();
  EXPECT_EQ(second.startDownload(folder), kErrorNotInitialized);
  EXPECT_EQ(second.finish(), kErrorNotInitialized);
  EXPECT_EQ(info.connections(), 0);

  EXPECT_EQ(first.finish(), kResultOk);
  // Once the first engine has finished, the lock is free and a new engine can take it.
  UpdateEngine third(home.settings(info.url()));
  EXPECT_EQ(third.initialize(), kResultOk);
}

}  // namespace
}  // namespace kobre::upfetch
