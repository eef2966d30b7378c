#include "app/FolderLock.h"

#include <filesystem>

namespace kobre::app {

platform::InstanceLock::Result lockWriteFolder(platform::PosixFileSystem& files,
                                               platform::InstanceLock& lock, std::string& folder) {
  folder = files.writeFolder();
  // A per-user folder that is not ours is left alone: its writes fail with
  // their box later, and nothing is locked there.
  (void)files.prepareWriteFolder();
  const platform::InstanceLock::Result result = lock.acquireFolder(folder);
  if (result == platform::InstanceLock::Result::Acquired) files.removeStaleTemporaries();
  return result;
}

bool lockDesktopFolder(const std::string& gameFolder, platform::InstanceLock& lock,
                       std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(gameFolder, ec)) return true;  // start-up reports it
  platform::PosixFileSystem files(gameFolder);
  std::string folder;
  switch (lockWriteFolder(files, lock, folder)) {
    case platform::InstanceLock::Result::Acquired:
      return true;
    case platform::InstanceLock::Result::HeldElsewhere:
      err << "kobre: " << folder << " is in use by another run\n";
      return false;
    case platform::InstanceLock::Result::Unavailable:
      err << "kobre: no lock on the folder (" << lock.error() << "); starting anyway\n";
      return true;
  }
  return true;
}

}  // namespace kobre::app
