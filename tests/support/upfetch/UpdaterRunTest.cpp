/*
 * Tests runUpdater, the whole update run, by recording the boxes it shows and checking the servers
 * it contacted and the record it saved. RunSetup wires one UpdaterHome to a scripted information
 * server, a scripted download server and a loopback mail server, and each call to run records a
 * fresh list of boxes. Questions are answered with a fixed yes or no. One test sends the notice
 * mail to a real SMTP server to check how a mail program would display it. The last test covers
 * readConfig and parseMailHost on their own.
 */
#include "support/upfetch/UpdaterRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mail/InstallationId.h"
#include "tests/support/mail/LoopbackSmtp.h"
#include "tests/support/mail/RealSmtp.h"
#include "tests/support/upfetch/EngineFixture.h"
#include "tests/support/upfetch/HttpServers.h"

namespace kobre::upfetch {
namespace {

namespace fs = std::filesystem;
using test::okReply;
using test::readAll;
using test::ScriptedHttp;
using test::UpdaterHome;

// One shown box: its kind (info, error or question) and its text; compared as a whole to check
// both order and wording.
struct Box {
  std::string kind;
  std::string text;
  bool operator==(const Box&) const = default;
};

// Lets gtest print boxes when a comparison of box lists fails.
std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << box.kind << ": " << box.text;
}

// Keeps every box in the order shown and answers every question with the same fixed choice.
class RecordingBoxes : public UpdaterBoxes {
 public:
  explicit RecordingBoxes(bool yes) : yes_(yes) {}
  void information(std::string_view text) override { boxes.push_back({"info", std::string(text)}); }
  void error(std::string_view text) override { boxes.push_back({"error", std::string(text)}); }
  bool question(std::string_view text) override {
    boxes.push_back({"question", std::string(text)});
    return yes_;
  }
  std::vector<Box> boxes;

 private:
  bool yes_;
};

// The information box shown both when the server has no update and when another updater holds the
// lock.
const Box kNoUpdate{"info", "アップデートはありません"};

// The question's text, which also gives the installation identifier read from the root folder, the
// same value the program reads.
std::string questionText(const std::string& version) {
  return "新しいアップデートがあります\n以下の情報を送信します\nバージョン " + version +
         "\nユーザーＩＤ " + support::installationId("/") +
         "\n\n※いいえを選ぶとアップデートされません";
}

// The servers of one run and the answer the user gives.
struct RunSetup {
  UpdaterHome home;
  ScriptedHttp info;
  ScriptedHttp download;
  test::LoopbackSmtp smtp;
  UpdaterConfig config;
  RunOptions options;

  // Every address points at this setup's own servers, and downloads land in the home's download
  // folder.
  RunSetup() {
    config.info = info.url();
    config.download = download.url();
    config.mailHost = "127.0.0.1";
    config.mailPort = smtp.port();
    config.mailbox = "notice@maker.test";
    config.blindCopy = "copy@maker.test";
    options.downloadFolder = home.downloads().string();
  }
  // A new RecordingBoxes per call, so the result holds only the boxes of this run.
  std::vector<Box> run(bool yes) {
    RecordingBoxes boxes(yes);
    runUpdater(config, home.settings(), boxes, options);
    return boxes.boxes;
  }
  std::string savedData() { return readAll(home.dataFile()); }
};

// Without an information address, the only box is an error that names upfetch.ini; no record is
// saved and no download is tried.
TEST(UpdaterRun, WithoutServersItSaysSoOnceAndChangesNothing) {
  RunSetup setup;
  setup.config.info.clear();
  const std::vector<Box> boxes = setup.run(true);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, "error");
  EXPECT_NE(boxes[0].text.find("upfetch.ini"), std::string::npos);
  EXPECT_FALSE(fs::exists(setup.home.dataFile()));
  EXPECT_EQ(setup.download.connections(), 0);
}

TEST(UpdaterRun, NoUpdateOnTheServer) {
  RunSetup setup;
  setup.info.reply(okReply("succeeded\tMk\tSw\t__NUD__\tup.sh"));
  EXPECT_EQ(setup.run(true), std::vector<Box>{kNoUpdate});
  EXPECT_NE(setup.savedData().find("\tStatus\t\tok\r\n"), std::string::npos);
  EXPECT_EQ(setup.download.connections(), 0);
  EXPECT_EQ(setup.smtp.connections(), 0);
}

// The first engine is initialized and never finished, so it keeps the lock; the run reports no
// update without contacting the server.
TEST(UpdaterRun, ASecondUpdaterShowsNoUpdate) {
  RunSetup setup;
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  UpdateEngine first(setup.home.settings());
  ASSERT_EQ(first.initialize(), kResultOk);
  EXPECT_EQ(setup.run(true), std::vector<Box>{kNoUpdate});
  EXPECT_EQ(setup.info.connections(), 0);
}

// Declining still saves the offered version as UpdateVersion, but no mail is sent and nothing is
// downloaded.
TEST(UpdaterRun, DecliningAsksAndDoesNothingElse) {
  RunSetup setup;
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  EXPECT_EQ(setup.run(false), (std::vector<Box>{Box{"question", questionText("1.1")}}));
  EXPECT_EQ(setup.download.connections(), 0);
  EXPECT_EQ(setup.smtp.connections(), 0);
  EXPECT_NE(setup.savedData().find("\tUpdateVersion\t1.1\r\n"), std::string::npos);
}

// The identifier is read before the question is asked; if reading fails, the run shows one error
// box and stops.
TEST(UpdaterRun, AnUnreadableIdentifierStopsTheRun) {
  RunSetup setup;
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  setup.options.idFolder = (setup.home.root() / "no such folder").string();
  EXPECT_EQ(setup.run(true), (std::vector<Box>{Box{"error", "ユーザー情報の取得に失敗しました"}}));
  EXPECT_EQ(setup.download.connections(), 0);
}

TEST(UpdaterRun, AcceptingMailsDownloadsAndRunsTheUpdate) {
  RunSetup setup;
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  // $0 is the script's own path, so the marker file lands beside up.sh in the download folder.
  setup.download.reply(okReply("#!/bin/sh\necho done > \"$0.ran\"\n"));
  EXPECT_EQ(setup.run(true), (std::vector<Box>{Box{"question", questionText("1.1")}}));
  EXPECT_EQ(readAll(setup.home.downloads() / "up.sh.ran"), "done\n");
  const std::string saved = setup.savedData();
  EXPECT_NE(saved.find("\tInstallVersion\t1.1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tStatus\t\tok\r\n"), std::string::npos);

  const auto deliveries = setup.smtp.deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].mailFrom, "notice@maker.test");
  // Envelope recipients: first the mailbox, then the blind copy.
  EXPECT_EQ(deliveries[0].recipients,
            (std::vector<std::string>{"notice@maker.test", "copy@maker.test"}));
  EXPECT_NE(deliveries[0].data.find("Subject: KOBRE User Download\r\n"), std::string::npos);
  // The blind copy address stays out of the mail's text, so other recipients do not see it.
  EXPECT_EQ(deliveries[0].data.find("copy@maker.test"), std::string::npos);
  EXPECT_NE(deliveries[0].data.find("ISO-2022-JP"), std::string::npos);
  EXPECT_NE(deliveries[0].data.find(support::installationId("/")), std::string::npos);
}

// A 404 on the download shows an error and resets the status to na. A body shorter than its
// Content-Length (2 of 99 bytes) shows a download error with status rs. An update that exits with
// 3 shows nothing and leaves status dl. In every case, InstallVersion stays 0.
TEST(UpdaterRun, DownloadErrorsAreShownAndUpdateFailuresAreNot) {
  struct Case {
    std::string downloadReply;
    std::vector<Box> extra;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.0 404 Not Found\r\n\r\n", {Box{"error", "サーバーのデータが不正"}}, "na"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\n#!",
       {Box{"error", "ダウンロードに失敗した"}},
       "rs"},
      {okReply("#!/bin/sh\nexit 3\n"), {}, "dl"},
  };
  for (const Case& c : cases) {
    RunSetup setup;
    // With no mail host, the run skips the notice and goes on to the download.
    setup.config.mailHost.clear();  // the run goes on without the mail
    setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
    setup.download.reply(c.downloadReply);
    std::vector<Box> expected{Box{"question", questionText("1.1")}};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(setup.run(true), expected) << c.downloadReply;
    EXPECT_NE(setup.savedData().find("\tStatus\t\t" + c.status + "\r\n"), std::string::npos);
    EXPECT_NE(setup.savedData().find("\tInstallVersion\t0\r\n"), std::string::npos);
  }
}

// The record says dl for version 2.0, and the file is already in the download folder, so the
// question comes without asking either server.
TEST(UpdaterRun, APendingDownloadAsksWithoutTheServer) {
  RunSetup setup;
  setup.home.writeRecord("dl", "2.0", "up.sh");
  setup.config.mailHost.clear();
  test::writeAll(setup.home.downloads() / "up.sh", "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(setup.run(true), (std::vector<Box>{Box{"question", questionText("2.0")}}));
  EXPECT_EQ(setup.info.connections(), 0);
  EXPECT_EQ(setup.download.connections(), 0);
  // Exit code 1: the same update is offered again next time.
  EXPECT_NE(setup.savedData().find("\tStatus\t\tdl\r\n"), std::string::npos);
  EXPECT_NE(setup.savedData().find("\tInstallVersion\t1.0\r\n"), std::string::npos);
}

// Needs the real SMTP server from python3-aiosmtpd; its parsed view of the mail shows what a mail
// program would display.
TEST(UpdaterRun, TheNoticeNamesItsProgramAndKeepsEveryCharacter) {
  ASSERT_TRUE(test::RealSmtp::available())
      << "python3-aiosmtpd is missing: run scripts/setup --test";
  test::RealSmtp smtp;
  ASSERT_TRUE(smtp.running());
  RunSetup setup;
  setup.config.mailPort = smtp.port();
  // The version as the server sends it, in Shift-JIS: "1.1～ﾍﾞｰﾀ".
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\x81\x60\xCD\xDE\xB0\xC0\tup.sh"));
  setup.download.reply(okReply("#!/bin/sh\nexit 0\n"));
  // The question box shows the version as received, half-width characters included.
  ASSERT_EQ(setup.run(true), (std::vector<Box>{Box{"question", questionText("1.1～ﾍﾞｰﾀ")}}));
  ASSERT_TRUE(smtp.waitForMails(1));
  const test::RealSmtp::Shown shown = smtp.read(smtp.mails().at(0));
  EXPECT_EQ(shown.fromName, "upfetch.exe");
  EXPECT_EQ(shown.fromAddress, "notice@maker.test");
  EXPECT_EQ(shown.mailer, "upfetch.exe");
  EXPECT_EQ(shown.subject, "KOBRE User Download");
  EXPECT_EQ(shown.charset, "iso-2022-jp");
  std::string body = shown.body;
  // Line ends are dropped so the body compares equal regardless of CRLF.
  std::erase(body, '\r');
  // The body shows the version in the forms ISO-2022-JP can carry: full-width katakana and a
  // different wave dash.
  EXPECT_EQ(body, "バージョン 1.1〜ベータ\nユーザーＩＤ " + support::installationId("/") + "\n");
}

TEST(UpdaterRun, AMailServerThatNeverGreetsDoesNotHoldTheEnd) {
  RunSetup setup;
  // This server accepts the connection but never sends a greeting.
  test::LoopbackSmtp silent(test::LoopbackSmtp::Mode::kSilent);
  setup.config.mailPort = silent.port();
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  setup.download.reply(okReply("#!/bin/sh\necho done > \"$0.ran\"\n"));
  const auto start = std::chrono::steady_clock::now();
  setup.run(true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(readAll(setup.home.downloads() / "up.sh.ran"), "done\n");
  // The update still ran and the mail was attempted once, over one connection.
  EXPECT_EQ(silent.connections(), 1);
  // Not a speed check: the mail's own limit (ten seconds to a greeting) did not end the run.
  EXPECT_LT(took, std::chrono::seconds(8));
}

// A download with no announced length that ends early cannot be told apart from a whole one by its
// size alone. Here the script fails to run, so the file is removed and the status is reset to na
// instead of being offered again.
TEST(UpdaterRun, ACutDownloadThatCannotRunIsNotOfferedAgain) {
  RunSetup setup;
  setup.config.mailHost.clear();
  setup.info.reply(okReply("succeeded\tMk\tSw\t1.1\tup.sh"));
  // No length announced and the connection ends inside a command.
  setup.download.reply(okReply("#!/bin/sh\nec"));
  EXPECT_EQ(setup.run(true), (std::vector<Box>{Box{"question", questionText("1.1")}}));
  EXPECT_FALSE(fs::exists(setup.home.downloads() / "up.sh"));
  EXPECT_NE(setup.savedData().find("\tStatus\t\tna\r\n"), std::string::npos);
  // The next run asks the information server and downloads afresh.
  setup.download.reply(okReply("#!/bin/sh\necho done > \"$0.ran\"\n"));
  setup.run(true);
  // The second run queried the information server again rather than reusing the old record.
  EXPECT_EQ(setup.info.connections(), 2);
  EXPECT_EQ(readAll(setup.home.downloads() / "up.sh.ran"), "done\n");
  EXPECT_NE(setup.savedData().find("\tInstallVersion\t1.1\r\n"), std::string::npos);
}

// Only keys under [Server] are read: the Info under [Other] is ignored. Spaces around = are
// trimmed, the quotes around BlindCopy are removed, and MailHost is split into host and port.
TEST(UpdaterConfigFile, ReadsTheServerSection) {
  const std::string ini =
      "[Other]\nInfo=http://wrong/\n[Server]\nInfo = http://info.test:8080\n"
      "Download=http://dl.test/base\nMailHost=mail.test:2525\nMailbox=n@maker.test\n"
      "BlindCopy=\"c@maker.test\"\n";
  UpdaterConfig config;
  // readConfig takes the file's raw bytes.
  readConfig({reinterpret_cast<const uint8_t*>(ini.data()), ini.size()}, config);
  EXPECT_EQ(config.info, "http://info.test:8080");
  EXPECT_EQ(config.download, "http://dl.test/base");
  EXPECT_EQ(config.mailHost, "mail.test");
  EXPECT_EQ(config.mailPort, 2525);
  EXPECT_EQ(config.mailbox, "n@maker.test");
  EXPECT_EQ(config.blindCopy, "c@maker.test");
  EXPECT_TRUE(config.hasServers());

  struct HostCase {
    std::string text;
    bool ok;
    std::string host;
    int port;
  };
  // With no port, 25 is used. A missing port after the colon, an empty host, a port above 65535
  // and a port with a non-digit are all refused.
  for (const HostCase& c : std::vector<HostCase>{{"mail.test", true, "mail.test", 25},
                                                 {"mail.test:587", true, "mail.test", 587},
                                                 {"mail.test:", false, "", 0},
                                                 {":25", false, "", 0},
                                                 {"mail.test:70000", false, "", 0},
                                                 {"mail.test:2x", false, "", 0}}) {
    std::string host;
    int port = 0;
    EXPECT_EQ(parseMailHost(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
}  // namespace kobre::upfetch
