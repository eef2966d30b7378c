// The support mail: the form's checks, body and stored keys, the machine's
// facts, and the mail as a loopback SMTP server started here receives it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <regex>
#include <thread>

#include "app/DesktopMenuDialogs.h"
#include "app/SupportMail.h"
#include "app/TMailForm.h"
#include "app/TMainForm.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/mail/InstallationId.h"
#include "tests/app/FrameFixture.h"
#include "tests/platform/qt/DesktopTestApp.h"
#include "tests/storage/TempFolder.h"
#include "tests/support/mail/LoopbackSmtp.h"

namespace kobre::app {
namespace {

using kobre::testing::TempFolder;
using test::LoopbackSmtp;

MailFields completeFields() {
  MailFields f;
  f.seihin = "ソラノワ　復刻版";
  f.version = "KOBRE ver 1.32";
  f.user = "1234-5678-9ABC-DEF0";
  f.name = "山田 太郎";
  f.mail = "taro@example.org";
  f.maker = "メーカー";
  f.machine = "XY-100";
  f.graphic = "GPU 9";
  f.sound = "オンボード";
  f.os = "6.1.0 Linux";
  f.winDir = "/";
  f.freeSpace = "1024 MB";
  f.cpu = "GenuineIntel";
  f.sig = "0.6.5.3 MMX";
  f.memory = "8192 MB";
  f.inst = "/games/kobre";
  f.drive = "/HDD ";
  f.memo = "画面が消える\n二行目";
  return f;
}

// checkMailFields returns one message at a time, or an empty string when everything passes. The
// table fixes the order in which the required fields are checked, and the address characters are
// checked after all of them.
TEST(MailChecks, EmptyFieldsInOrderThenTheAddress) {
  struct Case {
    // Pointer to a string member of MailFields, so one loop can blank whichever field a table
    // entry names.
    std::string MailFields::*field;
    const char* message;
  } cases[] = {
      {&MailFields::name, "お客様のお名前を入れて下さい"},
      {&MailFields::mail, "お客様のメールアドレスを入れて下さい"},
      {&MailFields::maker, "マシンのメーカー名を入れて下さい"},
      {&MailFields::machine, "マシンの型番を入れて下さい"},
      {&MailFields::graphic, "グラフィックカードの名前を入れて下さい"},
      {&MailFields::sound, "サウンドカードの名前を入れて下さい"},
      {&MailFields::memo, "不具合状況を入れて下さい"},
  };
  // Emptying a field and every one after it: the first one's message wins.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Fields before index i stay filled while field i and all later ones are blanked. For i = 2
    // (maker), name and mail remain set, so only the maker message can come back, which proves
    // maker is checked before machine, graphic, sound and memo.
    MailFields f = completeFields();
    for (size_t j = i; j < std::size(cases); ++j) f.*cases[j].field = "";
    EXPECT_EQ(checkMailFields(f), cases[i].message);
  }
  // A lone ASCII space in the name and a full-width space plus a space in the memo still pass. The
  // check only rejects empty values, not blank-looking ones.
  MailFields blanks = completeFields();
  blanks.name = " ";
  blanks.memo = "　 ";
  EXPECT_EQ(checkMailFields(blanks), "");

  // Each address below holds one rejected character: full-width letters, a space, a comma, a
  // double quote, a backslash, DEL, a tab, or a CR LF followed by a header-like line.
  const std::string bad = "メールアドレスに使用できない文字が含まれています";
  for (const char* address :
       {"ｔａｒｏ@example.org", "taro @example.org", "taro,x@example.org", "\"taro\"@example.org",
        "taro\\x@example.org", "taro\x7f@x", "taro\t@x", "taro\r\nBcc: x@y"}) {
    MailFields f = completeFields();
    f.mail = address;
    EXPECT_EQ(checkMailFields(f), bad) << address;
  }
  // Only forbidden characters are refused. An address without '@', with two '@', with angle
  // brackets, or a single letter still passes.
  for (const char* address : {"taro@example.org", "no-at-sign", "a<b>@@c", "x"}) {
    MailFields f = completeFields();
    f.mail = address;
    EXPECT_EQ(checkMailFields(f), "") << address;
  }
}

// Splits on '\n' only and keeps the pieces around each one. Any '\r' stays in the line, and a
// trailing newline yields a final empty piece: "a\nb\n" gives {"a", "b", ""}, and "" gives {""}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // When no newline is left, end is npos, so end - start is larger than the remainder and substr
    // takes the rest of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// Each label is right-aligned to seven characters with full-width spaces and followed by one
// full-width space, then the value. The drive value keeps its trailing space. Two empty lines and
// the 不具合状況 heading come next, then the memo split at its own newline.
TEST(MailBody, EighteenLabelledLinesThenTheProblem) {
  const std::vector<std::string> expected = {
      "　　　　製品名　ソラノワ　復刻版",
      "製品バージョン　KOBRE ver 1.32",
      "　ユーザーＩＤ　1234-5678-9ABC-DEF0",
      "お客様のお名前　山田 太郎",
      "メールアドレス　taro@example.org",
      "　　メーカー名　メーカー",
      "　　マシン型番　XY-100",
      "　グラフィック　GPU 9",
      "サウンドカード　オンボード",
      "ＯＳバージョン　6.1.0 Linux",
      "Ｗｉｎフォルダ　/",
      "　　　空き容量　1024 MB",
      "　　　　ＣＰＵ　GenuineIntel",
      "　　シグネチャ　0.6.5.3 MMX",
      "　　　　メモリ　8192 MB",
      "インストール先　/games/kobre",
      "　　　ドライブ　/HDD ",
      "",
      "",
      "不具合状況",
      "画面が消える",
      "二行目",
  };
  EXPECT_EQ(lines(mailBody(completeFields())), expected);
}

TEST(MachineFacts, PiecesAndTheWhole) {
  // osVersionText keeps three leading numbers and pads missing parts with zeros, so "5.10" becomes
  // "5.10.0" and "7" becomes "7.0.0". The suffix after the numbers ("-18-amd64") is dropped, and a
  // release without a leading number, or an empty one, gives "Error".
  EXPECT_EQ(osVersionText("6.1.0-18-amd64", "Linux"), "6.1.0 Linux");
  EXPECT_EQ(osVersionText("5.10", "Linux"), "5.10.0 Linux");
  EXPECT_EQ(osVersionText("7", "Linux"), "7.0.0 Linux");
  EXPECT_EQ(osVersionText("unknown", "Linux"), "Error");
  EXPECT_EQ(osVersionText("", "Linux"), "Error");

  // The signature is type.family.model.stepping with the model printed in hexadecimal (0xE as
  // "E"), followed by MMX or NoMMX according to the flag.
  ProcessorInfo p;
  p.processorType = 0;
  p.family = 6;
  p.model = 0xE;
  p.stepping = 3;
  EXPECT_EQ(processorSignature(p, true), "0.6.E.3 MMX");
  EXPECT_EQ(processorSignature(p, false), "0.6.E.3 NoMMX");
  // The argument is in bytes and is rounded down to whole mebibytes: 3 << 20 gives "3 MB", and one
  // byte less than 1 << 20 gives "0 MB".
  EXPECT_EQ(megabytesText(3u << 20), "3 MB");
  EXPECT_EQ(megabytesText((1u << 20) - 1), "0 MB");

  // driveList reads mount-table text. Only the root mount of a /dev device becomes "/HDD ", and
  // each iso9660 or udf mount becomes its path plus "/CD ". Other entries are skipped, including
  // proc, tmpfs, an overlay root, squashfs, a second mount of the same disc and unparsable lines.
  // "\040" in a path is read as a space.
  struct Case {
    const char* mounts;
    const char* drives;
  } cases[] = {
      {"/dev/sda1 / ext4 rw 0 0\n", "/HDD "},
      {"/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n"
       "/dev/sr0 /media/cdrom0 iso9660 ro 0 0\n",
       "/HDD /media/cdrom0/CD "},
      {"overlay / overlay rw 0 0\n/dev/loop3 /snap/x squashfs ro 0 0\n", ""},
      {"/dev/nvme0n1p2 / btrfs rw 0 0\n/dev/nvme0n1p2 /home btrfs rw 0 0\n"
       "/dev/sdb1 /media/My\\040Disc udf ro 0 0\n",
       "/HDD /media/My Disc/CD "},
      {"", ""},
      {"garbage\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(driveList(c.mounts), c.drives) << c.mounts;

  ProcessorInfo probe;
  probe.hasCpuid = 1;
  std::memcpy(probe.vendor, "VendorString", 12);
  MailFields f;
  fillMachineFacts(f, probe, false, "/games/here");
  EXPECT_EQ(f.seihin, "ソラノワ　復刻版");
  EXPECT_EQ(f.version, "KOBRE ver 1.32");
  EXPECT_EQ(f.user, support::installationId("/"));
  EXPECT_EQ(f.winDir, "/");
  EXPECT_EQ(f.cpu, "VendorString");
  EXPECT_EQ(f.sig, "0.0.0.0 NoMMX");
  EXPECT_EQ(f.inst, "/games/here");
  const std::regex megabytes("[0-9]+ MB");
  EXPECT_TRUE(std::regex_match(f.freeSpace, megabytes)) << f.freeSpace;
  EXPECT_TRUE(std::regex_match(f.memory, megabytes)) << f.memory;
  EXPECT_NE(f.os, "");
  // Reusing f shows that a probe without CPUID clears cpu rather than leaving the earlier vendor
  // in place.
  ProcessorInfo none;
  fillMachineFacts(f, none, false, "/");
  EXPECT_EQ(f.cpu, "");
}

// Decodes a delivered body back to UTF-8 so it can be compared with the expected Japanese text.
// The output buffer gets four bytes per input byte plus slack, more than UTF-8 needs for any
// ISO-2022-JP character.
std::string fromIso2022Jp(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "ISO-2022-JP");
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  // Any conversion error, including an invalid or truncated sequence, yields a marker string, so
  // the piece checks fail and print it.
  if (rc == static_cast<size_t>(-1)) return "<undecodable>";
  // outLeft bytes at the end were never written and are cut off.
  out.resize(out.size() - outLeft);
  return out;
}

// Runs the event loop until done() or the limit; false when the limit came first.
bool processUntil(const std::function<bool()>& done, int limitMs = 15000) {
  // done() is tested before each pass, so a condition already true returns at once. Each pass
  // handles events for up to 20 ms and then sleeps briefly, so work queued from elsewhere reaches
  // the loop.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct MailFormTest : ::testing::Test {
  // The QApplication has to exist before any widget; the form and main window are built after this
  // constructor starts.
  MailFormTest() { test::desktopApp(); }

  // Returns KOBRE.ini as raw bytes, because the stored text is CP932 and is searched byte for
  // byte.
  std::string settings() const {
    auto bytes = folder.read("KOBRE.ini");
    return std::string(bytes.begin(), bytes.end());
  }
  // Fills only the fields a user types, enough for checkMailFields to pass. The machine fields
  // come from fillFacts.
  void fill(TMailForm& form) {
    form.EdName->setText(QStringLiteral("山田"));
    form.EdMail->setText(QStringLiteral("taro@example.org"));
    form.EdMaker->setText(QStringLiteral("Maker"));
    form.EdMachine->setText(QStringLiteral("M-1"));
    form.EdGraphic->setText(QStringLiteral("G"));
    form.EdSound->setText(QStringLiteral("S"));
    form.Memo->setPlainText(QStringLiteral("止まる"));
  }

  TempFolder folder;
  // Declared after folder because it is built from folder.str(), and members are constructed in
  // declaration order.
  platform::headless::HeadlessPlatform headless{folder.str()};
};

TEST_F(MailFormTest, KeysAreReadOnShowAndWrittenOnSendAndCancelOnly) {
  // "山田" in CP932, and a section of someone else's that must stay.
  folder.write("KOBRE.ini",
               "[Other]\r\nKeep=1\r\n[Support]\r\nName=\x8e\x52\x93\x63\r\nMail=a@b\r\n");
  TMailForm form(&headless.files, &headless.text);
  std::vector<std::string> errors;
  // The recorder replaces the message box, and the fixed facts replace probing the machine, so the
  // test sees exactly what the form passes on.
  form.showError = [&errors](const std::string& m) { errors.push_back(m); };
  form.fillFacts = [](MailFields& f) {
    f.seihin = "product";
    f.user = "ID";
  };
  // FormShow reads Name and Mail from [Support], leaves absent keys empty, and puts the facts in
  // their fields. The fact fields are read-only and take focus by click only, while the user's
  // fields stay editable.
  form.FormShow();
  EXPECT_EQ(form.EdName->text(), QStringLiteral("山田"));
  EXPECT_EQ(form.EdMail->text(), QStringLiteral("a@b"));
  EXPECT_EQ(form.EdMaker->text(), QString());
  EXPECT_EQ(form.EdSeihin->text(), QStringLiteral("product"));
  EXPECT_TRUE(form.EdUser->isReadOnly());
  EXPECT_EQ(form.EdUser->focusPolicy(), Qt::ClickFocus);
  EXPECT_FALSE(form.EdName->isReadOnly());

  // A failed check: its message, the form stays, nothing is written.
  const std::string before = settings();
  // Name and mail came from the file, so the first empty field in check order is the maker. The
  // file stays unchanged, and a result of 0 means the dialog was neither accepted nor rejected.
  form.BtSendClick();
  EXPECT_EQ(errors, (std::vector<std::string>{"マシンのメーカー名を入れて下さい"}));
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(form.result(), 0);

  // Sending after a passing check writes every key: the name in CP932, the other section
  // untouched. It also accepts the dialog, and body() reflects the name as edited.
  fill(form);
  form.EdName->setText(QStringLiteral("鈴木"));
  form.BtSendClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  std::string text = settings();
  EXPECT_NE(text.find("Keep=1"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=\x97\xe9\x96\xd8"), std::string::npos) << text;  // 鈴木
  EXPECT_NE(text.find("Machine=M-1"), std::string::npos) << text;
  EXPECT_EQ(lines(form.body())[3], "お客様のお名前　鈴木");
  EXPECT_EQ(lines(form.body()).back(), "止まる");

  // Cancel stores what was typed, whatever it is.
  form.EdMail->setText(QStringLiteral("bad address"));
  form.EdSound->setText(QString());
  // Cancel writes without checking, so an invalid address and an empty Sound value are both
  // stored.
  form.BtCancelClick();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  text = settings();
  EXPECT_NE(text.find("Mail=bad address"), std::string::npos) << text;
  EXPECT_NE(text.find("Sound=\r\n"), std::string::npos) << text;
}

struct MailSendTest : MailFormTest {
  // Replaces the whole settings file, pointing the mailer at the loopback server and naming a To
  // and a Bcc address.
  void configure(int port) {
    folder.write("KOBRE.ini", "[Support]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) +
                                  "\r\nTo=support@example.com\r\nBcc=copy@example.com\r\n");
  }
  // Answers the form as soon as it is up: filled and sent, or cancelled.
  void answerForm(DesktopMenuDialogs& dialogs, bool send) {
    // Queued with zero delay, so it runs once an event loop turns after supportMail has opened the
    // form. dialogs.mailForm() is looked up then, and the buttons are clicked as a user would.
    QTimer::singleShot(0, [this, &dialogs, send] {
      TMailForm& form = dialogs.mailForm();
      if (send) {
        fill(form);
        form.BtSend->click();
      } else {
        form.BtCancel->click();
      }
    });
  }
  // The menu command returns without waiting for the mail.
  void runCommand(DesktopMenuDialogs& dialogs) {
    // The five-second bound shows supportMail returns before any delivery. The box and the mail
    // are then awaited with processUntil.
    const auto start = std::chrono::steady_clock::now();
    dialogs.supportMail();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }

  TMainForm window;
  kobre::testing::FakeEngine engine{headless.platform()};
};

TEST_F(MailSendTest, SentMailArrivesWithItsHeadersBodyAndBlindCopy) {
  LoopbackSmtp server;
  configure(server.port());
  DesktopMenuDialogs dialogs(window, headless.platform(), engine, folder.str());
  answerForm(dialogs, true);
  runCommand(dialogs);
  // Waits for the completion box. If it never comes, the last log line is printed to show why.
  ASSERT_TRUE(processUntil([&] { return !headless.host.boxes().empty(); }))
      << (headless.log.lines().empty() ? "" : headless.log.lines().back());
  const auto& box = headless.host.boxes()[0].spec;
  EXPECT_EQ(box.caption, "KOBRE ver 1.32");
  EXPECT_EQ(box.text, "送信完了しました");
  EXPECT_EQ(box.icon, platform::BoxIcon::Information);

  const auto deliveries = server.deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  const auto& d = deliveries[0];
  // The envelope sender is the user's address, and RCPT lists To first and then the Bcc address.
  EXPECT_EQ(d.mailFrom, "taro@example.org");
  EXPECT_EQ(d.recipients, (std::vector<std::string>{"support@example.com", "copy@example.com"}));
  const size_t blank = d.data.find("\r\n\r\n");
  ASSERT_NE(blank, std::string::npos);
  // The substring keeps the last header's CRLF, so every header search can demand its own "\r\n".
  const std::string headers = d.data.substr(0, blank + 2);
  EXPECT_NE(headers.find("Subject: KOBRE support mail\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("From: taro@example.org\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("To: support@example.com\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("charset=\"ISO-2022-JP\""), std::string::npos) << headers;
  EXPECT_NE(headers.find("X-Mailer: KOBRE.exe\r\n"), std::string::npos) << headers;
  // The blind copy appears only in the envelope recipients, never in any header.
  EXPECT_EQ(headers.find("copy@example.com"), std::string::npos) << headers;
  // The body after the blank line is ISO-2022-JP. Once decoded, its lines end in CRLF, unlike
  // mailBody's output.
  const std::string body = fromIso2022Jp(d.data.substr(blank + 4));
  for (const char* piece : {"　　　　製品名　ソラノワ　復刻版\r\n", "お客様のお名前　山田\r\n",
                            "メールアドレス　taro@example.org\r\n", "　　マシン型番　M-1\r\n",
                            "Ｗｉｎフォルダ　/\r\n", "\r\n\r\n不具合状況\r\n止まる"}) {
    EXPECT_NE(body.find(piece), std::string::npos) << piece << "\n" << body;
  }
  // The real fillMachineFacts runs in this path, so the user id is the installation id for "/".
  const std::string user = "　ユーザーＩＤ　" + support::installationId("/") + "\r\n";
  EXPECT_NE(body.find(user), std::string::npos) << body;
}

TEST_F(MailSendTest, CancelledFormOpensNoConnection) {
  LoopbackSmtp server;
  configure(server.port());
  DesktopMenuDialogs dialogs(window, headless.platform(), engine, folder.str());
  answerForm(dialogs, false);
  runCommand(dialogs);
  // The condition is never true, so this simply runs the loop for about 300 ms, long enough for a
  // stray connection or pending send to show.
  processUntil([] { return false; }, 300);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(dialogs.mailer().pending(), 0);
  EXPECT_TRUE(headless.host.boxes().empty());
}

TEST_F(MailSendTest, RefusedMailIsLoggedWithoutABox) {
  LoopbackSmtp server(LoopbackSmtp::Mode::kRejectRecipients);
  configure(server.port());
  DesktopMenuDialogs dialogs(window, headless.platform(), engine, folder.str());
  answerForm(dialogs, true);
  runCommand(dialogs);
  // rfind with position 0 matches only at the start, making this a prefix test on each log line.
  auto logged = [this] {
    for (const auto& line : headless.log.lines())
      if (line.rfind("support mail not sent: ", 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(processUntil(logged));
  // One connection was made and then refused. The failure appears only in the log, with no box.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_TRUE(headless.host.boxes().empty());
}

TEST_F(MailSendTest, SilentServerTimesOutWhileTheWindowKeepsRunning) {
  LoopbackSmtp server(LoopbackSmtp::Mode::kSilent);
  std::vector<support::MailResult> results;
  // The first callable posts each completion onto the GUI thread through a queued call, and the
  // second records every result.
  SupportMailer mailer(
      [](std::function<void()> fn) {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
      },
      [&results](const support::MailResult& r) { results.push_back(r); });
  // A 10 ms timer counts loop turns; more than five ticks shows the loop was not blocked while the
  // send waited.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(10);
  const auto start = std::chrono::steady_clock::now();
  mailer.send({"127.0.0.1", server.port(), 400, 800},
              supportMessage(completeFields(), SupportMailConfig{{}, "s@example.com", ""}));
  // send itself returns within two seconds even though the server never answers. The failure
  // arrives later as a result with sent false and an error text.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_TRUE(processUntil([&] { return !results.empty(); }));
  EXPECT_FALSE(results[0].sent);
  EXPECT_FALSE(results[0].error.empty());
  EXPECT_EQ(server.connections(), 1);
  // The event loop ran all the while the mail waited on the server.
  EXPECT_GT(ticks, 5);
}

}  // namespace
}  // namespace kobre::app
