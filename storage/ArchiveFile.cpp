/*
 * Opens an archive by path or over an adopted file, reads its 16-byte header and its index into
 * index_, XOR-unscrambling both when asked, and refuses an index that does not fit the file. find
 * selects an entry by name, from this index first and then from the supplement, and leaves the
 * handle at the entry's data. size, read and openSelectedEntry act on that selection, forwarding
 * to the supplement when selected_ is -2.
 */
#include "storage/ArchiveFile.h"

#include <algorithm>
#include <cstring>

#include "common/AsciiCase.h"
#include "common/ByteReader.h"
#include "common/PathName.h"
#include "common/Sjis.h"

namespace kobre {

// The key index starts at firstIndex mod 9 and wraps, so firstIndex 7 uses key bytes 7, 8, 0, 1
// and so on. Applying the key twice gives the bytes back.
void applyScrambleKey(std::span<uint8_t> bytes, size_t firstIndex) {
  size_t k = firstIndex % kScrambleKeyLength;
  for (uint8_t& b : bytes) {
    b ^= scrambleKey[k];
    if (++k == kScrambleKeyLength) k = 0;
  }
}

std::string_view archiveKey(std::string_view name) {
  return afterLastBackslash(name);
}

// Past its capacity the name reads as 0, and past its length the key reads as 0, so a name that
// fills all 24 bytes still ends. The byte after a two-byte lead is compared exactly, because trail
// bytes can fall in the ASCII letter range and folding them would equate different characters.
bool archiveNameEquals(const char* entryName, size_t entryCapacity, std::string_view key) {
  size_t i = 0;
  bool trail = false;
  for (;; ++i) {
    const uint8_t a = i < entryCapacity ? static_cast<uint8_t>(entryName[i]) : 0;
    const uint8_t b = i < key.size() ? static_cast<uint8_t>(key[i]) : 0;
    if (trail) {
      if (a != b) return false;
      trail = false;
    } else {
      if (toUpperAscii(a) != toUpperAscii(b)) return false;
      trail = isWideLead(a);
    }
    if (a == 0) return true;  // both ended together
  }
}

bool ArchiveFile::open(std::string_view path, bool scrambled) {
  close();
  // path_ is kept only for an archive opened by path; openSelectedEntry needs it to open a second
  // handle.
  if (!handle_.openRead(path)) return false;
  path_ = path;
  return openHandle(scrambled);
}

bool ArchiveFile::open(std::unique_ptr<platform::File> file, bool scrambled) {
  close();
  if (file == nullptr) return false;
  handle_.adopt(std::move(file));
  return openHandle(scrambled);
}

bool ArchiveFile::openHandle(bool scrambled) {
  fileSize_ = handle_.size();
  uint8_t header[kArchiveHeaderSize];
  if (handle_.read(header, sizeof header) != sizeof header) {
    close();
    return false;
  }
  if (scrambled) applyScrambleKey(header, 0);
  const uint64_t count = loadLe32(header);
  // The index must lie wholly inside the file; this also bounds the
  // allocation by the file's size. A count past any game's (a file of zeros
  // read as an index, say) is refused before it is held twice over.
  const uint64_t indexBytes = count * kArchiveEntrySize;
  // count fits in 32 bits, so count * 32 cannot overflow. Example: a 112-byte file leaves 96 bytes
  // after the header, so count 3 (96 bytes) passes and count 4 (128 bytes) is refused. The size
  // test runs first so the subtraction cannot wrap.
  if (fileSize_ < kArchiveHeaderSize || indexBytes > fileSize_ - kArchiveHeaderSize ||
      count > kMaxArchiveEntries) {
    close();
    return false;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(indexBytes));
  // The index follows the header directly. A count of 0 skips the read and opens an empty archive.
  if (!raw.empty() && handle_.read(raw.data(), static_cast<uint32_t>(raw.size())) != raw.size()) {
    close();
    return false;
  }
  if (scrambled) applyScrambleKey(raw, 0);
  index_.resize(static_cast<size_t>(count));
  ByteReader r(raw);
  for (ArchiveEntry& e : index_) {
    e.dataOffset = r.le32();
    e.dataSize = r.le32();
    const std::span<const uint8_t> name = r.bytes(kArchiveNameSize);
    std::memcpy(e.name, name.data(), name.size());
  }
  open_ = true;
  selected_ = -1;
  return true;
}

bool ArchiveFile::attachSupplement(std::string_view path, bool scrambled) {
  // The new archive shares this one's file system; the assignment destroys any earlier supplement.
  supplement_ = std::make_unique<ArchiveFile>(handle_.fileSystem());
  return supplement_->open(path, scrambled);
}

bool ArchiveFile::attachSupplement(std::unique_ptr<platform::File> file, bool scrambled) {
  supplement_ = std::make_unique<ArchiveFile>(handle_.fileSystem());
  return supplement_->open(std::move(file), scrambled);
}

bool ArchiveFile::find(std::string_view name) {
  if (!open_) return false;  // a closed archive does not ask its supplement
  const std::string_view key = archiveKey(name);
  for (size_t i = 0; i < index_.size(); ++i) {
    const ArchiveEntry& e = index_[i];
    if (!archiveNameEquals(e.name, kArchiveNameSize, key)) continue;
    // The first equal name wins; an entry that points outside the file is
    // refused rather than read short.
    const uint64_t end = static_cast<uint64_t>(e.dataOffset) + e.dataSize;
    // The end is summed in 64 bits, so offset plus size cannot wrap. A refusal returns false at
    // once, so a later entry with the same name and the supplement are not tried.
    if (end > fileSize_ || !handle_.seek(e.dataOffset)) {
      selected_ = -1;
      return false;
    }
    selected_ = static_cast<int>(i);
    return true;
  }
  if (supplement_ != nullptr && supplement_->find(name)) {
    // -2 marks the supplement, which keeps its own selection for size, read and openSelectedEntry.
    selected_ = -2;
    return true;
  }
  selected_ = -1;
  return false;
}

uint32_t ArchiveFile::size() const {
  if (!open_) return 0;
  if (selected_ == -2) return supplement_ != nullptr ? supplement_->size() : 0;
  if (selected_ < 0) return 0;
  return index_[static_cast<size_t>(selected_)].dataSize;
}

uint32_t ArchiveFile::read(void* buffer, uint32_t count) {
  if (!open_) return 0;
  if (selected_ == -2) return supplement_ != nullptr ? supplement_->read(buffer, count) : 0;
  if (selected_ < 0) return 0;
  return handle_.read(buffer, count);
}

namespace {

// A stretch of a file read as a file of its own.
class EntryFile : public platform::File {
 public:
  EntryFile(std::unique_ptr<platform::File> file, uint64_t base, uint64_t size)
      : file_(std::move(file)), base_(base), size_(size) {}
  int64_t read(void* buffer, int64_t bytes) override {
    // Clamps the request to what is left of the window: with size 100 and at_ 90, a request of 50
    // reads 10. min(at_, size_) keeps the subtraction from wrapping, and a negative request reads
    // nothing.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)),
                                          size_ - std::min(at_, size_));
    if (n == 0) return 0;
    const int64_t got = file_->read(buffer, static_cast<int64_t>(n));
    if (got > 0) at_ += static_cast<uint64_t>(got);
    return got;
  }
  int64_t write(const void*, int64_t) override { return -1; }
  bool seek(int64_t offset) override {
    // Offsets are relative to the entry; size_ itself is allowed as the end position.
    if (offset < 0 || static_cast<uint64_t>(offset) > size_) return false;
    if (!file_->seek(static_cast<int64_t>(base_) + offset)) return false;
    at_ = static_cast<uint64_t>(offset);
    return true;
  }
  int64_t tell() override { return static_cast<int64_t>(at_); }
  int64_t size() override { return static_cast<int64_t>(size_); }

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t base_, size_, at_ = 0;
};

}  // namespace

std::unique_ptr<platform::File> ArchiveFile::openSelectedEntry() {
  if (!open_) return nullptr;
  if (selected_ == -2) return supplement_ != nullptr ? supplement_->openSelectedEntry() : nullptr;
  if (selected_ < 0 || path_.empty() || handle_.fileSystem() == nullptr) return nullptr;
  // A fresh handle leaves the archive's own position untouched, and read depends on that position.
  // EntryFile starts at 0 because this handle sits at the entry's base.
  std::unique_ptr<platform::File> file = handle_.fileSystem()->openRead(path_);
  const ArchiveEntry& e = index_[static_cast<size_t>(selected_)];
  if (file == nullptr || !file->seek(e.dataOffset)) return nullptr;
  return std::make_unique<EntryFile>(std::move(file), e.dataOffset, e.dataSize);
}

void ArchiveFile::close() {
  supplement_.reset();
  handle_.close();
  path_.clear();
  index_.clear();
  index_.shrink_to_fit();
  open_ = false;
  fileSize_ = 0;
  selected_ = -1;
}

bool ArchiveFile::readEntry(std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  if (!find(name)) return false;
  const uint32_t n = size();
  out.resize(n);
  // An empty entry succeeds and leaves out empty.
  if (n != 0 && read(out.data(), n) != n) {
    out.clear();
    return false;
  }
  return true;
}

bool loadDataFile(platform::FileSystem* files, ArchiveFile* archive, std::string_view name,
                  std::vector<uint8_t>& out) {
  if (files != nullptr) {
    FileHandle loose(files);
    // Once the loose file opens, the archive is not consulted, even when the read comes up short.
    if (loose.openRead(name)) {
      const uint32_t n = loose.size();
      out.resize(n);
      return n == 0 || loose.read(out.data(), n) == n;
    }
  }
  return archive != nullptr && archive->readEntry(name, out);
}

}  // namespace kobre
