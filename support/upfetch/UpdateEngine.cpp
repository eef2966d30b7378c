#include "support/upfetch/UpdateEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/upfetch/WebClient.h"

namespace kobre::upfetch {
namespace {

namespace fs = std::filesystem;

bool writableFolder(const char* dir) {
  struct stat st;
  return dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK) == 0;
}

// Only a 2xx reply carries what was asked for. A redirect is not followed,
// and its body (a server's page about the move) is never the update.
bool success(unsigned status) {
  return status >= 200 && status <= 299;
}

bool makeFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// Bytes the folder's file system has free for us, or -1 when unknown.
long long freeBytes(const std::string& folder) {
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) != 0) return -1;
  return static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize);
}

bool knownStatus(const std::string& status) {
  return status == "ok" || status == "na" || status == "dl" || status == "rs";
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string_view resultText(int32_t code) {
  switch (code) {
    case kErrorNotInitialized:
      return "初期化処理がされていない";
    case kErrorAlreadyInitialized:
      return "既に初期化済み";
    case kErrorFolder:
      return "ディレクトリの作成に失敗";
    case kErrorLoad:
      return "アップデート管理データのロードに失敗";
    case kErrorSave:
      return "アップデート管理データのセーブに失敗";
    case kErrorNetwork:
      return "ネットワーク通信エラー";
    case kErrorServerData:
      return "サーバーのデータが不正";
    case kErrorDownloadRunning:
      return "既にダウンロードが開始されている";
    case kErrorThread:
      return "ダウンロードが開始できなかった";
    case kErrorDownload:
      return "ダウンロードに失敗した";
    case kErrorUpdaterMissing:
      return "アップデータファイルが見つからない";
    case kErrorUpdaterFailed:
      return "アップデートの実行が正しく終了しなかった";
    default:
      return "その他のエラー";
  }
}

std::string EngineSettings::defaultDataFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data && *data == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return folder + "/upfetch/upfetch.db";
}

std::string EngineSettings::defaultLockPath() {
  constexpr const char* kName = "UpfetchNowUpdating";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (writableFolder(runtime)) return std::string(runtime) + "/" + kName;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = writableFolder(tmp) ? tmp : "/tmp";
  return folder + "/" + kName + "." + std::to_string(::geteuid());
}

UpdateEngine::UpdateEngine(EngineSettings settings) : settings_(std::move(settings)) {}

UpdateEngine::~UpdateEngine() {
  if (thread_.joinable()) thread_.join();
}

bool UpdateEngine::load() {
  records_.clear();
  bool ok = true;
  std::error_code ec;
  if (fs::exists(settings_.dataFile, ec)) {
    std::ifstream in(settings_.dataFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = in.good() || in.eof();
    // Records read before a fault are kept; the rest of the file is dropped.
    if (ok) ok = parseManagementData(bytes, records_);
  }
  current_ = records_.size();
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].makerCode == kMakerCode && records_[i].softwareCode == kSoftwareCode)
      current_ = i;
  if (current_ == records_.size()) {
    UpdateRecord fresh;
    fresh.makerCode = kMakerCode;
    fresh.softwareCode = kSoftwareCode;
    fresh.installVersion = "0";
    fresh.status = "na";
    records_.push_back(fresh);
  }
  return ok;
}

bool UpdateEngine::save() {
  const fs::path file(settings_.dataFile);
  if (file.has_parent_path() && !makeFolders(file.parent_path().string())) return false;
  // Written beside the file and renamed over it: a crash or a full disk
  // leaves the previous file whole.
  const std::string temp = settings_.dataFile + ".tmp";
  const std::string bytes = formatManagementData(records_);
  // One updater runs at a time (the run lock), so a temporary left here is
  // a killed run's: removed, then made anew exclusively, never through a
  // link planted under its name.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), settings_.dataFile.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The new name must outlive a power loss too.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

int32_t UpdateEngine::initialize() {
  if (initialized_) return set(kErrorAlreadyInitialized);
  switch (lock_.acquire(settings_.lockPath)) {
    case platform::InstanceLock::Result::HeldElsewhere:
      return set(kResultOtherUpdater);
    case platform::InstanceLock::Result::Unavailable:
      // Without a lock file the updater still runs, as the runtime does.
      std::fprintf(stderr, "upfetch: no single-run lock: %s\n", lock_.error().c_str());
      break;
    case platform::InstanceLock::Result::Acquired:
      break;
  }
  initialized_ = true;
  return set(load() ? kResultOk : kErrorLoad);
}

int32_t UpdateEngine::checkForUpdate(std::string& version) {
  version.clear();
  if (!initialized_) return set(kErrorNotInitialized);
  UpdateRecord& record = records_[current_];
  // A Status of no known meaning holds no download: the server is asked.
  if (!knownStatus(record.status)) record.status = "na";
  if (record.status != "ok" && record.status != "na") {
    version = record.updateVersion;
    return set(kResultPending);
  }

  WebClient client(kUserAgent);
  client.setTimeouts(settings_.connectTimeoutMs, settings_.receiveTimeoutMs);
  client.setLimits({settings_.infoDeadlineMs, 0, 0, 0});
  std::string response;
  client.setBodyCallback(
      [](const char* bytes, int count, void* user) {
        auto* text = static_cast<std::string*>(user);
        const size_t room = 1023 - std::min<size_t>(text->size(), 1023);
        text->append(bytes, std::min(room, static_cast<size_t>(count)));
        return 0;
      },
      &response);
  const std::string form =
      "mc=" + record.makerCode + "&sc=" + record.softwareCode + "&iv=" + record.installVersion;
  const int r = client.post(withoutTrailingSlash(settings_.infoServer) + "/getinfo.php", form);

  const unsigned status = client.statusCode();
  InfoReply info;
  int32_t result = kResultOk;
  if (r != WebClient::kOk || status < 200 || status > 399) {
    record.status = "na";
    result = kErrorNetwork;
  } else if (!success(status) || isChunked(client.headerLines()) ||
             !parseInfoReply(response, info)) {
    // A redirect's page or a framed body is not the information.
    record.status = "na";
    result = kErrorServerData;
  } else {
    record.maker = cutField(info.maker, 260);
    record.software = cutField(info.software, 260);
    record.updateVersion = cutField(info.version, 80);
    record.updateFile = cutField(info.file, 260);
    if (record.updateVersion != kNoUpdate) version = record.updateVersion;
    record.status = "ok";
  }
  save();  // a failure here shows up at the end of the run
  return set(result);
}

int32_t UpdateEngine::startDownload(std::string& folder) {
  if (!initialized_) return set(kErrorNotInitialized);
  if (downloading_) return set(kErrorDownloadRunning);
  if (thread_.joinable()) thread_.join();
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (folder.empty()) folder = ".";
  std::string target = folder + "/" + records_[current_].updateFile;
  const std::string downloadFolder = folder;
  folder = target;
  downloading_ = true;
  lastResult_ = kResultOk;
  try {
    thread_ = std::thread(&UpdateEngine::download, this, downloadFolder, std::move(target));
  } catch (const std::system_error&) {
    downloading_ = false;
    return set(kErrorThread);
  }
  return kResultOk;
}

namespace {

// Where the download's body goes, and why it stopped taking it.
struct DownloadSink {
  enum class Stop { kNone, kNotTheFile, kNoRoom, kTooLong, kWriteFailed };

  WebClient* client;
  int fd;
  off_t offset;        // bytes the part file held before this transfer
  std::string folder;  // whose free space must hold the announced length
  bool started = false;
  long long announced = -1;
  long long received = 0;
  Stop stop = Stop::kNone;

  // At the first body bytes, with the header in: decides whether the body is
  // the file and whether it fits.
  bool begin() {
    started = true;
    const unsigned status = client->statusCode();
    const std::vector<std::string>& lines = client->headerLines();
    if (!success(status) || isChunked(lines)) {
      stop = Stop::kNotTheFile;
      return false;
    }
    // A server that ignores the range sends the whole file again.
    if (offset > 0 && status != 206) {
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        stop = Stop::kWriteFailed;
        return false;
      }
      offset = 0;
    }
    announced = contentLength(lines);
    const long long room = freeBytes(folder);
    if (announced >= 0 && room >= 0 && announced > room) {
      stop = Stop::kNoRoom;
      return false;
    }
    return true;
  }

  // The body callback: appends the bytes, never past the announced length.
  static int take(const char* bytes, int count, void* user) {
    auto* s = static_cast<DownloadSink*>(user);
    if (!s->started && !s->begin()) return -1;
    if (s->stop != Stop::kNone) return -1;
    if (s->announced >= 0 && s->received + count > s->announced) {
      count = static_cast<int>(s->announced - s->received);
      s->stop = Stop::kTooLong;
    }
    while (count > 0) {
      const ssize_t n = ::write(s->fd, bytes, static_cast<size_t>(count));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        s->stop = Stop::kWriteFailed;
        return -1;
      }
      bytes += n;
      count -= static_cast<int>(n);
      s->received += n;
    }
    return s->stop == Stop::kNone ? 0 : -1;
  }
};

}  // namespace

// Runs on the download thread. The user-interface thread leaves the record
// alone until isDownloading() turns false.
void UpdateEngine::download(std::string folder, std::string target) {
  int32_t result = kResultOk;
  UpdateRecord& record = records_[current_];
  struct stat st;
  if (record.status == "dl" && ::lstat(target.c_str(), &st) != 0) record.status = "ok";

  if (record.status == "ok" || record.status == "rs") {
    if (record.updateVersion == kNoUpdate) {
      result = kResultNewest;
    } else if (!isPlainFileName(record.updateFile)) {
      record.status = "na";
      result = kErrorServerData;
    } else if (!makeFolders(folder)) {
      result = kErrorFolder;
    } else {
      result = transfer(folder, target);
    }
  }
  save();
  lastResult_ = result;
  downloading_ = false;
}

int32_t UpdateEngine::transfer(const std::string& folder, const std::string& target) {
  UpdateRecord& record = records_[current_];
  // The data goes to a hidden name beside the target and becomes the update
  // program only when it is complete.
  const std::string part = folder + "/." + record.updateFile + ".part";
  const bool resume = record.status == "rs";
  const int fd = ::open(part.c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (resume ? 0 : O_TRUNC), 0600);
  const off_t offset = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
  if (fd < 0 || offset < 0) {
    if (fd >= 0) ::close(fd);
    return kErrorDownload;
  }
  WebClient client(kUserAgent);
  client.setTimeouts(settings_.connectTimeoutMs, settings_.receiveTimeoutMs);
  // A download that trickles is broken off and resumed by the next run.
  client.setLimits(
      {0, settings_.downloadHeaderMs, settings_.stallWindowMs,
       static_cast<long long>(settings_.minBytesPerSecond) * settings_.stallWindowMs / 1000});
  DownloadSink sink{&client, fd, offset, folder};
  client.setBodyCallback(&DownloadSink::take, &sink);
  std::vector<std::string> headers;
  if (offset > 0) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
  const std::string url = withoutTrailingSlash(settings_.downloadServer) + "/upfetch/" +
                          record.makerCode + "/" + record.softwareCode + "/" + record.updateFile;
  const int r = client.get(url, headers);
  const bool closed = ::close(fd) == 0;

  using Stop = DownloadSink::Stop;
  if (!success(client.statusCode()) || isChunked(client.headerLines()) ||
      sink.stop == Stop::kTooLong) {
    // Not the file (an error page, a redirect, framing, more than announced):
    // nothing of it is kept and the next run asks the information server.
    record.status = "na";
    ::unlink(part.c_str());
    return kErrorServerData;
  }
  const long long announced = contentLength(client.headerLines());
  if (r != WebClient::kOk || !closed || (announced >= 0 && sink.received < announced) ||
      ::rename(part.c_str(), target.c_str()) != 0) {
    // Broken off, cut short of its announced length or too big for the disk:
    // the next run resumes.
    record.status = "rs";
    return kErrorDownload;
  }
  ::chmod(target.c_str(), 0700);
  record.status = "dl";
  return kResultOk;
}

namespace {

// Runs the program and waits for it. Its exit code, 255 when it could not be
// started or did not exit; `notRunnable` tells that the system refused to
// run the file itself (not a program, a missing interpreter).
int runAndWait(const std::string& path, bool& notRunnable) {
  notRunnable = false;
  // The child reports a failed exec through a pipe that a successful exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 255;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int exitCode = 255;
  if (child > 0) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    notRunnable = n == static_cast<ssize_t>(sizeof error);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }
  ::close(report[0]);
  return exitCode;
}

}  // namespace

int32_t UpdateEngine::runUpdate(const std::string& path) {
  if (!initialized_) return set(kErrorNotInitialized);
  // Only a regular file is run, never what a link points to.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return set(kErrorUpdaterMissing);
  ::chmod(path.c_str(), 0700);
  bool notRunnable = false;
  const int exitCode = runAndWait(path, notRunnable);
  UpdateRecord& record = records_[current_];
  if (notRunnable || exitCode == 126 || exitCode == 127) {
    // The file is not a program that runs here (a cut or wrong download:
    // "not found", "not executable"). Offering it again would fail the same
    // way on every run, so it goes and the next run asks the server again.
    ::unlink(path.c_str());
    record.status = "na";
    save();
    return set(kErrorUpdaterFailed);
  }
  if (exitCode != 0) return set(kErrorUpdaterFailed);
  record.installVersion = record.updateVersion;
  record.status = "ok";
  save();
  return set(kResultOk);
}

int32_t UpdateEngine::finish() {
  if (!initialized_) return set(kErrorNotInitialized);
  if (thread_.joinable()) thread_.join();
  // On a failed save the lock stays held until the process ends.
  if (!save()) return set(kErrorSave);
  records_.clear();
  current_ = 0;
  lock_.release();
  initialized_ = false;
  return set(kResultOk);
}

}  // namespace kobre::upfetch
