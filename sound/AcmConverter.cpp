/*
 * Turns a wave file, opened from disk or memory, into 16-bit PCM through a decoder made from the
 * file's format. readTargetFormat must follow open or openMemory: it reads the format, builds the
 * decoder and fixes the target format. From there, either convertAll decodes everything into
 * output_ for one takeOutput, or prepareChunks, beginStream, repeated decodeNext and endStream
 * decode one chunk at a time. Plain PCM streams read their data from the file piece by piece;
 * other formats are read whole first. Failures are reported to the host with this unit's name and
 * a fixed position.
 */
#include "sound/AcmConverter.h"

#include <algorithm>

#include "sound/SoundErrors.h"

namespace kobre {

namespace {
constexpr const char* kUnit = "ACM.cpp";
// Line numbers the boxes show, fixed so that box texts stay the same from
// release to release (game makers' tests compare them).
constexpr int kLineReadTargetFormat1 = 48;
constexpr int kLineReadTargetFormat2 = 61;
constexpr int kLineReadAllSource1 = 76;
constexpr int kLineReadAllSource2 = 84;
constexpr int kLineStartDecoder1 = 94;
constexpr int kLineStartDecoder2 = 100;
constexpr int kLineConvertAll1 = 110;
constexpr int kLineConvertAll2 = 133;
constexpr int kLinePrepareChunks1 = 164;
constexpr int kLinePrepareChunks2 = 171;
constexpr int kLineBeginStream = 189;
constexpr int kLineDecodeNext1 = 199;
constexpr int kLineDecodeNext2 = 216;
// Largest PCM result of one conversion (the buffer counters are signed
// 32-bit).
constexpr uint64_t kMaxPcmBytes = 0x7FFFFFFF;
}  // namespace

void AcmConverter::report(int line, uint32_t code) {
  reportMultimediaError(files_.host, kUnit, line, code);
}

// Returns every member to its empty state. open, openMemory and both takeOutput forms call it, so
// a converter can be reused without a stale decoder or buffer carrying over.
void AcmConverter::freeAll() {
  decoder_.reset();
  streamOpen_ = false;
  wave_.reset();
  sourceFormat_.clear();
  source_ = target_ = WaveFormat{};
  sourceSize_ = 0;
  sourceData_ = {};
  sourceInFile_ = false;
  sourcePiece_ = {};
  sourceRead_ = 0;
  output_ = {};
  haveOutput_ = false;
  targetChunk_ = {};
  targetChunkBytes_ = 0;
  lastProduced_ = 0;
  decodedLength_ = 0;
}

bool AcmConverter::open(std::string_view name) {
  freeAll();
  wave_ = std::make_unique<WaveFile>(files_);
  return wave_->open(name);
}

bool AcmConverter::openMemory(std::span<const uint8_t> bytes) {
  freeAll();
  wave_ = std::make_unique<WaveFile>(files_);
  return wave_->openMemory(bytes);
}

// The format is read twice: first the fixed-size header to learn extraSize, then the header and
// extra bytes together for the decoder. decodedLength_ counts 16-bit output bytes from the fact
// chunk; for example, 1000 samples in stereo give 4000. destination gets the target format, cut to
// byteCount or zero-padded beyond it.
bool AcmConverter::readTargetFormat(void* destination, size_t byteCount) {
  if (!wave_) {
    report(kLineReadTargetFormat1, kMmsysErrError);
    return false;
  }
  uint8_t header[kWaveFormatExSize];
  if (!wave_->readFormat(header, sizeof header)) return false;
  source_ = WaveFormat::parse(header);
  decodedLength_ = static_cast<uint64_t>(wave_->factSampleCount()) * 2 * source_.channels;
  sourceFormat_.assign(kWaveFormatExSize + source_.extraSize, 0);
  if (!wave_->readFormat(sourceFormat_.data(), sourceFormat_.size())) return false;
  uint32_t code = 0;
  std::span<const uint8_t> extra(sourceFormat_.data() + kWaveFormatExSize, source_.extraSize);
  decoder_ = makeAudioDecoder(source_, extra, target_, code);
  if (!decoder_) {
    report(kLineReadTargetFormat2, code);
    return false;
  }
  if (destination && byteCount > 0) {
    uint8_t out[kWaveFormatExSize];
    target_.store(out);
    size_t n = std::min(byteCount, sizeof out);
    std::memcpy(destination, out, n);
    if (byteCount > n) std::memset(static_cast<uint8_t*>(destination) + n, 0, byteCount - n);
  }
  return true;
}

bool AcmConverter::findSourceData(uint32_t& size) {
  if (!wave_) {
    report(kLineReadAllSource1, kMmsysErrError);
    return false;
  }
  if (!wave_->findData(size)) return false;
  // A data chunk claiming more than the file holds would end before its
  // count; refuse it before allocating for it.
  if (size > wave_->bytesLeft()) {
    report(kLineReadAllSource2, kMmsysErrError);
    return false;
  }
  return true;
}

// Holds the whole data chunk in sourceData_, for decoders that need all their input at once.
bool AcmConverter::readAllSource() {
  uint32_t size = 0;
  if (!findSourceData(size)) return false;
  sourceData_.assign(size, 0);
  sourceSize_ = size;
  return wave_->readData(sourceData_.data(), size);
}

// Only plain PCM is left in the file, to be read piece by piece; every other format is read whole.
bool AcmConverter::readSourceForStream() {
  if (source_.formatTag != kWaveFormatPcm) return readAllSource();
  uint32_t size = 0;
  if (!findSourceData(size)) return false;
  sourceSize_ = size;
  sourceInFile_ = true;
  return true;
}

uint64_t AcmConverter::streamFrames() const {
  if (sourceInFile_) {
    const uint64_t frameBytes = uint64_t{source_.channels} * (source_.bitsPerSample / 8u);
    // Example: stereo 16-bit gives 4-byte frames, so a 40000-byte chunk holds 10000 frames. A zero
    // frame size gives 0.
    return frameBytes != 0 ? sourceSize_ / frameBytes : 0;
  }
  return decoder_ ? decoder_->expectedFrames() : 0;
}

// Reads the source bytes of the next frames from the file and hands them to
// the decoder (plain PCM, which decodes piece by piece).
bool AcmConverter::readSourcePiece(int64_t frames) {
  const uint64_t frameBytes = uint64_t{source_.channels} * (source_.bitsPerSample / 8u);
  // Whole frames only, and never past the chunk. Asking for 1000 stereo 16-bit frames with 2002
  // bytes left reads 2000 bytes (500 frames).
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(frames) * frameBytes,
                                        (sourceSize_ - sourceRead_) / frameBytes * frameBytes);
  sourcePiece_.resize(static_cast<size_t>(n));
  if (!wave_ || !wave_->readData(sourcePiece_.data(), static_cast<uint32_t>(n))) return false;
  sourceRead_ += n;
  uint32_t code = 0;
  // Each piece restarts the decoder on the new bytes.
  return decoder_->begin(sourcePiece_, code);
}

bool AcmConverter::startDecoder() {
  if (!decoder_) {
    report(kLineStartDecoder1, kMmsysErrError);
    return false;
  }
  // While a stream is open this does nothing, so a second call does not rewind.
  if (streamOpen_) return true;
  uint32_t code = 0;
  if (sourceInFile_) {
    // Read from the start of the data chunk again.
    sourceRead_ = 0;
    sourcePiece_.clear();
    if (!wave_ || !wave_->seekData(0)) {
      report(kLineStartDecoder2, kMmsysErrError);
      return false;
    }
  }
  // A source read from the file begins with an empty piece; decodeNext supplies the bytes.
  if (!decoder_->begin(sourceInFile_ ? std::span<const uint8_t>(sourcePiece_)
                                     : std::span<const uint8_t>(sourceData_),
                       code)) {
    report(kLineStartDecoder2, code);
    return false;
  }
  streamOpen_ = true;
  return true;
}

bool AcmConverter::convertAll(uint32_t& pcmBytes) {
  pcmBytes = 0;
  if (!wave_) {
    report(kLineConvertAll1, kMmsysErrError);
    return false;
  }
  if (!readAllSource()) return false;
  if (!startDecoder()) return false;
  const int channels = target_.channels;
  // Caps the frames so the byte count stays within kMaxPcmBytes; stereo allows 536870911 frames.
  const uint64_t maxFrames = kMaxPcmBytes / (2 * static_cast<uint64_t>(channels));
  uint64_t expected = std::min(decoder_->expectedFrames(), maxFrames);
  // Reserve what the decoder announces, but never far beyond the input.
  uint64_t reserveCap = static_cast<uint64_t>(sourceData_.size()) * 64 + 65536;
  output_.clear();
  // Example: a 1000-byte source reserves at most 129000 frames, however many the decoder
  // announces.
  output_.reserve(static_cast<size_t>(std::min(expected, reserveCap)) * channels);
  uint64_t frames = 0;
  for (;;) {
    // Decodes in blocks of up to 65536 frames, growing output_ before each block, until the
    // decoder gives 0 frames or the cap is reached.
    uint64_t block = 65536;
    if (frames + block > maxFrames) block = maxFrames - frames;
    if (block == 0) break;
    output_.resize(static_cast<size_t>((frames + block) * channels));
    uint32_t code = 0;
    int64_t got =
        decoder_->decode(output_.data() + frames * channels, static_cast<int64_t>(block), code);
    // A decoder error discards everything decoded so far.
    if (got < 0) {
      output_ = {};
      report(kLineConvertAll2, code);
      return false;
    }
    frames += static_cast<uint64_t>(got);
    if (got == 0) break;
  }
  output_.resize(static_cast<size_t>(frames * channels));
  haveOutput_ = true;
  // Fits in 32 bits because frames are capped by maxFrames.
  pcmBytes = static_cast<uint32_t>(frames * channels * 2);
  // The data is in memory now.
  wave_.reset();
  return true;
}

// Copies at most byteCount bytes, fewer if the output is shorter, then frees everything. Each
// conversion's output can be taken once; a second call returns false.
bool AcmConverter::takeOutput(void* destination, uint32_t byteCount) {
  if (!haveOutput_) return false;
  size_t n = std::min<size_t>(byteCount, output_.size() * 2);
  if (destination && n > 0) std::memcpy(destination, output_.data(), n);
  freeAll();
  return true;
}

bool AcmConverter::takeOutput(std::vector<int16_t>& samples) {
  if (!haveOutput_) return false;
  samples = std::move(output_);
  freeAll();
  return true;
}

bool AcmConverter::prepareChunks(uint32_t targetChunkBytes) {
  if (!decoder_ || target_.channels == 0) {
    report(kLinePrepareChunks1, kMmsysErrError);
    return false;
  }
  // Whole frames per piece.
  uint32_t frameBytes = 2u * target_.channels;
  // Example: stereo has 4-byte frames, so 4098 becomes 4096. Less than one frame is an error.
  targetChunkBytes_ = targetChunkBytes / frameBytes * frameBytes;
  if (targetChunkBytes_ == 0) {
    report(kLinePrepareChunks2, kMmsysErrError);
    return false;
  }
  targetChunk_.assign(targetChunkBytes_, 0);
  lastProduced_ = 0;
  return true;
}

// The new decoder's target format goes into a local and is dropped; target_ from readTargetFormat
// stays in use.
bool AcmConverter::beginStream() {
  // A stream begun again starts from the beginning of the source.
  decoder_.reset();
  streamOpen_ = false;
  uint32_t code = 0;
  std::span<const uint8_t> extra(sourceFormat_.data() + kWaveFormatExSize,
                                 sourceFormat_.size() - kWaveFormatExSize);
  WaveFormat target;
  decoder_ = makeAudioDecoder(source_, extra, target, code);
  if (!decoder_) {
    report(kLineBeginStream, code);
    return false;
  }
  return startDecoder();
}

bool AcmConverter::decodeNext(uint8_t* destination, uint64_t offset, uint32_t& produced) {
  produced = 0;
  lastProduced_ = 0;
  if (targetChunk_.empty()) {
    report(kLineDecodeNext1, kMmsysErrError);
    return false;
  }
  // Zeroed first, so any part a short last chunk leaves unfilled is silence.
  std::memset(targetChunk_.data(), 0, targetChunk_.size());
  // Once the source is used up (or the stream has ended), each call gives 0.
  if (!streamOpen_ || !decoder_) return true;
  const int channels = target_.channels;
  // Example: a 4096-byte chunk in stereo asks for 1024 frames.
  int64_t wanted = targetChunkBytes_ / (2 * channels);
  int64_t frames = 0;
  auto* out = reinterpret_cast<int16_t*>(targetChunk_.data());
  if (sourceInFile_ && !readSourcePiece(wanted)) {
    // The file ended before its data chunk did (it has shown its box).
    decoder_.reset();
    streamOpen_ = false;
    return false;
  }
  while (frames < wanted) {
    uint32_t code = 0;
    int64_t got = decoder_->decode(out + frames * channels, wanted - frames, code);
    if (got < 0) {
      // The stream cannot go on; later calls give nothing.
      decoder_.reset();
      streamOpen_ = false;
      report(kLineDecodeNext2, code);
      return false;
    }
    // The decoder has run dry. The stream closes, and later calls return true with produced 0.
    if (got == 0) {
      decoder_.reset();
      streamOpen_ = false;
      break;
    }
    frames += got;
  }
  lastProduced_ = static_cast<uint32_t>(frames * channels * 2);
  produced = lastProduced_;
  // Copies into destination at offset, but never beyond decodedLength_. With 10000 expected bytes,
  // offset 9000 and 4096 produced, only 1000 bytes are copied.
  if (destination && offset < decodedLength_) {
    uint64_t n = std::min<uint64_t>(produced, decodedLength_ - offset);
    std::memcpy(destination + offset, targetChunk_.data(), static_cast<size_t>(n));
  }
  return true;
}

// On a stream already closed this does nothing; it returns true in every case.
bool AcmConverter::endStream() {
  if (streamOpen_) {
    decoder_.reset();
    streamOpen_ = false;
  }
  return true;
}

}  // namespace kobre
