#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace kobre::platform {

// The file layer over POSIX. Engine names ("scr\open.scr", CP932) are
// resolved against the game folder: "\" and "/" separate components, each
// component is converted to UTF-8 and matched case-insensitively against the
// directory (an exact match wins, the raw bytes are tried too).
class PosixFileSystem : public FileSystem {
 public:
  // gameFolder: absolute or relative host path of the game folder.
  // writableFolder: where owned files go when the game folder is not
  // writable; empty picks $XDG_DATA_HOME/kobre/<folder name>/ (with neither
  // XDG_DATA_HOME nor HOME set, a private folder of this user in the
  // temporary folder instead of $XDG_DATA_HOME). A folder of that name that
  // another game folder claimed gives "<folder name>-<hash of the path>".
  explicit PosixFileSystem(std::string gameFolder, std::string writableFolder = {});

  std::unique_ptr<File> openRead(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool readAll(std::string_view name, std::vector<uint8_t>& out,
               uint64_t maxBytes = UINT64_C(1) << 31) override;
  bool writeAtomic(std::string_view name, std::span<const uint8_t> data) override;
  bool canWrite(std::string_view name) override;
  std::string writeError() const override { return writeError_; }
  bool remove(std::string_view name) override;
  bool lastWriteTime(std::string_view name, FileTime& time) override;
  int64_t freeSpaceBytes() override;
  std::vector<std::string> opticalDrives() override;
  std::string hostPath(std::string_view name) override;

  const std::string& gameFolder() const { return gameFolder_; }
  // The folder owned files are written to (the game folder when writable).
  std::string writeFolder();
  // Treats the game folder as read-only whatever its permissions say (a game
  // installed system-wide; also lets tests running as root check the rule).
  void setGameFolderReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Makes the folder owned files are written to when it is missing. A
  // per-user folder under the shared temporary folder must then be this
  // user's own, no link, mode 0700: otherwise nothing is written there
  // (false, writeError() says why).
  bool prepareWriteFolder();
  // Removes the temporaries of writes that never finished (a killed
  // process) from the write folder and its subfolders: regular files of
  // this user named as writeAtomic names them. Only while this process
  // holds the folder's lock, so no other run is writing them. Returns how
  // many were removed.
  int removeStaleTemporaries();
  // The file in a per-user folder that names the game folder owning it.
  static constexpr std::string_view kClaimFileName = ".kobre-game";
  // The game folder recorded in folder's claim; empty when none.
  static std::string readClaim(const std::string& folder);
  // Eight hex digits of a path, for the folder of a second game of a name.
  static std::string pathHash(std::string_view path);
  // Whether a host file name is one writeAtomic gives its temporaries
  // ("<name>.kobre-XXXXXX.tmp").
  static bool isTemporaryName(std::string_view leaf);

  // Resolves `name` under `base` to an existing host path; empty if none.
  static std::string resolveExisting(const std::string& base, std::string_view name);
  // Resolves the folders of `name` under `base` and keeps an existing file's
  // spelling; the last component is converted as it stands when it is new.
  static std::string resolveForWrite(const std::string& base, std::string_view name);

  // Mount points of optical media read from a /proc/mounts text.
  static std::vector<std::string> parseOpticalMounts(std::string_view mounts);

 private:
  std::string readPath(std::string_view name);
  // The host path writeAtomic writes name to; empty when it has none.
  std::string writePath(std::string_view name);
  bool gameFolderWritable();

  // Writes data to a new exclusive temporary beside path and renames it
  // into place; false with writeError_ set.
  bool replaceFile(const std::string& path, std::span<const uint8_t> data, mode_t mode);
  bool fail(const std::string& what, int error);
  // Whether the private base folder (when there is one) is this user's own
  // with mode 0700; make: create it first when missing. A missing one is
  // usable when it is not to be made yet.
  bool privateBaseUsable(bool make);

  std::string gameFolder_;
  std::string writableFolder_;
  // The private base folder in the shared temporary folder when the
  // per-user folder lies under it; empty otherwise.
  std::string privateBase_;
  // The game folder's absolute path, recorded in the per-user folder the
  // constructor picked when it is made; empty for a folder given by the
  // caller.
  std::string claimedBy_;
  bool readOnly_ = false;
  std::string writeError_;
};

}  // namespace kobre::platform
