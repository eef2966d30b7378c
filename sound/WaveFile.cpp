/*
 * Reads a RIFF/WAVE stream through one platform::File. open gets that file from a loose file, from
 * the archive entry opened as a file of its own, or from the entry copied whole into memoryImage_;
 * openMemory gets it from caller bytes. Both check the 12-byte RIFF/WAVE head. readFormat then
 * finds 'fmt ' and an optional 'fact', findData finds 'data', and readData reads on from there.
 * Each search leaves the file at the body of the chunk it found, and the reads that follow rely on
 * that position.
 */
#include "sound/WaveFile.h"

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "sound/SoundErrors.h"
#include "storage/ArchiveFile.h"
#include "storage/FileHandle.h"

namespace kobre {

namespace {

constexpr const char* kUnit = "Wave.cpp";
// Line numbers the boxes show, fixed so that box texts stay the same from
// release to release (game makers' tests compare them).
constexpr int kLineOpen1 = 90;
constexpr int kLineOpen2 = 98;
constexpr int kLineDescendRiff1 = 115;
constexpr int kLineDescendRiff2 = 123;
constexpr int kLineReadFormat1 = 166;
constexpr int kLineReadFormat2 = 174;
constexpr int kLineReadFormat3 = 178;
constexpr int kLineReadFormat4 = 184;
constexpr int kLineReadFormat5 = 193;
constexpr int kLineReadFormat6 = 197;
constexpr int kLineReadFormat7 = 206;
constexpr int kLineReadFormat8 = 211;
constexpr int kLineFindData1 = 230;
constexpr int kLineFindData2 = 234;
constexpr int kLineFindData3 = 240;
constexpr int kLineReadData1 = 249;
constexpr int kLineReadData2 = 255;

// True only when every byte arrived; a short read and a negative error result both count as
// failure.
bool readExact(platform::File& file, void* buffer, uint64_t count) {
  return file.read(buffer, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
}

}  // namespace

WaveFormat WaveFormat::parse(const uint8_t* b) {
  ByteReader r(std::span<const uint8_t>(b, kWaveFormatExSize));
  WaveFormat f;
  f.formatTag = r.le16();
  f.channels = r.le16();
  f.samplesPerSec = r.le32();
  f.avgBytesPerSec = r.le32();
  f.blockAlign = r.le16();
  f.bitsPerSample = r.le16();
  f.extraSize = r.le16();
  return f;
}

void WaveFormat::store(uint8_t* b) const {
  std::vector<uint8_t> image;
  image.reserve(kWaveFormatExSize);
  ByteWriter w(image);
  w.le16(formatTag);
  w.le16(channels);
  w.le32(samplesPerSec);
  w.le32(avgBytesPerSec);
  w.le16(blockAlign);
  w.le16(bitsPerSample);
  w.le16(extraSize);
  std::memcpy(b, image.data(), kWaveFormatExSize);
}

void WaveFile::report(int line, uint32_t code) {
  reportMultimediaError(files_.host, kUnit, line, code);
}

// The file is released before memoryImage_ because a MemoryFile over the image reads those bytes.
// shrink_to_fit lets heldBytes, which reports capacity, fall to zero.
void WaveFile::close() {
  file_.reset();
  memoryImage_.clear();
  memoryImage_.shrink_to_fit();
  format_.clear();
  formatRead_ = false;
  factSampleCount_ = 0;
  riffChunk_ = ChunkInfo{};
}

uint64_t WaveFile::bytesLeft() {
  if (!file_) return 0;
  int64_t size = file_->size(), at = file_->tell();
  return size > at && at >= 0 ? static_cast<uint64_t>(size - at) : 0;
}

bool WaveFile::open(std::string_view name) {
  close();
  // Loose file first, then the archive; neither: a quiet refusal.
  bool loose = false;
  // The probe only tests that the loose file opens; it closes when it leaves scope, and the file
  // is opened again below.
  if (files_.files) {
    FileHandle probe(files_.files);
    loose = probe.openRead(name);
  }
  // Only this refusal returns without a box. The archive is asked only when no loose file opened,
  // and its find also positions the archive at the entry's data.
  if (!loose && !(files_.archive && files_.archive->find(name))) return false;

  if (loose) file_ = files_.files->openRead(name);
  if (!file_) {
    if (!files_.archive || !files_.archive->find(name)) {
      report(kLineOpen1, kMmsysErrError);
      return false;
    }
    // The archive entry, read from the archive file as it is needed; or,
    // for an archive that is not a file of its own, as one block in memory.
    file_ = files_.archive->openSelectedEntry();
  }
  // Follows the archive's order of find, then size, then one read. files_.archive is non-null
  // here, because the branch above returns when it is missing.
  if (!file_) {
    uint32_t size = files_.archive->size();
    memoryImage_.resize(size);
    if (files_.archive->read(memoryImage_.data(), size) != size) {
      // The index promised more than the archive holds.
      memoryImage_.clear();
      report(kLineOpen2, kMmsysErrError);
      return false;
    }
    file_ = std::make_unique<MemoryFile>(memoryImage_);
  }
  return descendRiff();
}

bool WaveFile::openMemory(std::span<const uint8_t> bytes) {
  close();
  file_ = std::make_unique<MemoryFile>(bytes);
  return descendRiff();
}

// dataOffset 8 makes the form type the first four body bytes, so every chunk search starts at
// dataOffset + 4, which is byte 12.
bool WaveFile::descendRiff() {
  uint8_t head[12];
  if (!file_->seek(0) || !readExact(*file_, head, 8)) {
    report(kLineDescendRiff1, kMmioErrChunkNotFound);
    return false;
  }
  ByteReader r(head);
  riffChunk_.id = r.le32();
  riffChunk_.size = r.le32();
  riffChunk_.dataOffset = 8;
  if (riffChunk_.id != fourCc("RIFF") || !readExact(*file_, head + 8, 4) ||
      r.le32() != fourCc("WAVE")) {
    report(kLineDescendRiff2, kMmsysErrError);
    return false;
  }
  riffChunk_.formType = fourCc("WAVE");
  return true;
}

// Walks chunk heads from the current position while a full 8-byte head fits before the parent's
// end. Each step skips the body plus one pad byte when the size is odd: a chunk at 12 with size 17
// leads to the next at 12 + 8 + 17 + 1 = 38. A failed seek or short read ends the walk as not
// found. On success the file sits just past the head, at the body.
bool WaveFile::findChunk(uint32_t id, const ChunkInfo& parent, ChunkInfo& found, uint32_t& code) {
  uint64_t end = parent.dataOffset + parent.size;
  int64_t at = file_->tell();
  if (at < 0) {
    code = kMmioErrCannotSeek;
    return false;
  }
  uint64_t pos = static_cast<uint64_t>(at);
  while (pos + 8 <= end) {
    uint8_t head[8];
    if (!file_->seek(static_cast<int64_t>(pos)) || !readExact(*file_, head, 8)) break;
    ByteReader r(head);
    uint32_t chunkId = r.le32();
    uint32_t size = r.le32();
    if (chunkId == id) {
      found.id = chunkId;
      found.size = size;
      found.formType = 0;
      found.dataOffset = pos + 8;
      return true;
    }
    pos += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  code = kMmioErrChunkNotFound;
  return false;
}

// Example: dataOffset 20 and size 17 give 38. The end is clamped to the file size so that the seek
// itself can succeed.
bool WaveFile::ascend(const ChunkInfo& chunk) {
  uint64_t end = chunk.dataOffset + chunk.size + (chunk.size & 1);
  // Past the end of the file the next search simply finds nothing.
  int64_t size = file_->size();
  if (size >= 0 && end > static_cast<uint64_t>(size)) end = static_cast<uint64_t>(size);
  return file_->seek(static_cast<int64_t>(end));
}

bool WaveFile::readFormat(void* destination, size_t byteCount) {
  if (!file_) {
    report(kLineReadFormat1, kMmsysErrError);
    return false;
  }
  // Parsed once; later calls only copy the cached block. State is stored only after every step
  // succeeds, so a failed call searches again on the next call.
  if (!formatRead_) {
    uint32_t code = 0;
    ChunkInfo fmt;
    if (!file_->seek(static_cast<int64_t>(riffChunk_.dataOffset + 4)) ||
        !findChunk(fourCc("fmt "), riffChunk_, fmt, code)) {
      report(kLineReadFormat2, code ? code : kMmioErrCannotSeek);
      return false;
    }
    // A format of 16 or 17 bytes has no cbSize field, so only 16 bytes are read and extraSize is
    // forced to 0, which gives an 18-byte block.
    if (fmt.size < 16) {
      report(kLineReadFormat3, kMmsysErrError);
      return false;
    }
    uint8_t header[kWaveFormatExSize] = {};
    size_t headerBytes = fmt.size < 18 ? 16 : 18;
    if (!readExact(*file_, header, headerBytes)) {
      report(kLineReadFormat4, kMmsysErrError);
      return false;
    }
    WaveFormat wf = WaveFormat::parse(header);
    if (fmt.size < 18) wf.extraSize = 0;
    wf.store(header);
    std::vector<uint8_t> block(kWaveFormatExSize + wf.extraSize);
    std::memcpy(block.data(), header, kWaveFormatExSize);
    if (wf.extraSize > 0 && !readExact(*file_, block.data() + kWaveFormatExSize, wf.extraSize)) {
      report(kLineReadFormat5, kMmsysErrError);
      return false;
    }
    if (!ascend(fmt)) {
      report(kLineReadFormat6, kMmioErrCannotSeek);
      return false;
    }
    // 'fact' is looked for after 'fmt ' only.
    ChunkInfo fact;
    // A missing 'fact' is not an error: the failed search is ignored and the count stays 0. A
    // 'fact' that is present must hold exactly four bytes.
    uint32_t factSamples = 0;
    if (findChunk(fourCc("fact"), riffChunk_, fact, code)) {
      uint8_t count[4];
      if (fact.size != 4 || !readExact(*file_, count, 4)) {
        report(kLineReadFormat7, kMmsysErrError);
        return false;
      }
      factSamples = loadLe32(count);
      if (!ascend(fact)) {
        report(kLineReadFormat8, kMmioErrCannotSeek);
        return false;
      }
    }
    format_ = std::move(block);
    factSampleCount_ = factSamples;
    formatRead_ = true;
  }
  // With a null destination or a zero count the call only parses. Example: asking for 20 bytes of
  // an 18-byte block copies 18 and zeroes the last 2.
  if (destination && byteCount > 0) {
    // Asking for more than the block holds gives zeros after it.
    size_t n = std::min(byteCount, format_.size());
    std::memcpy(destination, format_.data(), n);
    if (byteCount > n) std::memset(static_cast<uint8_t*>(destination) + n, 0, byteCount - n);
  }
  return true;
}

bool WaveFile::findData(uint32_t& dataSize) {
  if (!file_) {
    report(kLineFindData1, kMmsysErrError);
    return false;
  }
  // Each call searches from the start of the RIFF body, so the result does not depend on where
  // readFormat left the file.
  if (!file_->seek(static_cast<int64_t>(riffChunk_.dataOffset + 4))) {
    report(kLineFindData2, kMmsysErrError);
    return false;
  }
  ChunkInfo data;
  uint32_t code = 0;
  if (!findChunk(fourCc("data"), riffChunk_, data, code)) {
    report(kLineFindData3, code);
    return false;
  }
  dataSize = data.size;
  dataStart_ = data.dataOffset;
  return true;
}

bool WaveFile::seekData(uint64_t offset) {
  // dataStart_ of 0 means no data chunk has been found, since a real body lies at byte 20 or
  // later.
  return file_ && dataStart_ != 0 && file_->seek(static_cast<int64_t>(dataStart_ + offset));
}

bool WaveFile::readData(void* destination, uint32_t byteCount) {
  if (!file_) {
    report(kLineReadData1, kMmsysErrError);
    return false;
  }
  // A zero count succeeds even with a null destination. Reads start at the current position, which
  // findData or seekData sets and each read moves on.
  if (byteCount == 0) return true;
  if (!destination || !readExact(*file_, destination, byteCount)) {
    // The data ended before the count.
    report(kLineReadData2, kMmsysErrError);
    return false;
  }
  return true;
}

}  // namespace kobre
