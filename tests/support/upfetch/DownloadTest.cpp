/*
 * Drives UpdateEngine's download and run steps against ScriptedHttp servers that replay fixed
 * replies, and against real lighttpd and nginx serving a temporary folder. Each case makes an
 * UpdaterHome, writes a record of status, version and file name, and builds an engine from
 * home.settings. It then calls initialize, followed either by startDownload with waitForDownload
 * and lastResult, or by runUpdate. A partial download is kept as ".<name>.part" in the downloads
 * folder; status rs marks such a piece to resume, dl marks a finished program, and na marks a
 * state from which the next run asks the information server again. finish writes the record for
 * the next engine on the same home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/upfetch/UpdateEngine.h"
#include "tests/support/upfetch/EngineFixture.h"
#include "tests/support/upfetch/HttpServers.h"

namespace kobre::upfetch {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::okReply;
using test::readAll;
using test::ScriptedHttp;
using test::StaticServer;
using test::TempFolder;
using test::UpdaterHome;
using test::waitForDownload;
using test::writeAll;

// Bytes of every value, so a shifted or repeated piece shows.
std::string program(size_t size) {
  std::string bytes(size, '\0');
  // Adding i / 251 to i * 7 breaks the 256-byte period of the low byte. Byte 0 is 0 but byte 256
  // is (1792 + 1) & 0xFF = 1, and byte 251 is (1757 + 1) & 0xFF = 222.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A real web server serving "/upfetch/00000001/00000002/<name>" from a folder of its own.
struct Site {
  // server is declared after docs and work, so both folders exist when it is built and still exist
  // when it stops. The file is written after the server starts, under the path the engine
  // requests.
  Site(StaticServer::Kind kind, const std::string& name, const std::string& bytes)
      : server(kind, docs.path(), work.path()) {
    const fs::path folder = docs.path() / "upfetch" / "00000001" / "00000002";
    fs::create_directories(folder);
    writeAll(folder / name, bytes);
  }
  TempFolder docs;
  TempFolder work;
  StaticServer server;
};

// startDownload takes the folder and may rewrite it to the saved file's path. A refused start
// returns its code at once; otherwise the result is read once waitForDownload returns.
int32_t download(UpdateEngine& engine, std::string& folder) {
  const int32_t started = engine.startDownload(folder);
  if (started != kResultOk) return started;
  waitForDownload(engine);
  return engine.lastResult();
}

const std::vector<StaticServer::Kind> kServers = {StaticServer::Kind::kLighttpd,
                                                  StaticServer::Kind::kNginx};

TEST(UpdateEngineDownload, FetchesTheUpdateFromARealServer) {
  const std::string bytes = program(300 * 1024);
  for (StaticServer::Kind kind : kServers) {
    ASSERT_TRUE(fs::exists(StaticServer::program(kind))) << "run scripts/setup";
    Site site(kind, "up.bin", bytes);
    ASSERT_TRUE(site.server.running()) << StaticServer::program(kind);
    UpdaterHome home;
    ScriptedHttp info;
    info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.bin"));
    UpdateEngine engine(home.settings(info.url(), site.server.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string version;
    ASSERT_EQ(engine.checkForUpdate(version), kResultOk);

    // A folder ending in a slash goes in, and the full path of up.bin comes back.
    std::string folder = home.downloads().string() + "/";
    EXPECT_EQ(download(engine, folder), kResultOk) << StaticServer::program(kind);
    const fs::path target = home.downloads() / "up.bin";
    EXPECT_EQ(folder, target.string());
    EXPECT_TRUE(readAll(target) == bytes) << StaticServer::program(kind);
    // Owner read, write and execute only, so the program can be started.
    EXPECT_EQ(modeOf(target), 0700u);
    EXPECT_EQ(engine.record().status, "dl");
    // Only the program is left: no piece under the temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.downloads()), fs::directory_iterator()), 1);
  }
}

TEST(UpdateEngineDownload, ResumesABrokenDownloadFromARealServer) {
  const std::string bytes = program(200 * 1024);
  // The piece already here differs from the server's first bytes: only a
  // 206 reply leaves it as it is; a server that sends the whole file again
  // (lighttpd does for HTTP/1.0) replaces it.
  const std::string held(70000, 'Z');
  // The file is 204800 bytes. With nginx's 206 reply the first 70000 bytes stay 'Z' and the rest
  // follows from byte 70000; lighttpd sends the whole file, which leaves no 'Z'.
  const std::vector<std::pair<StaticServer::Kind, std::string>> cases = {
      {StaticServer::Kind::kNginx, held + bytes.substr(held.size())},
      {StaticServer::Kind::kLighttpd, bytes},
  };
  for (const auto& [kind, expected] : cases) {
    ASSERT_TRUE(fs::exists(StaticServer::program(kind))) << "run scripts/setup";
    Site site(kind, "up.bin", bytes);
    ASSERT_TRUE(site.server.running()) << StaticServer::program(kind);
    UpdaterHome home;
    home.writeRecord("rs", "1.1", "up.bin");
    writeAll(home.downloads() / ".up.bin.part", held);
    // The rs record already names the version and the file, so the download starts without
    // checkForUpdate.
    UpdateEngine engine(home.settings("http://127.0.0.1:1", site.server.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), kResultOk) << StaticServer::program(kind);
    EXPECT_TRUE(readAll(home.downloads() / "up.bin") == expected) << StaticServer::program(kind);
    EXPECT_EQ(engine.record().status, "dl");
  }
}

TEST(UpdateEngineDownload, ARangeOnlyWhenResuming) {
  struct Case {
    std::string status;
    std::string reply;
    std::string range;     // expected header line, empty for none
    std::string expected;  // the file afterwards
  };
  const std::string held(37, 'h');
  // Only an rs record sends Range, counted from the held length (37 bytes here). An ok record
  // downloads afresh, so "hello" replaces the 37 'h' bytes rather than following them.
  const std::vector<Case> cases = {
      {"rs", "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nxyz", "Range: bytes=37-",
       held + "xyz"},
      {"ok", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "", "hello"},
      // A server that ignores the range sends the whole file: it is not appended.
      {"rs", "HTTP/1.0 200 OK\r\n\r\nwhole file", "Range: bytes=37-", "whole file"},
  };
  for (const Case& c : cases) {
    UpdaterHome home;
    home.writeRecord(c.status, "1.1", "up.bin");
    writeAll(home.downloads() / ".up.bin.part", held);
    ScriptedHttp server;
    server.reply(c.reply);
    UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), kResultOk) << c.reply;
    const std::string request = server.requests().at(0);
    // Every download is an HTTP/1.0 GET of the fixed path plus the file name, checked at the very
    // start of the request.
    EXPECT_EQ(request.rfind("GET /upfetch/00000001/00000002/up.bin HTTP/1.0\r\n", 0), 0u);
    if (c.range.empty())
      EXPECT_EQ(request.find("Range:"), std::string::npos);
    else
      EXPECT_NE(request.find("\r\n" + c.range + "\r\n"), std::string::npos);
    EXPECT_EQ(readAll(home.downloads() / "up.bin"), c.expected);
  }
}

// The first run gets 4 of 10 announced bytes. It ends with kErrorDownload and status rs, the piece
// is held and no up.bin exists; finish then stores the record for the second engine.
TEST(UpdateEngineDownload, ACutShortTransferIsKeptForTheNextRun) {
  UpdaterHome home;
  home.writeRecord("ok", "1.1", "up.bin");
  {
    ScriptedHttp server;
    server.reply("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123");
    UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), kErrorDownload);
    EXPECT_EQ(engine.record().status, "rs");
    EXPECT_FALSE(fs::exists(home.downloads() / "up.bin"));
    EXPECT_EQ(engine.finish(), kResultOk);
  }
  ScriptedHttp server;
  server.reply("HTTP/1.0 206 Partial Content\r\nContent-Length: 6\r\n\r\n456789");
  UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
  ASSERT_EQ(engine.initialize(), kResultOk);
  std::string version;
  // With the record at rs, checkForUpdate reports kResultPending. The resumed request asks from
  // byte 4, the held length, so "0123" and "456789" join into the full file.
  EXPECT_EQ(engine.checkForUpdate(version), kResultPending);
  std::string folder = home.downloads().string();
  EXPECT_EQ(download(engine, folder), kResultOk);
  EXPECT_NE(server.requests().at(0).find("\r\nRange: bytes=4-\r\n"), std::string::npos);
  EXPECT_EQ(readAll(home.downloads() / "up.bin"), "0123456789");
  EXPECT_EQ(engine.record().status, "dl");
}

TEST(UpdateEngineDownload, ServerErrorsAndHostileNamesWriteNothing) {
  struct Case {
    std::string status;
    std::string file;
    std::string reply;
    int32_t result;
    std::string after;
  };
  // Every case must end with status na and an empty downloads folder, held piece included. The
  // cases are a 404, a 416 against a range, a name with a path part or a leading dot, a connection
  // closed at once, redirects, chunked framing and a body longer than Content-Length.
  const std::vector<Case> cases = {
      {"ok", "up.bin", "HTTP/1.0 404 Not Found\r\n\r\nnot here", kErrorServerData, "na"},
      {"rs", "up.bin", "HTTP/1.0 416 Range Not Satisfiable\r\n\r\n", kErrorServerData, "na"},
      {"rs", "../up.bin", okReply("payload"), kErrorServerData, "na"},
      {"ok", ".hidden", okReply("payload"), kErrorServerData, "na"},
      {"ok", "up.bin", "", kErrorServerData, "na"},  // closed before any line: status 0
      // A redirect is not followed, and its page is not the update.
      {"ok", "up.bin", "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n<html>moved</html>",
       kErrorServerData, "na"},
      {"rs", "up.bin", "HTTP/1.1 301 Moved Permanently\r\nContent-Length: 5\r\n\r\nmoved",
       kErrorServerData, "na"},
      // Chunked framing is not undone, so such a body is never saved.
      {"ok", "up.bin",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n#!/bin/sh\nok\r\n0\r\n\r\n",
       kErrorServerData, "na"},
      // More than the server announced: the part never grows past it.
      {"ok", "up.bin", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n#!/bin/sh\n", kErrorServerData,
       "na"},
  };
  for (const Case& c : cases) {
    UpdaterHome home;
    home.writeRecord(c.status, "1.1", c.file);
    // A piece held from before goes too: the next download starts afresh.
    if (c.status == "rs" && c.file == "up.bin") writeAll(home.downloads() / ".up.bin.part", "held");
    ScriptedHttp server;
    server.reply(c.reply);
    UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), c.result) << c.file << " " << c.reply;
    EXPECT_EQ(engine.record().status, c.after);
    EXPECT_TRUE(fs::is_empty(home.downloads())) << c.file << " " << c.reply;
    // root/up.bin is where "../up.bin" would land if it were joined to the downloads folder as
    // given.
    EXPECT_FALSE(fs::exists(home.root() / "up.bin"));
  }
}

TEST(UpdateEngineDownload, ARedirectFromNginxSavesNothingAndTheNextRunAsksAgain) {
  ASSERT_TRUE(fs::exists(StaticServer::program(StaticServer::Kind::kNginx))) << "run scripts/setup";
  // nginx answers every /upfetch/ request with a 302 to a script that exists, so following the
  // redirect would save a runnable file.
  for (const std::string status : {"ok", "rs"}) {
    TempFolder docs, work;
    fs::create_directories(docs.path() / "moved");
    writeAll(docs.path() / "moved" / "up.sh", "#!/bin/sh\nexit 0\n");
    StaticServer nginx(StaticServer::Kind::kNginx, docs.path(), work.path(),
                       "location /upfetch/ { return 302 /moved/up.sh; }");
    ASSERT_TRUE(nginx.running());
    UpdaterHome home;
    home.writeRecord(status, "1.1", "up.sh");
    if (status == "rs") writeAll(home.downloads() / ".up.sh.part", "#!/bin/sh\n");
    {
      UpdateEngine engine(home.settings("http://127.0.0.1:1", nginx.url()));
      ASSERT_EQ(engine.initialize(), kResultOk);
      std::string folder = home.downloads().string();
      EXPECT_EQ(download(engine, folder), kErrorServerData) << status;
      EXPECT_EQ(engine.record().status, "na");
      EXPECT_TRUE(fs::is_empty(home.downloads())) << status;
      EXPECT_EQ(engine.finish(), kResultOk);
    }
    // The next run asks the information server instead of running a page.
    ScriptedHttp info;
    info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
    UpdateEngine engine(home.settings(info.url(), nginx.url()));
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string version;
    EXPECT_EQ(engine.checkForUpdate(version), kResultOk);
    EXPECT_EQ(info.connections(), 1);
  }
}

// The announced length is checked against free space before any body byte is written. The part
// file is created but stays empty, and status rs leaves it for a later try.
TEST(UpdateEngineDownload, ALengthBeyondTheFreeSpaceIsRefusedBeforeWriting) {
  UpdaterHome home;
  home.writeRecord("ok", "1.1", "up.bin");
  ScriptedHttp server;
  // Ten petabytes: more than any disk this runs on holds free.
  server.reply("HTTP/1.0 200 OK\r\nContent-Length: 10000000000000000\r\n\r\n" +
               std::string(2000, 'x'));
  UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
  ASSERT_EQ(engine.initialize(), kResultOk);
  std::string folder = home.downloads().string();
  EXPECT_EQ(download(engine, folder), kErrorDownload);
  EXPECT_EQ(engine.record().status, "rs");
  EXPECT_FALSE(fs::exists(home.downloads() / "up.bin"));
  EXPECT_EQ(fs::file_size(home.downloads() / ".up.bin.part"), 0u);
}

TEST(UpdateEngineDownload, ATricklingServerIsBrokenOffAndResumedLater) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string held;  // the part file afterwards
  };
  // neverEnds sends a header line one byte at a time and never ends it. trickle announces 500
  // bytes, then sends single bytes, 60 in all.
  std::vector<std::string> neverEnds = {"HTTP/1.0 200 OK\r\nX-Slow: "};
  std::vector<std::string> trickle = {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n"};
  for (int i = 0; i < 60; ++i) {
    neverEnds.push_back("a");
    trickle.push_back("b");
  }
  const std::vector<Case> cases = {{"a header line that never ends", neverEnds, ""},
                                   {"a body below the minimum rate", trickle, "b"}};
  for (const Case& c : cases) {
    UpdaterHome home;
    home.writeRecord("ok", "1.1", "up.bin");
    ScriptedHttp server;
    server.reply(c.pieces);
    EngineSettings settings = home.settings("http://127.0.0.1:1", server.url());
    settings.receiveTimeoutMs = 5000;  // each piece comes in time; only the rate is wrong
    // With minBytesPerSecond at 1000 and stallWindowMs at 400, one window calls for 400 bytes, far
    // more than single-byte pieces deliver.
    settings.downloadHeaderMs = 400;
    settings.stallWindowMs = 400;
    settings.minBytesPerSecond = 1000;
    UpdateEngine engine(settings);
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), kErrorDownload) << c.what;
    EXPECT_EQ(engine.record().status, "rs") << c.what;
    const std::string held = readAll(home.downloads() / ".up.bin.part");
    // The part holds body bytes only. find_first_not_of gives npos for an empty string too, so the
    // header case passes with nothing held. A size under 60 shows the call stopped before all 60
    // pieces arrived.
    EXPECT_EQ(held.find_first_not_of('b'), std::string::npos) << c.what;
    EXPECT_LT(held.size(), 60u) << c.what;
    // A slow body must keep at least one received byte for the resume.
    if (!c.held.empty()) {
      EXPECT_FALSE(held.empty()) << c.what;
    }
  }
}

TEST(UpdateEngineDownload, NoUpdateAndAVanishedDownload) {
  {
    UpdaterHome home;
    // __NUD__ as the recorded version yields kResultNewest with default settings and no server.
    home.writeRecord("ok", "__NUD__", "up.bin");
    UpdateEngine engine(home.settings());
    ASSERT_EQ(engine.initialize(), kResultOk);
    std::string folder = home.downloads().string();
    EXPECT_EQ(download(engine, folder), kResultNewest);
  }
  // "dl" whose file has gone is downloaded again from the start.
  UpdaterHome home;
  home.writeRecord("dl", "1.1", "up.bin");
  ScriptedHttp server;
  server.reply(okReply("fresh"));
  UpdateEngine engine(home.settings("http://127.0.0.1:1", server.url()));
  ASSERT_EQ(engine.initialize(), kResultOk);
  std::string folder = home.downloads().string();
  EXPECT_EQ(download(engine, folder), kResultOk);
  EXPECT_EQ(server.requests().at(0).find("Range:"), std::string::npos);
  EXPECT_EQ(readAll(home.downloads() / "up.bin"), "fresh");
}

// The script writes "$0.ran" beside itself to prove it ran, and is first made read-write only, so
// mode 0700 afterwards shows that runUpdate set the execute bit. Exit 0 records 1.1 as installed
// with status ok; exit 1 keeps 1.0 and status dl. The checked data-file line holds the status
// after two tabs and ends in CR LF.
TEST(UpdateEngineRun, ExitCodeDecidesTheRecordedVersion) {
  struct Case {
    int exitCode;
    int32_t result;
    std::string status;
    std::string installVersion;
  };
  for (const Case& c :
       std::vector<Case>{{0, kResultOk, "ok", "1.1"}, {1, kErrorUpdaterFailed, "dl", "1.0"}}) {
    UpdaterHome home;
    home.writeRecord("dl", "1.1", "up.sh");
    const fs::path updater = home.downloads() / "up.sh";
    writeAll(updater,
             "#!/bin/sh\necho ran > \"$0.ran\"\nexit " + std::to_string(c.exitCode) + "\n");
    fs::permissions(updater, fs::perms::owner_read | fs::perms::owner_write);
    UpdateEngine engine(home.settings());
    ASSERT_EQ(engine.initialize(), kResultOk);
    EXPECT_EQ(engine.runUpdate(updater.string()), c.result);
    EXPECT_EQ(readAll(home.downloads() / "up.sh.ran"), "ran\n");
    EXPECT_EQ(modeOf(updater), 0700u);
    EXPECT_EQ(engine.record().status, c.status);
    EXPECT_EQ(engine.record().installVersion, c.installVersion);
    EXPECT_EQ(engine.finish(), kResultOk);
    EXPECT_NE(readAll(home.dataFile()).find("\tStatus\t\t" + c.status + "\r\n"), std::string::npos);
  }
}

// A symbolic link, a missing path and a folder all give kErrorUpdaterMissing. The link is refused
// even though its target would exit 0.
TEST(UpdateEngineRun, OnlyARegularFileIsRun) {
  UpdaterHome home;
  home.writeRecord("dl", "1.1", "up.sh");
  const fs::path elsewhere = home.root() / "elsewhere.sh";
  writeAll(elsewhere, "#!/bin/sh\nexit 0\n");
  fs::create_symlink(elsewhere, home.downloads() / "up.sh");
  fs::create_directory(home.downloads() / "folder");
  writeAll(home.downloads() / "garbage", "not a program");
  UpdateEngine engine(home.settings());
  ASSERT_EQ(engine.initialize(), kResultOk);
  EXPECT_EQ(engine.runUpdate((home.downloads() / "up.sh").string()), kErrorUpdaterMissing);
  EXPECT_EQ(engine.runUpdate((home.downloads() / "missing").string()), kErrorUpdaterMissing);
  EXPECT_EQ(engine.runUpdate((home.downloads() / "folder").string()), kErrorUpdaterMissing);
  // A file that cannot be started counts as a failed update; it is removed
  // and the next run asks the server again.
  EXPECT_EQ(engine.runUpdate((home.downloads() / "garbage").string()), kErrorUpdaterFailed);
  EXPECT_FALSE(fs::exists(home.downloads() / "garbage"));
  EXPECT_EQ(engine.record().status, "na");
  // installVersion stays 1.0 because nothing was installed.
  EXPECT_EQ(engine.record().installVersion, "1.0");
}

// The table separates programs that did not run from one that ran and failed. A script cut short
// inside a command, an explicit exit 126, a missing interpreter and an HTML page are all removed
// and leave status na. Exit 1 keeps the file with status dl.
TEST(UpdateEngineRun, AProgramThatCannotRunIsRemovedAndTheServerAskedAgain) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    bool kept;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"cut short inside a command", "#!/bin/sh\nec", kErrorUpdaterFailed, false, "na"},
      {"not executable inside", "#!/bin/sh\nexit 126\n", kErrorUpdaterFailed, false, "na"},
      {"no such interpreter", "#!/no/such/shell\n", kErrorUpdaterFailed, false, "na"},
      {"an HTML page", "<html><body>moved</body></html>\n", kErrorUpdaterFailed, false, "na"},
      {"an update that fails on its own", "#!/bin/sh\nexit 1\n", kErrorUpdaterFailed, true, "dl"},
      {"an update that works", "#!/bin/sh\nexit 0\n", kResultOk, true, "ok"},
  };
  for (const Case& c : cases) {
    UpdaterHome home;
    home.writeRecord("dl", "1.1", "up.sh");
    const fs::path updater = home.downloads() / "up.sh";
    writeAll(updater, c.bytes);
    UpdateEngine engine(home.settings());
    ASSERT_EQ(engine.initialize(), kResultOk);
    EXPECT_EQ(engine.runUpdate(updater.string()), c.result) << c.what;
    EXPECT_EQ(fs::exists(updater), c.kept) << c.what;
    EXPECT_EQ(engine.record().status, c.status) << c.what;
    // finish must store the same status in the data file, so the next run sees it.
    EXPECT_EQ(engine.finish(), kResultOk);
    EXPECT_NE(readAll(home.dataFile()).find("\tStatus\t\t" + c.status + "\r\n"), std::string::npos)
        << c.what;
  }
}

}  // namespace
}  // namespace kobre::upfetch
