// A movie file in memory decoded with libavformat and libavcodec: its video
// frames one by one with their times, scaled into XRGB pixels by
// libswscale, and its sound (the first audio stream) as 16-bit stereo PCM.
// Linked into the movie module and the tests, never into the kobre program.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "media/MovieStream.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace kobre {

class MovieDecoder : public MovieStream {
 public:
  MovieDecoder();
  ~MovieDecoder() override;
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // MovieStream.
  bool open(std::vector<uint8_t> bytes) override;
  void close() override;
  bool rewind() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  int frameMs() const override { return frameMs_; }
  bool nextFrame() override;
  int64_t frameTimeMs() const override { return frameTimeMs_; }
  bool convert(uint32_t* pixels, int stride, int width, int height) override;

  // decodeMovieAudio.
  static bool decodeAudio(std::span<const uint8_t> bytes, std::vector<int16_t>& stereo,
                          int& sampleRate, uint64_t maxFrames);

 private:
  struct Input;
  std::unique_ptr<Input> input_;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  int width_ = 0, height_ = 0;
  int frameMs_ = 40;
  int64_t frameTimeMs_ = 0;
  int64_t framesDecoded_ = 0;
  bool haveFrame_ = false;
  bool draining_ = false;
  bool primed_ = false;  // the first frame is decoded and not handed out yet
  double timeBase_ = 0;  // seconds per pts unit
};

}  // namespace kobre
