// A real X server for tests that need a real window: Xvfb on a display it
// picks itself (-displayfd), openbox as the window manager, programs started
// on it, xdotool and xprop to drive and watch them. Every wait is bounded;
// the destructor ends whatever it started.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kobre::testing {

class XSession {
 public:
  // Whether the programs the session needs are installed.
  static bool available() {
    return std::system(
               "for t in Xvfb openbox xdotool xprop xmessage; do "
               "command -v $t >/dev/null || exit 1; done") == 0;
  }

  XSession() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Xvfb writes the display number it chose to fd 3.
    xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {}, "/dev/null", fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (char c; ::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    openbox_ = spawn({"openbox"}, {}, "/dev/null");
    // The manager is up once it announces itself on the root window.
    ready_ = waitFor([&] {
      return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    });
  }

  ~XSession() {
    for (pid_t pid : started_) end(pid);
    end(openbox_);
    end(xvfb_);
  }

  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  // Starts a program on the display; its output goes to `output`.
  pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& output) {
    pid_t pid = spawn(argv, env, output);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // A shell command on the display; its standard output.
  std::string run(const std::string& command) const {
    std::string out;
    FILE* pipe = ::popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
  }

  // The visible windows of a process (xdotool's decimal ids).
  std::vector<std::string> windowsOf(pid_t pid) const {
    std::vector<std::string> ids;
    std::string out =
        run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name .");
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      if (end > start) ids.push_back(out.substr(start, end - start));
    return ids;
  }
  std::string activeWindow() const {
    std::string id = run("xdotool getactivewindow");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }
  void activate(const std::string& window) const { run("xdotool windowactivate --sync " + window); }
  // Keys typed into whatever has the keyboard now ("space", "alt+v").
  void keys(const std::string& names) const { run("xdotool key --delay 60 " + names); }

  // Polls `done` every 50 ms for up to `seconds`.
  static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
  }

  // The wait status of a started process once it ended within `seconds`;
  // -1 while it still runs.
  int waitExit(pid_t pid, double seconds = 10) {
    int status = -1;
    waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (status != -1) forget(pid);
    return status;
  }

 private:
  // Everything the child needs is made before the fork: the child of a
  // process with threads may only call what is safe after fork.
  pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& output, int displayFd = -1) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      size_t eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    if (displayFd < 0) vars["DISPLAY"] = display_;
    for (const auto& [key, value] : env) vars[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : vars) entries.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    arguments[0] = findProgram(arguments[0]);
    for (std::string& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (displayFd >= 0) ::dup2(displayFd, 3);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::setpgid(0, 0);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // A program's path: as given when it holds a slash, else found on PATH.
  static std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
      size_t end = dirs.find(':', start);
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      if (end == std::string::npos) return name;
      start = end + 1;
    }
  }
  void forget(pid_t pid) {
    for (auto it = started_.begin(); it != started_.end(); ++it)
      if (*it == pid) {
        started_.erase(it);
        return;
      }
  }
  static void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  pid_t xvfb_ = -1, openbox_ = -1;
  std::vector<pid_t> started_;
  std::string display_;
  bool ready_ = false;
};

}  // namespace kobre::testing
