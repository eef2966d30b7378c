/*
 * Builds RIFF WAVE files and Ogg Vorbis streams as byte vectors. writeRiffWave frames any list of
 * chunks, and waveFormatBlock builds a "fmt " body for it. The PCM writers and the Vorbis writers
 * both finish through these two. vorbisPackets drives libvorbisenc and hands each packet to a
 * callback. encodeOggVorbis pages those packets with libogg, and writeVorbisWave wraps the stream
 * with "fmt " and "fact" chunks. writeLongSilentVorbisWave instead builds the Ogg stream by hand,
 * repeating one packet from a short silent encode, and makeSineWave supplies interleaved test
 * samples.
 */
#include "tools/writers/WavWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "common/ByteWriter.h"
#include "sound/WaveRecording.h"

namespace kobre::writers {

namespace {

// Reads exactly four characters from id, so the caller must supply at least four.
void putId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

// Each chunk id is padded with spaces or cut to 4 characters. An odd body gets an uncounted pad
// byte, but it still adds to the default RIFF size. For example, one 3-byte chunk gives a RIFF
// size of 4 + 8 + 3 + 1 = 16.
std::vector<uint8_t> writeRiffWave(const std::vector<WaveChunk>& chunks,
                                   std::optional<uint32_t> riffSize, const char* riffId,
                                   const char* formType) {
  std::vector<uint8_t> body;
  ByteWriter bodyW(body);
  putId(body, formType);
  for (const WaveChunk& c : chunks) {
    std::string id = c.id;
    id.resize(4, ' ');
    putId(body, id.c_str());
    bodyW.le32(c.declaredSize.value_or(static_cast<uint32_t>(c.body.size())));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out;
  ByteWriter w(out);
  putId(out, riffId);
  w.le32(riffSize.value_or(static_cast<uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// All fields are little-endian. The cbSize field holds the count of extra bytes, so the block is
// 18 bytes plus the extra.
std::vector<uint8_t> waveFormatBlock(uint16_t tag, uint16_t channels, uint32_t rate,
                                     uint32_t avgBytesPerSec, uint16_t blockAlign,
                                     uint16_t bitsPerSample, std::span<const uint8_t> extra) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.le16(tag);
  w.le16(channels);
  w.le32(rate);
  w.le32(avgBytesPerSec);
  w.le16(blockAlign);
  w.le16(bitsPerSample);
  w.le16(static_cast<uint16_t>(extra.size()));
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::vector<uint8_t> writePcmWave(std::span<const int16_t> samples, int rate, int channels) {
  return makePcmWaveBytes(samples, rate, channels);
}

// Cutting to 16 bytes drops cbSize, leaving the plain PCM form. With one byte per sample, bytes
// per second are rate × channels and the block align equals channels.
std::vector<uint8_t> writePcm8Wave(std::span<const uint8_t> samples, int rate, int channels) {
  std::vector<uint8_t> fmt =
      waveFormatBlock(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                      static_cast<uint32_t>(rate * channels), static_cast<uint16_t>(channels), 8);
  fmt.resize(16);
  return writeRiffWave({{"fmt ", fmt, {}}, {"data", {samples.begin(), samples.end()}, {}}});
}

namespace {

// Encodes `frames` frames, taken from `samples` or silence when it is empty,
// and hands every packet to `take`: the three headers first, the last with
// the end-of-stream mark. False when the encoder refuses the format.
bool vorbisPackets(std::span<const int16_t> samples, size_t frames, int rate, int channels,
                   float quality, const std::function<void(ogg_packet&)>& take) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // On failure only vi has been set up, so it alone is cleared.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet h[3];
  // The comment header is built from the empty vc.
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  for (ogg_packet& p : h) take(p);
  // Feeds up to 1024 frames per pass. Once all are fed, n is 0 and writing 0 frames marks the end
  // of input, so the encoder flushes its remaining blocks before the loop exits. With no frames at
  // all the first pass already ends the stream.
  for (size_t at = 0;;) {
    const size_t n = std::min<size_t>(1024, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int c = 0; c < channels; ++c) {
        if (samples.empty()) {
          std::fill(buffer[c], buffer[c] + n, 0.0f);
          continue;
        }
        for (size_t i = 0; i < n; ++i)
          buffer[c][i] = samples[(at + i) * static_cast<size_t>(channels) + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    // After each write, every block that is ready is analysed and all its packets are drained.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) take(packet);
    }
    if (n == 0) break;
  }
  // Teardown runs in the reverse order of setup.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeOggVorbis(std::span<const int16_t> samples, int rate, int channels,
                                     float quality) {
  std::vector<uint8_t> out;
  ogg_stream_state os;
  ogg_stream_init(&os, 0x4B4F4252);  // fixed serial: output is reproducible
  ogg_page page;
  auto putPage = [&] {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  int packets = 0;
  // A trailing partial frame is dropped.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  const bool encoded =
      vorbisPackets(samples, frames, rate, channels, quality, [&](ogg_packet& packet) {
        ogg_stream_packetin(&os, &packet);
        // The headers on pages of their own, then pages as they fill.
        if (++packets == 3) {
          while (ogg_stream_flush(&os, &page) != 0) putPage();
        } else if (packets > 3) {
          while (ogg_stream_pageout(&os, &page) != 0) putPage();
        }
      });
  ogg_stream_clear(&os);
  // A refused format yields an empty vector. The stream is cleared in both cases.
  if (!encoded) out.clear();
  return out;
}

// The average byte rate is the Ogg size × rate / frames. For example, 50000 bytes over 44100
// frames at 44100 Hz gives 50000. With no frames it is 0, and the fact count defaults to the frame
// count.
std::vector<uint8_t> writeVorbisWave(std::span<const int16_t> samples, int rate, int channels,
                                     float quality, uint16_t formatTag,
                                     std::optional<uint32_t> factCount) {
  std::vector<uint8_t> ogg = encodeOggVorbis(samples, rate, channels, quality);
  auto frames = static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels));
  // The average rate the stream really has, as an encoder would state it.
  uint32_t avg =
      frames ? static_cast<uint32_t>(static_cast<uint64_t>(ogg.size()) * rate / frames) : 0;
  std::vector<uint8_t> fmt = waveFormatBlock(formatTag, static_cast<uint16_t>(channels),
                                             static_cast<uint32_t>(rate), avg, 1, 16);
  std::vector<uint8_t> fact;
  uint32_t count = factCount.value_or(frames);
  for (int i = 0; i < 4; ++i) fact.push_back(static_cast<uint8_t>(count >> (8 * i)));
  return writeRiffWave({{"fmt ", fmt, {}}, {"fact", fact, {}}, {"data", ogg, {}}});
}

namespace {

struct VorbisPackets {
  std::vector<std::vector<uint8_t>> headers;  // identification, comments, codebooks
  std::vector<std::vector<uint8_t>> audio;
  // Parallel to audio: granules[i] is the granule position of audio[i].
  std::vector<int64_t> granules;  // of each audio packet
};

// The packets of a short silent stream, before paging.
bool silentPackets(int rate, int channels, int frames, VorbisPackets& out) {
  int packets = 0;
  // The first three packets from the callback are headers, and the rest are audio packets kept
  // with their granule positions.
  return vorbisPackets({}, static_cast<size_t>(frames), rate, channels, 0.1f, [&](ogg_packet& p) {
    if (++packets <= 3) {
      out.headers.emplace_back(p.packet, p.packet + p.bytes);
      return;
    }
    out.audio.emplace_back(p.packet, p.packet + p.bytes);
    out.granules.push_back(p.granulepos);
  });
}

}  // namespace

// Encodes ten seconds of silence at quality 0.1 and needs at least 20 audio packets so that its
// middle is steady. It returns empty if encoding fails, the step is not positive, or the packet
// before the middle differs from it.
std::vector<uint8_t> writeLongSilentVorbisWave(uint32_t frames, int rate, int channels) {
  VorbisPackets short_;
  if (!silentPackets(rate, channels, 10 * rate, short_) || short_.audio.size() < 20) return {};
  // The middle of the short stream: the same packet again and again, each
  // adding the same number of frames.
  const size_t mid = short_.audio.size() / 2;
  const std::vector<uint8_t>& steady = short_.audio[mid];
  const int64_t step = short_.granules[mid] - short_.granules[mid - 1];
  if (step <= 0 || short_.audio[mid - 1] != steady) return {};

  std::vector<uint8_t> ogg;
  ogg_stream_state os;
  ogg_stream_init(&os, 0x4B4F4252);
  ogg_page page;
  auto putPages = [&](bool flush) {
    while (flush ? ogg_stream_flush(&os, &page) != 0 : ogg_stream_pageout(&os, &page) != 0) {
      ogg.insert(ogg.end(), page.header, page.header + page.header_len);
      ogg.insert(ogg.end(), page.body, page.body + page.body_len);
    }
  };
  int64_t packetNo = 0;
  // Packets are assembled here, so stream position, begin and end marks and numbering are all set
  // by hand.
  auto put = [&](const std::vector<uint8_t>& bytes, int64_t granule, bool last) {
    ogg_packet p{};
    p.packet = const_cast<unsigned char*>(bytes.data());
    p.bytes = static_cast<long>(bytes.size());
    p.b_o_s = packetNo == 0;
    p.e_o_s = last;
    p.granulepos = granule;
    p.packetno = packetNo++;
    ogg_stream_packetin(&os, &p);
  };
  // Headers carry granule 0 and are flushed onto pages of their own.
  for (const auto& h : short_.headers) put(h, 0, false);
  putPages(true);
  int64_t granule = 0;
  // The first half of the real packets is copied with its own granules, then the steady packet
  // follows, each copy adding step.
  for (size_t i = 0; i < mid; ++i) {
    granule = short_.granules[i];
    put(short_.audio[i], granule, false);
    putPages(false);
  }
  // The final granule position cuts the last packet to the length asked.
  while (granule < int64_t{frames}) {
    granule += step;
    // For example, with granule 9000, step 1024 and 10000 frames, the next granule 10024 reaches
    // the end, so 10000 is written with the end mark.
    const bool last = granule >= int64_t{frames};
    put(steady, last ? int64_t{frames} : granule, last);
    putPages(false);
  }
  // The final flush emits the last partly filled page.
  putPages(true);
  ogg_stream_clear(&os);

  // The same average byte rate as writeVorbisWave, with the divisor held at 1 or more so 0 frames
  // cannot divide by zero.
  std::vector<uint8_t> fmt = waveFormatBlock(
      0x674F, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
      static_cast<uint32_t>(static_cast<uint64_t>(ogg.size()) * rate / std::max(frames, 1u)), 1,
      16);
  std::vector<uint8_t> fact;
  for (int i = 0; i < 4; ++i) fact.push_back(static_cast<uint8_t>(frames >> (8 * i)));
  return writeRiffWave({{"fmt ", fmt, {}}, {"fact", fact, {}}, {"data", ogg, {}}});
}

// Channel c plays hz × (1 + 0.5c), so 440 Hz gives 440, 660 and 880 Hz. Every channel starts at
// phase 0, and samples are rounded to the nearest integer.
std::vector<int16_t> makeSineWave(int frames, int rate, int channels, double hz, double amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      double f = hz * (1.0 + 0.5 * c);  // each channel its own pitch
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * f * i / rate)));
    }
  }
  return out;
}

}  // namespace kobre::writers
