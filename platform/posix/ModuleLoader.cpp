#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

// The installed layout's module folder relative to the program's folder.
#ifndef KOBRE_INSTALLED_MODULES
#define KOBRE_INSTALLED_MODULES "../lib/kobre"
#endif

namespace kobre::platform {

namespace {

std::filesystem::path programFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// The file's path in the first folder that holds it; the last folder's
// path when none does (dlopen then names what is missing).
std::string modulePath(std::string_view file) {
  if (const char* dir = std::getenv("KOBRE_MODULE_DIR"); dir != nullptr && *dir != 0)
    return (std::filesystem::path(dir) / file).string();
  const std::filesystem::path here = programFolder();
  const std::filesystem::path beside = here / file;
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside.string();
  return (here / KOBRE_INSTALLED_MODULES / file).lexically_normal().string();
}

}  // namespace

void* openModuleEntry(std::string_view name, const char* entry, std::string& error) {
  const std::string path = modulePath(std::string(name) + ".so");
  // Immediate binding: a module missing a symbol fails here, not in the
  // middle of a movie.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : path + ": cannot be opened";
    return nullptr;
  }
  void* address = ::dlsym(handle, entry);
  if (address == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : path + ": no " + entry;
    ::dlclose(handle);
    return nullptr;
  }
  return address;
}

}  // namespace kobre::platform
