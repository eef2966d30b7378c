// The program's own modules: shared libraries beside it (the build tree) or
// in its library folder (the installed layout), opened when a feature first
// needs them, so that the libraries behind them are not loaded at start-up.
// POSIX opens them with dlopen; another system would use its own loader
// behind the same call.
#pragma once

#include <string>
#include <string_view>

namespace kobre::platform {

// Opens the module `name` (such as "kobre-movie": the system's file name
// ending is added, ".so" here) and returns the address of its function
// `entry`; null with the reason in `error`.
// Where it looks: the folder $KOBRE_MODULE_DIR when that is set, else the
// folder of the running program, then the library folder of the installed
// layout relative to it. A module stays loaded until the program ends.
void* openModuleEntry(std::string_view name, const char* entry, std::string& error);

}  // namespace kobre::platform
