// Mail through a real SMTP server (aiosmtpd on loopback), read back with Python's email package
// as a mail program reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mail/SmtpMail.h"
#include "tests/support/mail/RealSmtp.h"

namespace kobre::support {
namespace {

using test::RealSmtp;

std::string withoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// What a player types (as Shift-JIS read through code page 932 gives it) and what the reader
// of the mail sees.
struct Row {
  const char* typed;
  const char* shown;
};
const Row kTable[] = {
    {"山田～太郎", "山田〜太郎"},  // wave dash
    {"XY－100", "XY−100"},         // minus sign
    {"A∥B", "A‖B"},                // double vertical line
    {"￢OK", "¬OK"},               // not sign
    {"￠5 ￡3", "¢5 £3"},          // cent and pound signs
    {"ﾒｰｶｰ", "メーカー"},          // half-width katakana become full width
    {"ｶﾞｯﾂ ﾊﾟﾌﾞ ｳﾞｧ", "ガッツ パブ ヴァ"},
    {"｢ﾃｽﾄ｣､｡･ﾞﾟ", "「テスト」、。・゛゜"},
    {"＼100 ―線― ‐", "＼100 ―線― ‐"},
    {"ユーザーＩＤ　０１２３ 漢字かなカナ", "ユーザーＩＤ　０１２３ 漢字かなカナ"},
    {"Model-7 (rev.2) ~/a\\b", "Model-7 (rev.2) ~/a\\b"},
};

TEST(RealServerMail, EveryCharacterOfTheTableArrivesIntact) {
  ASSERT_TRUE(RealSmtp::available()) << "python3-aiosmtpd is missing: run scripts/setup --test";
  RealSmtp server;
  ASSERT_TRUE(server.running());

  MailMessage m;
  m.from = "player@example.org";
  m.fromName = "upfetch.exe";
  m.to = {"support@example.com"};
  m.bcc = {"archive@example.com"};
  m.mailer = "KOBRE.exe";
  m.subject = "KOBRE ｻﾎﾟｰﾄ 山田～太郎 XY－100";
  std::string expected;
  for (const Row& row : kTable) {
    m.bodyUtf8 += std::string(row.typed) + "\n";
    expected += std::string(row.shown) + "\n";
  }
  const MailResult result = sendMail({"127.0.0.1", server.port(), 5000, 20000}, m);
  ASSERT_TRUE(result.sent) << result.error;
  ASSERT_TRUE(server.waitForMails(1));

  const RealSmtp::Shown shown = server.read(server.mails().at(0));
  EXPECT_EQ(shown.charset, "iso-2022-jp");
  EXPECT_EQ(shown.subject, "KOBRE サポート 山田〜太郎 XY−100");
  EXPECT_EQ(shown.fromName, "upfetch.exe");
  EXPECT_EQ(shown.fromAddress, "player@example.org");
  EXPECT_EQ(shown.mailer, "KOBRE.exe");
  EXPECT_EQ(withoutCr(shown.body), expected);
  // Row by row, so a lost character names its row.
  for (const Row& row : kTable)
    EXPECT_NE(shown.body.find(row.shown), std::string::npos) << row.typed;
}

}  // namespace
}  // namespace kobre::support
