#include "sound/SoundBuffer.h"

#include <cstdio>

#include "common/AsciiCase.h"
#include "sound/SoundDevice.h"
#include "sound/SoundErrors.h"

namespace kobre {

namespace {
constexpr const char* kUnit = "DSB.cpp";
// Line numbers the boxes show, fixed so that box texts stay the same from
// release to release (game makers' tests compare them).
constexpr int kLineLoadWhole1 = 87;
constexpr int kLineLoadWhole2 = 98;
constexpr int kLineLoadWhole3 = 104;
constexpr int kLineLoadWhole4 = 112;
constexpr int kLineLoadStreamed1 = 137;
constexpr int kLineLoadStreamed2 = 145;
constexpr int kLineLoadStreamed3 = 158;
constexpr int kLineLoadStreamed4 = 173;

// Decoded bytes the opened sound would take whole: from its 'fact' chunk, or
// for a compressed source without one from the stream's own length (read by
// a second converter, which costs the compressed bytes once more). False when
// that reading failed; it has shown its box.
bool decodedSizeOf(const SoundFiles& files, std::string_view name, const AcmConverter& opened,
                   uint64_t& bytes) {
  bytes = opened.decodedLength();
  if (bytes != 0) return true;
  const WaveFormat& source = opened.sourceFormat();
  if (source.formatTag == kWaveFormatPcm) {
    // Plain PCM: its data chunk, in 16-bit samples.
    WaveFile wave(files);
    uint8_t format[kWaveFormatExSize];
    uint32_t dataBytes = 0;
    if (!wave.open(name) || !wave.readFormat(format, sizeof format) || !wave.findData(dataBytes))
      return false;
    bytes = source.bitsPerSample == 8 ? uint64_t{dataBytes} * 2 : dataBytes;
    return true;
  }
  AcmConverter probe(files);
  if (!probe.open(name) || !probe.readTargetFormat(nullptr, 0) || !probe.readAllSource() ||
      !probe.prepareChunks(kStreamChunkBytes) || !probe.beginStream())
    return false;
  bytes = probe.streamFrames() * 2 * probe.targetFormat().channels;
  return true;
}
}  // namespace

int32_t volumeToHundredthsDb(int volume) {
  volume = std::clamp(volume, 0, 100);
  int32_t db = volume * 25 - 2500;
  return db > -2500 ? db : -10000;
}

void SoundBuffer::attach(SoundDevice* device) {
  detach();
  device_ = device;
  if (device_) {
    SoundLock lock(device_);
    device_->mixer().addVoice(&voice_);
  }
}

void SoundBuffer::detach() {
  if (!device_) return;
  release();
  {
    SoundLock lock(device_);
    device_->mixer().removeVoice(&voice_);
  }
  device_ = nullptr;
}

bool SoundBuffer::ready() const {
  return device_ && device_->isReady();
}

void SoundBuffer::report(int line, uint32_t code, std::string_view detail) {
  reportDirectSoundError(device_ ? device_->ownerWindow() : nullptr, kUnit, line, code, detail);
}

void SoundBuffer::storeName(std::string_view name) {
  loadedName_.fill(0);
  // Only names shorter than 32 bytes are remembered.
  if (name.size() < loadedName_.size()) std::memcpy(loadedName_.data(), name.data(), name.size());
}

void SoundBuffer::release() {
  {
    SoundLock lock(device_);
    voice_.playing = false;
    voice_.looping = false;
    rewindVoice();
    voice_.pcm.clear();
    // The next load makes a fresh buffer, and a fresh buffer plays centred.
    voice_.pan = 0;
    voice_.updateGains();
  }
  decoder_.reset();
  loaded_ = false;
  decodedSoFar_ = decodedLength_ = 0;
  fadeLevel_ = -1;
  loadedName_.fill(0);
  decodeFailed_ = sourceEnded_ = false;
  oneShotStream_ = windowed_ = droppedAny_ = false;
  passes_ = 0;
}

// Back to the first frame, with the resampler starting afresh. Under the
// device lock.
void SoundBuffer::rewindVoice() {
  voice_.position = 0;
  voice_.restart = true;
  voice_.laps = 0;
}

bool SoundBuffer::loadWhole(std::string_view name) {
  if (!ready()) return false;
  release();
  AcmConverter converter(device_->soundFiles());
  uint8_t format[kWaveFormatExSize];
  if (!converter.open(name) || !converter.readTargetFormat(format, sizeof format)) return false;
  WaveFormat target = WaveFormat::parse(format);
  if (target.formatTag != kWaveFormatPcm) {
    report(kLineLoadWhole1, kMmsysErrError);
    release();
    return false;
  }
  // A long effect or voice would take its whole decoded size at once (a
  // small compressed file may hold hours); it streams as music does.
  uint64_t wholeBytes = 0;
  if (!decodedSizeOf(device_->soundFiles(), name, converter, wholeBytes)) {
    release();
    return false;
  }
  if (wholeBytes > kWholeLoadLimit) {
    if (!openStream(name)) return false;
    oneShotStream_ = windowed_ = true;
    return true;
  }
  uint32_t bytes = 0;
  if (!converter.convertAll(bytes)) {
    release();
    return false;
  }
  // A buffer of no bytes cannot be made.
  if (bytes == 0) {
    report(kLineLoadWhole2, kDsErrInvalidParam);
    release();
    return false;
  }
  std::vector<int16_t> samples;
  if (!converter.takeOutput(samples)) {
    report(kLineLoadWhole3, kMmsysErrError);
    release();
    return false;
  }
  {
    SoundLock lock(device_);
    if (!voice_.pcm.adopt(std::move(samples), target.channels)) {
      voice_.pcm.clear();
      report(kLineLoadWhole4, kDsErrOutOfMemory);
      release();
      return false;
    }
    voice_.sampleRate = static_cast<int>(target.samplesPerSec);
    rewindVoice();
  }
  loaded_ = true;
  storeName(name);
  return true;
}

bool SoundBuffer::loadStreamed(std::string_view name) {
  if (!ready()) return false;
  if (loaded_ && loadedName_[0] != 0 && equalsIgnoreAsciiCase(name, loadedName())) return true;
  release();
  return openStream(name);
}

bool SoundBuffer::openStream(std::string_view name) {
  decoder_ = std::make_unique<AcmConverter>(device_->soundFiles());
  uint8_t format[kWaveFormatExSize];
  if (!decoder_->open(name) || !decoder_->readTargetFormat(format, sizeof format)) {
    release();
    return false;
  }
  WaveFormat target = WaveFormat::parse(format);
  if (target.formatTag != kWaveFormatPcm) {
    report(kLineLoadStreamed1, kMmsysErrError);
    release();
    return false;
  }
  if (!decoder_->readSourceForStream() || !decoder_->prepareChunks(kStreamChunkBytes) ||
      !decoder_->beginStream()) {
    release();
    return false;
  }
  // The length comes from the 'fact' chunk; without one, from the stream
  // itself where its decoder knows it (PCM from its data chunk, Vorbis from
  // the Ogg stream). Only a format that needs 'fact' and lacks it is refused.
  uint64_t length = decoder_->decodedLength();
  if (length == 0) length = decoder_->streamFrames() * 2 * target.channels;
  if (length == 0) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "'fact' チャンクがないため長さが分からない (形式 0x%04X)",
                  decoder_->sourceFormat().formatTag);
    report(kLineLoadStreamed2, kMmsysErrError, detail);
    release();
    return false;
  }
  // A count beyond what the counters hold is refused instead of allocated.
  if (length > PcmStore::kMaxBytes) {
    report(kLineLoadStreamed2, kMmsysErrError);
    release();
    return false;
  }
  {
    // The buffer is silent where nothing has been decoded yet.
    SoundLock lock(device_);
    if (!voice_.pcm.reset(length, target.channels, kStreamChunkBytes)) {
      report(kLineLoadStreamed3, kMmsysErrError);
      release();
      return false;
    }
    voice_.sampleRate = static_cast<int>(target.samplesPerSec);
    rewindVoice();
  }
  decodedLength_ = static_cast<int64_t>(length);
  windowed_ = length > kWholeLoadLimit;
  uint32_t produced = 0;
  if (!decoder_->decodeNext(nullptr, 0, produced)) {
    release();
    return false;
  }
  if (produced == 0) {
    report(kLineLoadStreamed4, kMmsysErrError);
    release();
    return false;
  }
  voice_.pcm.append(decoder_->lastChunk().data(), decoder_->lastChunk().size());
  decodedSoFar_ = produced;
  loaded_ = true;
  storeName(name);
  return true;
}

// Starts a windowed sound's decoding again from the beginning, for a replay
// after parts of it were let go.
bool SoundBuffer::restartStream() {
  if (!decoder_ || !decoder_->beginStream()) {
    release();
    return false;
  }
  {
    SoundLock lock(device_);
    int channels = voice_.pcm.channels();
    if (!voice_.pcm.reset(static_cast<uint64_t>(decodedLength_), channels, kStreamChunkBytes)) {
      report(kLineLoadStreamed3, kMmsysErrError);
      release();
      return false;
    }
    rewindVoice();
  }
  decodedSoFar_ = 0;
  passes_ = 0;
  decodeFailed_ = sourceEnded_ = droppedAny_ = false;
  uint32_t produced = 0;
  if (!decoder_->decodeNext(nullptr, 0, produced) || produced == 0) {
    release();
    return false;
  }
  decodedSoFar_ = static_cast<int64_t>(
      voice_.pcm.append(decoder_->lastChunk().data(), decoder_->lastChunk().size()));
  return true;
}

// Lets go of the pieces of a windowed sound that lie outside the frames from
// the play position to kLookAhead (and a piece) past it; for a looping sound
// that window runs on over the end into the beginning of the next time round.
void SoundBuffer::dropOutsideWindow() {
  SoundLock lock(device_);
  PcmStore& pcm = voice_.pcm;
  const uint64_t total = pcm.totalFrames();
  if (total == 0) return;
  const uint64_t pos = std::min(voice_.position, total);
  const uint64_t end =
      pos + kLookAhead / (2 * static_cast<uint64_t>(pcm.channels())) + pcm.pieceFrames();
  const uint64_t before = pcm.heldBytes();
  if (voice_.looping && end > total) {
    pcm.dropRange(end - total, pos);
  } else {
    pcm.dropRange(0, pos);
    pcm.dropRange(end, total);
  }
  if (pcm.heldBytes() != before) droppedAny_ = true;
}

// Decoded bytes past the play position, counting the times round a looping
// sound has gone in both; negative when decoding has fallen behind.
int64_t SoundBuffer::bytesDecodedAhead() const {
  SoundLock lock(device_);
  const uint64_t frameBytes = 2 * static_cast<uint64_t>(voice_.pcm.channels());
  const uint64_t length = static_cast<uint64_t>(decodedLength_);
  const uint64_t played = voice_.laps * length + std::min(voice_.position * frameBytes, length);
  const uint64_t decoded = passes_ * length + static_cast<uint64_t>(decodedSoFar_);
  return static_cast<int64_t>(decoded) - static_cast<int64_t>(played);
}

bool SoundBuffer::play(bool loop) {
  if (!loaded_) return false;
  if ((droppedAny_ || passes_ != 0) && !isPlaying() && !restartStream()) return false;
  SoundLock lock(device_);
  if (voice_.playing) return true;
  // A one-shot sound that ran to its end starts again from the beginning.
  if (voice_.position >= voice_.pcm.totalFrames()) rewindVoice();
  voice_.looping = loop;
  voice_.playing = true;
  return true;
}

bool SoundBuffer::stop() {
  if (!loaded_) return false;
  SoundLock lock(device_);
  voice_.playing = false;
  rewindVoice();
  return true;
}

bool SoundBuffer::setVolume(int volume, bool remember) {
  if (!loaded_) return false;
  volume = std::clamp(volume, 0, 100);
  if (remember) volume_ = volume;
  SoundLock lock(device_);
  voice_.volume = volumeToHundredthsDb(volume);
  voice_.updateGains();
  return true;
}

bool SoundBuffer::setPan(int pan) {
  if (pan < -100 || pan > 100) return false;
  if (!loaded_) return false;
  SoundLock lock(device_);
  voice_.pan = pan * 100;
  voice_.updateGains();
  return true;
}

bool SoundBuffer::isPlaying() const {
  if (!loaded_) return false;
  SoundLock lock(device_);
  return voice_.playing;
}

uint64_t SoundBuffer::playPosition() const {
  SoundLock lock(device_);
  return voice_.position;
}

void SoundBuffer::startFade(int startLevel, int step) {
  // Levels from the settings file may be anything; far outside 0..100 they
  // fade as the nearest bound would, and the sums stay inside int.
  constexpr int kLevelLimit = 1 << 20;
  fadeLevel_ = std::clamp(startLevel, -kLevelLimit, kLevelLimit);
  fadeStep_ = std::clamp(step, -kLevelLimit, kLevelLimit);
}

bool SoundBuffer::update(bool decodeMore) {
  if (!loaded_) return false;
  if (fadeLevel_ != -1) {
    fadeLevel_ += fadeStep_;
    if (fadeLevel_ > volume_) fadeLevel_ = volume_;
    if (fadeLevel_ < 0) fadeLevel_ = 0;
    setVolume(fadeLevel_, false);
    if (fadeLevel_ >= volume_) {
      fadeLevel_ = -1;
    } else if (fadeLevel_ == 0) {
      release();
      return true;
    }
  }
  if (windowed_) return decodeWindowStep(decodeMore);
  if (!decodeMore) return true;
  if (decodedSoFar_ >= decodedLength_ || decodeFailed_ || sourceEnded_) {
    if (decoder_) decoder_->endStream();
    return true;
  }
  decodeOnePiece();
  return true;
}

// The decoding step of a windowed sound: let go of what lies outside the
// window, then decode one piece when decoding is less than kLookAhead ahead.
bool SoundBuffer::decodeWindowStep(bool decodeMore) {
  dropOutsideWindow();
  // Effects and voices decode at every poll; music when the poll asks.
  if (!oneShotStream_ && !decodeMore) return true;
  if (decodeFailed_ || bytesDecodedAhead() >= static_cast<int64_t>(kLookAhead)) return true;
  if (decodedSoFar_ >= decodedLength_ || sourceEnded_) {
    bool looping = false;
    {
      SoundLock lock(device_);
      looping = voice_.looping && voice_.playing;
    }
    if (!looping) {
      if (decoder_) decoder_->endStream();
      return true;
    }
    // A looping sound decodes its beginning again for the next time round
    // (the same samples as before, so the loop point stays seamless).
    if (!decoder_ || !decoder_->beginStream()) {
      decodeFailed_ = true;
      return true;
    }
    voice_.pcm.rewind();
    decodedSoFar_ = 0;
    sourceEnded_ = false;
    ++passes_;
  }
  decodeOnePiece();
  return true;
}

void SoundBuffer::decodeOnePiece() {
  uint32_t produced = 0;
  if (!decoder_ || !decoder_->decodeNext(nullptr, static_cast<uint64_t>(decodedSoFar_), produced)) {
    // The converter has shown its box; keep what was decoded and stop
    // decoding, so the failure is not reported again at every poll.
    decodeFailed_ = true;
    return;
  }
  uint64_t taken = voice_.pcm.append(decoder_->lastChunk().data(), decoder_->lastChunk().size());
  decodedSoFar_ += static_cast<int64_t>(taken);
  // A source used up before its announced length keeps the rest silent.
  if (produced == 0) sourceEnded_ = true;
}

}  // namespace kobre
