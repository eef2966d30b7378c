/*
 * Gathers the facts and typed fields of a support mail, checks them, builds the mail's body and
 * message, and sends it on worker threads. Machine facts come from uname, statvfs, sysconf and
 * /proc/mounts. The typed fields are read from and written to the settings file's support section,
 * through the codec's toUtf8 and toCp932 when one is given. The server and recipients come from
 * that same section, with build-time defaults. The tables kSupportKeys, kBodyLines and
 * kEmptyChecks name MailFields members by pointer, so their order decides the key order, the
 * body's line order and which empty field is reported first.
 */
#include "app/SupportMail.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "app/frame/MainFrame.h"
#include "app/frame/SettingsFile.h"
#include "support/mail/InstallationId.h"

// Where support mail goes unless the settings file says otherwise; a build
// sets its own with -DKOBRE_SUPPORT_MAIL_HOST=... and the like.
#ifndef KOBRE_SUPPORT_MAIL_HOST
#define KOBRE_SUPPORT_MAIL_HOST "localhost"
#endif
#ifndef KOBRE_SUPPORT_MAIL_PORT
// Each default is used only when the settings file's support section has no such key;
// readSupportMailConfig passes them as the fallback values.
#define KOBRE_SUPPORT_MAIL_PORT 25
#endif
#ifndef KOBRE_SUPPORT_MAIL_TO
#define KOBRE_SUPPORT_MAIL_TO "kobre-support@localhost"
#endif
#ifndef KOBRE_SUPPORT_MAIL_BCC
#define KOBRE_SUPPORT_MAIL_BCC "kobre-support-copy@localhost"
#endif

namespace kobre::app {

namespace {

// The typed fields kept in the settings file, in the file's order.
struct SupportKey {
  const char* key;
  std::string MailFields::*field;
};
// readSupportKeys and writeSupportKeys walk this table in order, so a new typed field needs only a
// row here.
constexpr SupportKey kSupportKeys[] = {
    {"Name", &MailFields::name},       {"Mail", &MailFields::mail},
    {"Maker", &MailFields::maker},     {"Machine", &MailFields::machine},
    {"Graphic", &MailFields::graphic}, {"Sound", &MailFields::sound},
};

struct BodyLine {
  const char* label;
  std::string MailFields::*field;
};
// Every label is eight full-width characters, padded with full-width blanks, so the values line up
// in the body; mailBody writes one line per row in this order.
constexpr BodyLine kBodyLines[] = {
    {"　　　　製品名　", &MailFields::seihin},  {"製品バージョン　", &MailFields::version},
    {"　ユーザーＩＤ　", &MailFields::user},    {"お客様のお名前　", &MailFields::name},
    {"メールアドレス　", &MailFields::mail},    {"　　メーカー名　", &MailFields::maker},
    {"　　マシン型番　", &MailFields::machine}, {"　グラフィック　", &MailFields::graphic},
    {"サウンドカード　", &MailFields::sound},   {"ＯＳバージョン　", &MailFields::os},
    {"Ｗｉｎフォルダ　", &MailFields::winDir},  {"　　　空き容量　", &MailFields::freeSpace},
    {"　　　　ＣＰＵ　", &MailFields::cpu},     {"　　シグネチャ　", &MailFields::sig},
    {"　　　　メモリ　", &MailFields::memory},  {"インストール先　", &MailFields::inst},
    {"　　　ドライブ　", &MailFields::drive},
};

struct Check {
  std::string MailFields::*field;
  const char* message;
};
// checkMailFields returns the message of the first empty field in this order: with both name and
// memo empty, the name's message is returned.
constexpr Check kEmptyChecks[] = {
    {&MailFields::name, "お客様のお名前を入れて下さい"},
    {&MailFields::mail, "お客様のメールアドレスを入れて下さい"},
    {&MailFields::maker, "マシンのメーカー名を入れて下さい"},
    {&MailFields::machine, "マシンの型番を入れて下さい"},
    {&MailFields::graphic, "グラフィックカードの名前を入れて下さい"},
    {&MailFields::sound, "サウンドカードの名前を入れて下さい"},
    {&MailFields::memo, "不具合状況を入れて下さい"},
};

// "/proc/mounts" writes blanks and the like in paths as \ooo.
std::string decodeMountPath(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    auto octal = [&](size_t k) { return path[k] >= '0' && path[k] <= '7'; };
    // A backslash needs three octal digits after it: "\040" gives 0*64+4*8+0 = 32, a blank. A
    // backslash near the end or before other characters is copied as it is.
    if (path[i] == '\\' && i + 3 < path.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 +
                               (path[i + 3] - '0'));
      // Skips the three digits; the loop's ++i then moves past the last one.
      i += 3;
    } else {
      out += path[i];
    }
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

std::string readTextFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened yields an empty string, which driveList turns into an empty list.
  return text.str();
}

}  // namespace

// With "6.1.0-18-amd64" and "Linux" the result is "6.1.0 Linux". A release of just "5" gives
// "5.0.0 ", because missing parts stay 0. A release that does not start with a number gives
// "Error".
std::string osVersionText(std::string_view release, std::string_view system) {
  // The release's leading numbers: "6.1.0-18-amd64" is 6.1.0.
  int parts[3] = {0, 0, 0};
  if (release.empty()) return "Error";
  const char* p = release.data();
  const char* end = release.data() + release.size();
  // Stops after three numbers, or at the first character after a number that is not a dot.
  for (int i = 0; i < 3 && p < end; ++i) {
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc()) {
      if (i == 0) return "Error";
      break;
    }
    p = next;
    if (p >= end || *p != '.') break;
    ++p;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d ", parts[0], parts[1], parts[2]);
  return text + std::string(system);
}

std::string osVersionText() {
  struct utsname name {};
  if (::uname(&name) != 0) return "Error";
  return osVersionText(name.release, name.sysname);
}

std::string processorSignature(const ProcessorInfo& processor, bool useMmx) {
  char text[64];
  // Each part keeps only its low four bits and prints as one hex digit: type 0, family 6, model
  // 0x9E and stepping 10 give "0.6.E.A MMX".
  std::snprintf(text, sizeof text, "%X.%X.%X.%X %s", processor.processorType & 0xF,
                processor.family & 0xF, processor.model & 0xF, processor.stepping & 0xF,
                useMmx ? "MMX" : "NoMMX");
  return text;
}

std::string driveList(std::string_view mounts) {
  std::string out;
  std::set<std::string> devicesSeen;
  std::istringstream in{std::string(mounts)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string device, mountPoint, type;
    // Lines with fewer than three words are skipped.
    if (!(words >> device >> mountPoint >> type)) continue;
    // A mount counts as optical by its file-system type or by its device name.
    const bool optical = type == "iso9660" || type == "udf" || startsWith(device, "/dev/sr") ||
                         startsWith(device, "/dev/cdrom") || startsWith(device, "/dev/dvd");
    // A fixed disk is a block device of its own; loop devices (mounted
    // images, snaps) are not disks. A device mounted twice counts once.
    const bool disk = !optical && startsWith(device, "/dev/") && !startsWith(device, "/dev/loop");
    if (!optical && !disk) continue;
    // Only the first mount point of a device is listed.
    if (!devicesSeen.insert(device).second) continue;
    std::string root = decodeMountPath(mountPoint);
    // The list has no blank between root and kind: "/" on a disk and "/mnt/cd" on a disc give
    // "/HDD /mnt/cd/CD ".
    if (root.empty() || root.back() != '/') root += '/';
    out += root;
    out += optical ? "CD " : "HDD ";
  }
  return out;
}

std::string megabytesText(uint64_t bytes) {
  // The shift divides by 1048576 and rounds down: 1.5 GiB is "1536 MB", and anything under 1 MiB
  // is "0 MB".
  return std::to_string(bytes >> 20) + " MB";
}

void fillMachineFacts(MailFields& fields, const ProcessorInfo& processor, bool useMmx,
                      const std::string& gameFolder) {
  fields.seihin = std::string(kProductName);
  fields.version = std::string(frame::kFrameCaption);
  fields.user = support::installationId("/");
  fields.os = osVersionText();
  // The system folder of this platform is the root.
  fields.winDir = "/";
  struct statvfs root {};
  // f_bavail counts the blocks free to unprivileged users; multiplied by the fragment size, it
  // gives bytes.
  fields.freeSpace = ::statvfs("/", &root) == 0
                         ? megabytesText(static_cast<uint64_t>(root.f_bavail) * root.f_frsize)
                         : "Error";
  // strnlen caps the vendor at 12 characters, even when it has no terminating zero.
  fields.cpu = processor.hasCpuid ? std::string(processor.vendor, strnlen(processor.vendor, 12))
                                  : std::string();
  fields.sig = processorSignature(processor, useMmx);
  // sysconf returns -1 when it fails, so a non-positive page count or page size gives "Error".
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  fields.memory =
      pages > 0 && pageSize > 0
          ? megabytesText(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize))
          : "Error";
  fields.inst = gameFolder;
  fields.drive = driveList(readTextFile("/proc/mounts"));
}

std::string checkMailFields(const MailFields& fields) {
  for (const Check& check : kEmptyChecks)
    if ((fields.*check.field).empty()) return check.message;
  for (char c : fields.mail) {
    const auto b = static_cast<unsigned char>(c);
    // Control characters too: the address goes into a header line and the
    // mail's envelope, where a line break would start a line of its own.
    if (b < 0x20 || b == ' ' || b == '"' || b == ',' || b == '\\' || b >= 0x7F)
      return std::string(kBadAddress);
  }
  return {};
}

std::string mailBody(const MailFields& fields) {
  std::string body;
  for (const BodyLine& line : kBodyLines) {
    body += line.label;
    body += fields.*line.field;
    body += '\n';
  }
  // The last table line already ends in '\n', so this leaves two blank lines before the heading of
  // the memo.
  body += "\n\n不具合状況\n";
  body += fields.memo;
  return body;
}

// The load's result is ignored here: when the file is missing, every key reads as empty. Without a
// codec the raw bytes are kept.
void readSupportKeys(platform::FileSystem* files, platform::TextCodec* text, MailFields& fields) {
  frame::ProfileFile file;
  frame::loadSettingsFile(files, file);
  for (const SupportKey& key : kSupportKeys) {
    const std::string value = file.readString(kSupportSection, key.key, "");
    fields.*key.field = text ? text->toUtf8(value) : value;
  }
}

bool writeSupportKeys(platform::FileSystem* files, platform::TextCodec* text,
                      const MailFields& fields) {
  frame::ProfileFile file;
  // A file that could not be read whole is not replaced by our keys alone.
  if (!frame::loadSettingsFile(files, file)) return false;
  for (const SupportKey& key : kSupportKeys) {
    const std::string& value = fields.*key.field;
    file.writeString(kSupportSection, key.key, text ? text->toCp932(value) : value);
  }
  return frame::saveSettingsFile(files, file);
}

SupportMailConfig readSupportMailConfig(platform::FileSystem* files) {
  frame::ProfileFile file;
  frame::loadSettingsFile(files, file);
  SupportMailConfig config;
  config.server.host = file.readString(kSupportSection, "Host", KOBRE_SUPPORT_MAIL_HOST);
  config.server.port = file.readInteger(kSupportSection, "Port", KOBRE_SUPPORT_MAIL_PORT);
  config.to = file.readString(kSupportSection, "To", KOBRE_SUPPORT_MAIL_TO);
  config.bcc = file.readString(kSupportSection, "Bcc", KOBRE_SUPPORT_MAIL_BCC);
  return config;
}

support::MailMessage supportMessage(const MailFields& fields, const SupportMailConfig& config) {
  support::MailMessage message;
  message.from = fields.mail;
  // An empty To or Bcc setting leaves that recipient list empty rather than adding an empty
  // address.
  if (!config.to.empty()) message.to.push_back(config.to);
  if (!config.bcc.empty()) message.bcc.push_back(config.bcc);
  message.subject = std::string(kMailSubject);
  message.bodyUtf8 = mailBody(fields);
  message.mailer = std::string(kMailProgram);
  return message;
}

SupportMailer::~SupportMailer() {
  // cancel_ is set before taking the lock, so sendMail calls still running see it through the
  // pointer they hold and can stop. Joining under the lock keeps send from adding threads
  // meanwhile.
  cancel_ = true;
  std::lock_guard lock(mutex_);
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
}

void SupportMailer::send(const support::MailServer& server, const support::MailMessage& message) {
  // pending_ goes up before the thread starts and down as its last step, so it counts the mails
  // still in flight.
  ++pending_;
  std::lock_guard lock(mutex_);
  // server and message are captured by copy, so the caller's objects need not outlive the thread.
  workers_.emplace_back([this, server, message] {
    support::MailResult result = support::sendMail(server, message, &cancel_);
    // A run cancelled by the destructor posts nothing, so done is not called during teardown.
    if (!cancel_) {
      // The result is handed over; the user-interface thread runs `done`.
      post_([done = done_, result] { done(result); });
    }
    --pending_;
  });
}

}  // namespace kobre::app
