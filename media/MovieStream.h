// What the command-string service needs of a movie: its video frames one by
// one with their times, scaled into XRGB pixels, and its sound as 16-bit
// stereo PCM. MovieDecoder (libavformat/libavcodec) implements it; the kobre
// program reaches it through the movie module, loaded when the first movie
// is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kobre {

class MovieStream {
 public:
  // Largest picture we take, each side.
  static constexpr int kMaxSide = 4096;

  virtual ~MovieStream() = default;

  // Opens the movie held in bytes (kept until close) and decodes its first
  // frame; false when it is not a movie we can play: no known container, no
  // decodable video stream, a picture of no or too large a size, or no first
  // frame.
  virtual bool open(std::vector<uint8_t> bytes) = 0;
  virtual void close() = 0;
  // Back to the first frame; false when the movie cannot seek there.
  virtual bool rewind() = 0;

  virtual int width() const = 0;
  virtual int height() const = 0;
  // Frame duration from the stream's rate (40 ms when it gives none).
  virtual int frameMs() const = 0;

  // Decodes the next video frame; false at the end or at damaged data that
  // ends the stream. Its time is frameTimeMs().
  virtual bool nextFrame() = 0;
  virtual int64_t frameTimeMs() const = 0;
  // Scales the last decoded frame to width x height XRGB pixels (stride in
  // pixels); false when there is none or it cannot be converted.
  virtual bool convert(uint32_t* pixels, int stride, int width, int height) = 0;
};

// A new movie decoder; null when the decoder cannot be had (the kobre
// program's movie module failed to load, which its log says).
std::unique_ptr<MovieStream> makeMovieStream();

// Decodes the whole first audio stream from the start into interleaved
// 16-bit stereo at its own rate (at most maxFrames frames). False when the
// movie has no sound; damaged sound gives what decoded before it.
bool decodeMovieAudio(std::span<const uint8_t> bytes, std::vector<int16_t>& stereo, int& sampleRate,
                      uint64_t maxFrames);

}  // namespace kobre
