#pragma once

// A real SMTP server for tests: aiosmtpd (Debian's python3-aiosmtpd, installed by scripts/setup)
// on a free loopback port, started by smtp_sink.py beside this file, stopped with the object and
// ending by itself after a time limit in any case. What it received is read back with Python's
// email package, as a mail program would show it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kobre::test {

class RealSmtp {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";
  static std::string script() { return KOBRE_SOURCE_DIR "/tests/support/mail/smtp_sink.py"; }
  // True when Debian's Python has aiosmtpd.
  static bool available() {
    return std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
  }

  explicit RealSmtp(int lifetimeSeconds = 120) {
    std::string pattern = (std::filesystem::temp_directory_path() / "smtp-sink-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const std::string seconds = std::to_string(lifetimeSeconds);
      const std::string sink = script();
      ::execl(kPython, kPython, sink.c_str(), "serve", folder_.c_str(), seconds.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The server prints its port once it listens; give it ten seconds.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char c[64];
      const ssize_t n = ::read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~RealSmtp() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  RealSmtp(const RealSmtp&) = delete;
  RealSmtp& operator=(const RealSmtp&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }

  // The mails received so far, in order.
  std::vector<std::filesystem::path> mails() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().extension() == ".eml") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Waits up to ten seconds for `count` mails.
  bool waitForMails(size_t count) const {
    for (int i = 0; i < 1000 && mails().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return mails().size() >= count;
  }

  // A received mail as Python's email package reads it (UTF-8 texts).
  struct Shown {
    std::string subject, fromName, fromAddress, mailer, charset, body;
  };
  Shown read(const std::filesystem::path& mail) const {
    const std::filesystem::path out = folder_ / ("read-" + mail.stem().string());
    std::filesystem::create_directories(out);
    const std::string command = std::string(kPython) + " '" + script() + "' read '" +
                                mail.string() + "' '" + out.string() + "'";
    Shown shown;
    if (std::system(command.c_str()) != 0) return shown;
    auto text = [&](const char* name) {
      std::ifstream in(out / name, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    shown.subject = text("subject");
    shown.fromName = text("from-name");
    shown.fromAddress = text("from-address");
    shown.mailer = text("mailer");
    shown.charset = text("charset");
    shown.body = text("body");
    return shown;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kobre::test
