/*
 * Tests AcmConverter as it turns WAVE bytes (16-bit and 8-bit PCM, Vorbis under several format
 * tags, and libavcodec-encoded formats) into 16-bit PCM. A whole conversion runs openMemory or
 * open, then readTargetFormat, convertAll and takeOutput. Streaming instead reads the source,
 * prepares chunks, and calls beginStream, repeated decodeNext and endStream. Refusals are seen as
 * boxes on the headless host, which the tests count. Sine tones from the writers serve as the
 * reference, compared exactly or by SNR.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/PosixFileSystem.h"
#include "sound/AcmConverter.h"
#include "storage/ArchiveFile.h"
#include "tests/sound/SoundTestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/WavWriter.h"

namespace kobre {
namespace {

using testing::snrDb;

// The results of one whole conversion, plus the boxes raised, which are counted even when the
// conversion failed.
struct Decoded {
  bool ok = false;
  WaveFormat target;
  uint64_t decodedLength = 0;
  std::vector<int16_t> samples;
  size_t boxes = 0;
};

// Runs the whole-conversion order: open from memory, read the 18-byte target format, convert
// everything, then take the PCM out. The && chain stops at the first step that fails.
Decoded decodeWhole(std::span<const uint8_t> bytes) {
  platform::headless::HeadlessHost host;
  Decoded d;
  AcmConverter c(SoundFiles{&host, nullptr, nullptr});
  uint8_t fmt[18];
  uint32_t pcm = 0;
  d.ok = c.openMemory(bytes) && c.readTargetFormat(fmt, 18) && c.convertAll(pcm);
  if (d.ok) {
    d.target = WaveFormat::parse(fmt);
    d.decodedLength = c.decodedLength();
    std::vector<uint8_t> out(pcm);
    EXPECT_TRUE(c.takeOutput(out.data(), pcm));
    d.samples.resize(pcm / 2);
    // Skipped at zero bytes, where there is nothing to copy.
    if (pcm > 0) std::memcpy(d.samples.data(), out.data(), pcm);
  }
  // Counted after a failure too, so tests can check that a refusal raised its box.
  d.boxes = host.boxes().size();
  return d;
}

TEST(AcmConverter, PlainPcmConvertsToItselfAndHasNoDecodedLength) {
  auto tone = writers::makeSineWave(1000, 22050, 1, 440);
  auto d = decodeWhole(writers::writePcmWave(tone, 22050, 1));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.target.formatTag, 1);
  EXPECT_EQ(d.target.channels, 1);
  EXPECT_EQ(d.target.samplesPerSec, 22050u);
  EXPECT_EQ(d.target.bitsPerSample, 16);
  EXPECT_EQ(d.target.blockAlign, 2);
  EXPECT_EQ(d.target.extraSize, 0);
  // Plain PCM reports a decoded length of 0, yet still converts to identical samples.
  EXPECT_EQ(d.decodedLength, 0u);
  EXPECT_EQ(d.samples, tone);
}

TEST(AcmConverter, EightBitPcmBecomesSixteenBit) {
  std::vector<uint8_t> eight = {0, 128, 255, 64};
  auto d = decodeWhole(writers::writePcm8Wave(eight, 8000, 2));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.target.channels, 2);
  EXPECT_EQ(d.target.bitsPerSample, 16);
  // Unsigned 8-bit samples become (v - 128) * 256: 0 gives -32768, 128 gives 0, 255 gives 32512
  // and 64 gives -16384.
  EXPECT_EQ(d.samples, (std::vector<int16_t>{-32768, 0, 32512, -16384}));
}

TEST(AcmConverter, TakeOutputWithoutConversionFailsQuietly) {
  platform::headless::HeadlessHost host;
  AcmConverter c(SoundFiles{&host, nullptr, nullptr});
  uint8_t buffer[4];
  // Called before anything has been opened.
  EXPECT_FALSE(c.takeOutput(buffer, 4));
  auto bytes = writers::writePcmWave(std::vector<int16_t>{1, 2}, 8000, 1);
  ASSERT_TRUE(c.openMemory(bytes));
  ASSERT_TRUE(c.readTargetFormat(nullptr, 0));
  // The format was read but convertAll never ran, so there is still no output. Neither failure
  // raises a box.
  EXPECT_FALSE(c.takeOutput(buffer, 4));
  EXPECT_TRUE(host.boxes().empty());
}

TEST(AcmConverter, UnknownFormatsAndBadChannelCountsAreNotPossible) {
  struct Case {
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t bits;
  } cases[] = {
      {0x1234, 1, 8000, 16}, {1, 6, 8000, 16}, {1, 0, 8000, 16}, {1, 1, 0, 16}, {1, 1, 8000, 24}};
  // The cases are an unknown tag, 6 channels, 0 channels, a rate of 0 and 24 bits. Each is refused
  // at readTargetFormat with exactly one ACMERR_NOTPOSSIBLE box.
  for (const Case& k : cases) {
    auto fmt = writers::waveFormatBlock(k.tag, k.channels, k.rate, 1, 1, k.bits);
    // A minimal file: just the fmt chunk and two bytes of data.
    auto bytes = writers::writeRiffWave({{"fmt ", fmt, {}}, {"data", {0, 0}, {}}});
    platform::headless::HeadlessHost host;
    AcmConverter c(SoundFiles{&host, nullptr, nullptr});
    ASSERT_TRUE(c.openMemory(bytes));
    EXPECT_FALSE(c.readTargetFormat(nullptr, 0)) << k.tag;
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_NE(host.boxes()[0].spec.text.find("ACMERR_NOTPOSSIBLE"), std::string::npos);
  }
}

TEST(AcmConverter, VorbisWholeMatchesTheEncoderInput) {
  for (int channels : {1, 2}) {
    auto tone = writers::makeSineWave(22050, 44100, channels, 330);
    auto wave = writers::writeVorbisWave(tone, 44100, channels, 0.5f);
    auto d = decodeWhole(wave);
    ASSERT_TRUE(d.ok) << channels;
    EXPECT_EQ(d.target.channels, channels);
    EXPECT_EQ(d.target.samplesPerSec, 44100u);
    // Decoded length in bytes is 22050 frames times 2 bytes times channels, for example 88200 for
    // stereo.
    EXPECT_EQ(d.decodedLength, 22050u * 2 * channels);
    EXPECT_EQ(d.samples.size(), tone.size());
    // The lossy decode need only come within 20 dB SNR of the input.
    EXPECT_GT(snrDb(tone, d.samples, channels), 20.0) << channels;
  }
}

TEST(AcmConverter, VorbisTagsAllDecodeWhenTheDataIsAnOggStream) {
  auto tone = writers::makeSineWave(4000, 22050, 1, 500);
  // Each of these tags is accepted without a box when the data is an Ogg stream.
  for (uint16_t tag : {0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771}) {
    auto d = decodeWhole(writers::writeVorbisWave(tone, 22050, 1, 0.3f, tag));
    EXPECT_TRUE(d.ok) << tag;
    EXPECT_EQ(d.boxes, 0u);
  }
}

TEST(AcmConverter, BrokenOggIsRefusedWithABox) {
  auto tone = writers::makeSineWave(8000, 22050, 1, 500);
  auto good = writers::writeVorbisWave(tone, 22050, 1);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      // Not an Ogg stream at all (the data of some other Vorbis mode).
      {"no OggS",
       [](std::vector<uint8_t>& b) { b[b.size() - 1000] ^= 0xFF, std::memcpy(&b[56], "Xggs", 4); }},
      {"headers cut", [](std::vector<uint8_t>& b) { b.resize(120); }},
      {"channels differ", [](std::vector<uint8_t>& b) { b[22] = 2; }},
      {"rate differs", [](std::vector<uint8_t>& b) { b[24] = 0x44; }},
  };
  // Each damage must fail the decode with exactly one box. With the fmt chunk first, setting byte
  // 24 to 0x44 turns 22050 (0x5622) into 22084 (0x5644).
  for (const Case& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    auto d = decodeWhole(bytes);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.boxes, 1u) << c.name;
  }
}

TEST(AcmConverter, DamagedOggBodyNeverCrashes) {
  auto tone = writers::makeSineWave(8000, 22050, 1, 500);
  auto good = writers::writeVorbisWave(tone, 22050, 1);
  // Garbage over the audio pages: decoding skips or stops, it does not crash
  // and never gives more than the stream's length.
  for (size_t at = good.size() / 2; at + 64 < good.size(); at += 97) {
    auto bytes = good;
    for (size_t i = 0; i < 64; ++i) bytes[at + i] = static_cast<uint8_t>(i * 37);
    auto d = decodeWhole(bytes);
    if (d.ok) {
      EXPECT_LE(d.samples.size(), tone.size() + 8192);
    }
  }
}

TEST(AcmConverter, StreamedPiecesAreTwoSecondsAndTheLastIsCut) {
  // 5 seconds of stereo, but 'fact' says 4.5: the pieces stop at the length.
  auto tone = writers::makeSineWave(44100 * 5, 44100, 2, 220);
  // The 'fact' count is 4.5 s at 44100 Hz, 198450 frames, so the length checked below is 198450
  // times 4 bytes, or 793800.
  auto wave = writers::writeVorbisWave(tone, 44100, 2, 0.2f, 0x674F, 44100 * 9 / 2);
  platform::headless::HeadlessHost host;
  AcmConverter c(SoundFiles{&host, nullptr, nullptr});
  ASSERT_TRUE(c.openMemory(wave));
  ASSERT_TRUE(c.readTargetFormat(nullptr, 0));
  uint64_t length = c.decodedLength();
  ASSERT_EQ(length, 44100u * 9 / 2 * 4);
  ASSERT_TRUE(c.readAllSource());
  ASSERT_TRUE(c.prepareChunks(kStreamChunkBytes));
  ASSERT_TRUE(c.beginStream());
  // The 16 bytes past the length, prefilled with 0xAB, catch any write beyond it.
  std::vector<uint8_t> buffer(length + 16, 0xAB);
  uint64_t offset = 0;
  std::vector<uint32_t> pieces;
  // At most ten calls; the loop stops at the first empty piece. offset places each piece right
  // after the last.
  for (int i = 0; i < 10; ++i) {
    uint32_t produced = 0;
    ASSERT_TRUE(c.decodeNext(buffer.data(), offset, produced));
    pieces.push_back(produced);
    offset += produced;
    if (produced == 0) break;
  }
  // 352800 + 352800 + 352800 (cut to 176400 in the buffer) ... then 0.
  ASSERT_GE(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], kStreamChunkBytes);
  EXPECT_EQ(pieces[1], kStreamChunkBytes);
  EXPECT_EQ(pieces.back(), 0u);
  // Nothing written past the length.
  for (size_t i = length; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;
  // After the end every call gives 0 and succeeds.
  uint32_t produced = 1;
  // After the end, a null buffer is accepted and still gives 0.
  EXPECT_TRUE(c.decodeNext(nullptr, 0, produced));
  EXPECT_EQ(produced, 0u);
  // Ending the stream a second time also succeeds.
  EXPECT_TRUE(c.endStream());
  EXPECT_TRUE(c.endStream());
  EXPECT_TRUE(host.boxes().empty());
  // The pieces put together are the whole decode.
  std::vector<int16_t> streamed(length / 2);
  std::memcpy(streamed.data(), buffer.data(), length);
  // The tone is cut to the streamed length before the two are compared.
  EXPECT_GT(snrDb(std::span(tone).first(streamed.size()), streamed, 2), 15.0);
}

TEST(AcmConverter, FactOfFourBillionDoesNotOverflow) {
  auto tone = writers::makeSineWave(1000, 22050, 2, 500);
  // A 'fact' of 4,000,000,000 frames times 4 bytes is 16,000,000,000 bytes, beyond 32 bits, so
  // decodedLength must hold it in 64 bits.
  auto wave = writers::writeVorbisWave(tone, 22050, 2, 0.3f, 0x674F, 4000000000u);
  platform::headless::HeadlessHost host;
  AcmConverter c(SoundFiles{&host, nullptr, nullptr});
  ASSERT_TRUE(c.openMemory(wave));
  ASSERT_TRUE(c.readTargetFormat(nullptr, 0));
  EXPECT_EQ(c.decodedLength(), 4000000000ull * 4);
  // A whole conversion gives what the stream holds.
  uint32_t pcm = 0;
  ASSERT_TRUE(c.convertAll(pcm));
  // Returns the 4000 bytes that the 1000 stereo frames decode to, not the claimed length.
  EXPECT_EQ(pcm, tone.size() * 2);
}

// One libavcodec setting: minSnr is the SNR in dB the decode must exceed, and maxLag is the lag
// passed to snrDb.
struct CodecCase {
  const char* encoder;
  int rate, channels;
  double minSnr;
  int maxLag;
};

TEST(AcmConverter, LibavcodecFormatsDecodeToTheEncoderInput) {
  CodecCase cases[] = {
      {"pcm_alaw", 8000, 1, 30, 0},       {"pcm_mulaw", 8000, 2, 30, 0},
      {"adpcm_ima_wav", 22050, 1, 20, 0}, {"adpcm_ima_wav", 22050, 2, 20, 0},
      {"adpcm_ms", 22050, 1, 20, 0},      {"adpcm_ms", 22050, 2, 20, 0},
      {"libmp3lame", 44100, 2, 10, 2400}, {"libgsm_ms", 8000, 1, 5, 200},
  };
  for (const CodecCase& k : cases) {
    // A quarter second of tone at rate / 40, for example 200 Hz at 8000 Hz.
    int frames = k.rate / 4;
    auto tone = writers::makeSineWave(frames, k.rate, k.channels, k.rate / 40.0);
    auto enc = testing::encodeWithAvcodec(k.encoder, tone, k.rate, k.channels);
    // A missing encoder fails the test, but the other cases still run.
    if (!enc.ok) {
      ADD_FAILURE() << "no encoder " << k.encoder;
      continue;
    }
    auto d = decodeWhole(testing::waveOf(enc, k.rate, k.channels, static_cast<uint32_t>(frames)));
    ASSERT_TRUE(d.ok) << k.encoder;
    EXPECT_EQ(d.target.formatTag, 1) << k.encoder;
    EXPECT_EQ(d.target.channels, k.channels) << k.encoder;
    EXPECT_EQ(d.target.samplesPerSec, static_cast<uint32_t>(k.rate)) << k.encoder;
    // The decode may fall short of the input by up to 2048 frames.
    EXPECT_GE(d.samples.size() + 2048u * k.channels, tone.size()) << k.encoder;
    EXPECT_GT(snrDb(tone, d.samples, k.channels, k.maxLag), k.minSnr) << k.encoder;
  }
}

TEST(AcmConverter, LibavcodecFormatsSurviveGarbage) {
  for (const char* name : {"adpcm_ima_wav", "adpcm_ms", "libmp3lame"}) {
    auto tone = writers::makeSineWave(8000, 22050, 1, 500);
    auto enc = testing::encodeWithAvcodec(name, tone, 22050, 1);
    ASSERT_TRUE(enc.ok) << name;
    // Every third byte is overwritten. The decode's result is ignored; only finishing without a
    // crash counts.
    for (size_t i = 0; i < enc.data.size(); i += 3) enc.data[i] = static_cast<uint8_t>(i * 131);
    decodeWhole(testing::waveOf(enc, 22050, 1, 8000));
    // A block format whose blocks are of size 0 is refused.
    enc.blockAlign = 0;
    auto d = decodeWhole(testing::waveOf(enc, 22050, 1, 8000));
    // The libmp3lame result with a blockAlign of 0 is left unchecked.
    if (std::string(name) != "libmp3lame") {
      EXPECT_FALSE(d.ok) << name;
    }
  }
}

TEST(AcmConverter, LongSilentVorbisFromTheWriterIsSilentToItsLength) {
  // Ten minutes in a few kilobytes: the stream's own length, its 'fact'
  // count and what it decodes to all agree.
  const uint32_t frames = 44100 * 600 + 77;
  auto wave = writers::writeLongSilentVorbisWave(frames, 44100, 2);
  ASSERT_FALSE(wave.empty());
  // The file must be under 400 KiB, that is, 409600 bytes.
  EXPECT_LT(wave.size(), size_t{400} << 10);
  auto d = decodeWhole(wave);
  ASSERT_TRUE(d.ok);
  // 26460077 frames times 4 bytes gives 105840308.
  EXPECT_EQ(d.decodedLength, uint64_t{frames} * 4);
  ASSERT_EQ(d.samples.size(), size_t{frames} * 2);
  EXPECT_TRUE(std::all_of(d.samples.begin(), d.samples.end(), [](int16_t v) { return v == 0; }));
}

// Begins the stream and joins every piece it decodes.
void streamAll(AcmConverter& conv, std::vector<int16_t>& got) {
  got.clear();
  ASSERT_TRUE(conv.beginStream());
  // produced starts at 1 so the loop is entered. The empty piece that ends it is still appended,
  // which adds nothing.
  for (uint32_t produced = 1; produced != 0;) {
    ASSERT_TRUE(conv.decodeNext(nullptr, 0, produced));
    // With a null buffer, each piece is read back through lastChunk.
    const auto piece = conv.lastChunk();
    const size_t at = got.size();
    got.resize(at + piece.size() / 2);
    std::memcpy(got.data() + at, piece.data(), piece.size());
  }
}

TEST(AcmConverter, PlainPcmStreamsFromItsFileAPieceAtATimeAndAgainFromTheStart) {
  // Plain PCM is as large as it decodes to: a stream leaves it in the file
  // and reads one piece per step, and a stream begun again starts over.
  const int frames = 3 * 44100 + 321;
  struct Case {
    int bits, channels;
  } cases[] = {{16, 2}, {16, 1}, {8, 2}, {8, 1}};
  for (const Case& c : cases) {
    auto tone = writers::makeSineWave(frames, 44100, c.channels, 300);
    std::vector<uint8_t> wave;
    if (c.bits == 16) {
      wave = writers::writePcmWave(tone, 44100, c.channels);
    } else {
      std::vector<uint8_t> eight(tone.size());
      for (size_t i = 0; i < tone.size(); ++i)
        eight[i] = static_cast<uint8_t>((tone[i] >> 8) + 128);
      wave = writers::writePcm8Wave(eight, 44100, c.channels);
    }
    // The whole decode is the reference that both streamed passes must equal.
    const Decoded whole = decodeWhole(wave);
    ASSERT_TRUE(whole.ok);
    platform::headless::HeadlessHost host;
    AcmConverter conv(SoundFiles{&host, nullptr, nullptr});
    ASSERT_TRUE(conv.openMemory(wave));
    ASSERT_TRUE(conv.readTargetFormat(nullptr, 0));
    ASSERT_TRUE(conv.readSourceForStream());
    // Plain PCM stays in its source: nothing is held after readSourceForStream.
    EXPECT_EQ(conv.heldSourceBytes(), 0u) << c.bits << "/" << c.channels;
    EXPECT_EQ(conv.streamFrames(), uint64_t(frames));
    ASSERT_TRUE(conv.prepareChunks(kStreamChunkBytes));
    // The second pass shows that beginStream starts again from the first frame.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int16_t> got;
      ASSERT_NO_FATAL_FAILURE(streamAll(conv, got));
      EXPECT_EQ(got, whole.samples) << c.bits << "/" << c.channels << " pass " << pass;
    }
    EXPECT_TRUE(host.boxes().empty());
  }
}

TEST(AcmConverter, ArchiveEntriesAreReadFromTheArchiveNotHeldWhole) {
  // A sound in the archive is read through a handle of its own: a streamed
  // PCM entry holds none of itself, a Vorbis entry only its data chunk.
  auto tone = writers::makeSineWave(3 * 44100, 44100, 2, 300);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"pcm.wav", writers::writePcmWave(tone, 44100, 2)},
      {"ogg.wav", writers::writeVorbisWave(tone, 44100, 2, 0.2f)},
  };
  testing::TempFolder dir;
  writers::ArchiveWriter archive;
  for (const Case& c : cases) archive.add(c.name, c.bytes);
  ASSERT_TRUE(archive.writeFile(dir.str() + "/arc.wav", false));
  platform::PosixFileSystem files(dir.str());
  ArchiveFile arc(&files);
  ASSERT_TRUE(arc.open("arc.wav", false));
  for (const Case& c : cases) {
    const Decoded whole = decodeWhole(c.bytes);
    ASSERT_TRUE(whole.ok);
    platform::headless::HeadlessHost host;
    // This converter reads through the file system and the archive, not from memory.
    AcmConverter conv(SoundFiles{&host, &files, &arc});
    // Opened by the entry's name with the "wav\\" prefix.
    ASSERT_TRUE(conv.open(std::string("wav\\") + c.name)) << c.name;
    ASSERT_TRUE(conv.readTargetFormat(nullptr, 0));
    ASSERT_TRUE(conv.readSourceForStream());
    if (std::string(c.name) == "pcm.wav") {
      EXPECT_EQ(conv.heldSourceBytes(), 0u);
    } else {
      // A Vorbis entry holds less than the whole file.
      EXPECT_LT(conv.heldSourceBytes(), c.bytes.size());
    }
    ASSERT_TRUE(conv.prepareChunks(kStreamChunkBytes));
    std::vector<int16_t> got;
    ASSERT_NO_FATAL_FAILURE(streamAll(conv, got));
    EXPECT_EQ(got, whole.samples) << c.name;
    EXPECT_TRUE(host.boxes().empty());
  }
}

}  // namespace
}  // namespace kobre
