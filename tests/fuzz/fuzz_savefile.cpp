// Loads a slot file of arbitrary bytes into a running game through the real
// Lexer, then merges the same bytes as Save00.dat and reads them back as the
// title menu does. The first input byte chooses whether the checksum is
// fixed up first, so that the rebuild after a load is reached too. Files live
// in memory; every script name finds a small script and every picture a
// small bitmap, and the scene is composed, so that positions from the record
// reach the sprites and the compositor.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "script/Lexer.h"
#include "script/Runtime.h"
#include "script/RuntimeObjects.h"
#include "script/SaveFile.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

using kobre::fuzz::FuzzClock;
using kobre::fuzz::FuzzHost;

// Read-only file over its own copy of the bytes. A read returns at most what is left: at size 10
// and position 8, a request for 5 gives 2, and a further read gives 0. A negative count gives -1.
class BytesFile : public kobre::platform::File {
 public:
  explicit BytesFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t read(void* buffer, int64_t n) override {
    if (n < 0) return -1;
    const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
    if (n > left) n = left;
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t write(const void*, int64_t) override { return -1; }
  // Offset equal to the size is allowed and puts the position at the end. Any offset past it, or
  // below zero, is refused and leaves the position unchanged.
  bool seek(int64_t offset) override {
    if (offset < 0 || offset > static_cast<int64_t>(bytes_.size())) return false;
    position_ = offset;
    return true;
  }
  int64_t tell() override { return position_; }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

// In-memory file system for the fuzzer. Every lookup goes through find. Writes land in the files
// map, so the images written during the run can be checked from it afterwards.
class MemoryFiles : public kobre::platform::FileSystem {
 public:
  // The transparent comparator lets find look up a string_view without building a std::string.
  std::map<std::string, std::vector<uint8_t>, std::less<>> files;
  std::vector<uint8_t> script;  // every "scr\..." name

  std::vector<uint8_t> picture;  // every "cg\...bmp" name

  // The script and picture patterns are tested before the map, so no map entry can shadow them.
  // The size check keeps the ".bmp" suffix test from taking a substring before the start of a
  // short name.
  const std::vector<uint8_t>* find(std::string_view name) const {
    if (name.substr(0, 4) == "scr\\") return &script;
    if (name.substr(0, 3) == "cg\\" && name.size() > 4 && name.substr(name.size() - 4) == ".bmp")
      return &picture;
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
  }
  std::unique_ptr<kobre::platform::File> openRead(std::string_view name) override {
    const auto* bytes = find(name);
    // Each open gets a fresh BytesFile copied from the stored bytes, so every reader starts at
    // offset 0 with its own position.
    return bytes ? std::make_unique<BytesFile>(*bytes) : nullptr;
  }
  bool exists(std::string_view name) override { return find(name) != nullptr; }
  // A file larger than max is refused and out is left untouched.
  bool readAll(std::string_view name, std::vector<uint8_t>& out, uint64_t max) override {
    const auto* bytes = find(name);
    if (bytes == nullptr || bytes->size() > max) return false;
    out = *bytes;
    return true;
  }
  // Creates or replaces the entry and never fails, so a save always succeeds here.
  bool writeAtomic(std::string_view name, std::span<const uint8_t> data) override {
    files[std::string(name)].assign(data.begin(), data.end());
    return true;
  }
  bool canWrite(std::string_view) override { return true; }
  // Only map entries can be removed. The fixed script and picture names stay findable.
  bool remove(std::string_view name) override { return files.erase(std::string(name)) > 0; }
  bool lastWriteTime(std::string_view, kobre::platform::FileTime&) override { return false; }
  // 1 << 30 bytes is 1 GiB, so any free-space check passes.
  int64_t freeSpaceBytes() override { return 1 << 30; }
  std::vector<std::string> opticalDrives() override { return {}; }
  std::string hostPath(std::string_view) override { return {}; }
};

// A 2 x 2 24-bit bitmap, bottom-up, rows padded to four bytes.
std::vector<uint8_t> smallBitmap() {
  // The 54-byte header is a 14-byte file header plus a 40-byte info header. The 16 pixel bytes are
  // 2 rows of 6 bytes, each padded to 8.
  std::vector<uint8_t> b(54 + 16, 0);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, static_cast<uint32_t>(b.size()));
  // Offset 10 holds where the pixels start and 14 the info-header size. Then come width, height
  // (positive, so bottom-up), one plane at 26, 24 bits at 28 and the image size at 34. Compression
  // at 30 stays 0.
  le32(10, 54);
  le32(14, 40);
  le32(18, 2);
  le32(22, 2);
  b[26] = 1;
  b[28] = 24;
  le32(34, 16);
  for (size_t i = 54; i < b.size(); ++i) b[i] = 0x80;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Only the low bit of the first byte is used. The remaining bytes are the save image.
  const bool fixChecksum = (data[0] & 1) != 0;
  std::vector<uint8_t> image(data + 1, data + size);
  // The fix-up applies only to an image of exactly the game-state size. It stores the computed sum
  // in the first four bytes in host byte order.
  if (fixChecksum && image.size() == kobre::kGameStateSize) {
    const uint32_t sum = kobre::gameStateChecksum(image);
    std::memcpy(image.data(), &sum, sizeof sum);
  }

  FuzzClock clock;
  FuzzHost host;
  MemoryFiles files;
  const std::string text = "NA=A+1\r\nvo v\r\nB=2 C=3\r\n\x82\xa0\r\n";
  files.script.assign(text.begin(), text.end());
  files.picture = smallBitmap();
  // The same bytes serve as slot 1 for LoadGame and as Save00.dat for the global-flag and
  // lasting-record paths.
  files.files["Save01.dat"] = image;
  files.files["Save00.dat"] = image;
  kobre::platform::Platform p;
  p.clock = &clock;
  p.host = &host;
  p.files = &files;
  auto runtime = std::make_unique<kobre::Runtime>(p);
  kobre::RuntimeObjects objects(*runtime);
  objects.createBackBuffer(true);
  objects.createSprites();
  // Each presented frame composes the sprites into the back buffer, so positions taken from the
  // record reach the compositor. Presenting ends once closing is set.
  runtime->frame.present = [&]() {
    objects.backBuffer()->compose(*objects.sprites());
    return !runtime->closing;
  };
  long polls = 0;
  // Polls are capped at 2000, after which closing is set. A loaded script that waits for input
  // therefore still ends.
  runtime->frame.pollInput = [&]() {
    if (++polls > 2000) runtime->closing = true;
    return !runtime->closing;
  };
  kobre::Lexer lexer(runtime.get());
  runtime->topLexer = &lexer;
  if (!lexer.LoadFromBytes(files.script, "scr\\open.scr", &runtime->gameState, true)) return 0;

  if (lexer.LoadGame(1)) {
    // A successful load must copy 104 bytes from offset 72 of the image into the variables
    // unchanged.
    if (std::memcmp(runtime->gameState.variables, image.data() + 72, 104) != 0) __builtin_trap();
    for (int steps = 0; steps < 200 && !runtime->closing; ++steps) {
      // The lexer position must stay between 0 and one past the source size on every step.
      if (lexer.position < 0 || lexer.position > lexer.sourceSize + 1) __builtin_trap();
      if (!lexer.Step()) break;
    }
  }
  lexer.UpdateGlobalFlags();
  // Save00.dat must be a valid image after UpdateGlobalFlags, whatever bytes it started with.
  // operator[] would create an empty entry, which fails the check, if nothing had been written.
  if (kobre::checkSaveImage(files.files["Save00.dat"]) != kobre::SaveImage::Ok) __builtin_trap();
  lexer.ReadLastingRecord("xMenu", 1);
  // Whatever state the load and steps left, writing slot 2 must produce an image that passes the
  // check.
  lexer.SaveGame(2);
  if (kobre::checkSaveImage(files.files["Save02.dat"]) != kobre::SaveImage::Ok) __builtin_trap();
  return 0;
}
