/*
 * Turns a failed write of a named file into a log line and, at most once per name for each
 * WriteFailures object, an error message box. report and log take the reason from the file layer's
 * writeError. reportReason always logs first, so a report whose box is suppressed still reaches
 * the log.
 */
#include "storage/WriteFailures.h"

namespace kobre {

namespace {

// A null file layer gives an empty reason, which both writeFailureText and logLine then leave out.
std::string reasonOf(platform::FileSystem* files) {
  return files != nullptr ? files->writeError() : std::string();
}

}  // namespace

std::string writeFailureText(std::string_view name, std::string_view reason) {
  std::string text(name);
  text += " に書き込めません";
  if (!reason.empty()) {
    text += '\n';
    text.append(reason);
  }
  return text;
}

void WriteFailures::log(std::string_view name, platform::FileSystem* files) {
  logLine(name, reasonOf(files));
}

void WriteFailures::logLine(std::string_view name, std::string_view reason) {
  if (log_ == nullptr) return;
  std::string line = "cannot write ";
  line.append(name);
  if (!reason.empty()) {
    line += " (";
    line.append(reason);
    line += ")";
  }
  log_->write(line);
}

void WriteFailures::report(std::string_view name, platform::FileSystem* files,
                           std::string_view caption) {
  reportReason(name, reasonOf(files), caption);
}

void WriteFailures::reportReason(std::string_view name, std::string_view reason,
                                 std::string_view caption) {
  logLine(name, reason);
  // The name is recorded before the host check, so a file reported while no host is attached
  // counts as shown and never gets a box later.
  if (!shown_.emplace(name).second || host_ == nullptr) return;
  platform::MessageBoxSpec spec;
  spec.caption = std::string(caption);
  spec.text = writeFailureText(name, reason);
  spec.icon = platform::BoxIcon::Error;
  host_->messageBox(spec);
}

}  // namespace kobre
