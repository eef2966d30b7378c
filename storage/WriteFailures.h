// Files the program writes for itself (Save00.dat, Read.dat, JoyPad.inp,
// the ".bak" copies, KOBRE.ini) that could not be written: every failure
// goes to the log with its reason, and the player sees one box per file per
// run, so new unlocks or read marks are never lost unseen.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/Log.h"

namespace kobre {

inline constexpr std::string_view kWriteFailureCaption = "KOBRE ver 1.32";

// "<name> に書き込めません", and the reason on a line of its own when known.
std::string writeFailureText(std::string_view name, std::string_view reason);

// The reason given for a file that is not written back because it could not
// be read whole (what it holds beyond our keys would be lost).
inline constexpr std::string_view kNotReadWhole = "the file could not be read whole";

class WriteFailures {
 public:
  void attach(platform::Host* host, platform::Log* log) {
    host_ = host;
    log_ = log;
  }

  // Logs that name could not be written (the reason the file layer gives)
  // and shows the box the first time this run fails that file.
  void report(std::string_view name, platform::FileSystem* files,
              std::string_view caption = kWriteFailureCaption);
  // The same with a reason of the caller's.
  void reportReason(std::string_view name, std::string_view reason,
                    std::string_view caption = kWriteFailureCaption);
  // The log line alone, for a failure that has a box of its own.
  void log(std::string_view name, platform::FileSystem* files);
  bool shown(std::string_view name) const { return shown_.count(name) != 0; }

 private:
  void logLine(std::string_view name, std::string_view reason);

  platform::Host* host_ = nullptr;
  platform::Log* log_ = nullptr;
  std::set<std::string, std::less<>> shown_;
};

}  // namespace kobre
