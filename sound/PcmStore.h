// The PCM of one loaded sound, as the mixer reads it. Stored in pieces that
// are allocated as decoding reaches them, so a streamed sound whose length is
// known in advance costs only what has really been decoded (the part beyond
// that plays as silence, as a zero-filled buffer would). A long streamed
// sound also lets go of pieces it has played and, when it loops, decodes its
// beginning again into the same pieces (a new pass, see rewind): decoding is
// deterministic, so a piece holds the same samples in every pass.
//
// Threads: the user-interface thread appends; the audio thread reads only the
// frames a piece has published as ready (release/acquire), and the piece
// table never reallocates after reset, so the two threads never touch the
// same bytes. Pieces are dropped only under the device lock, when the mixer
// is not running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobre {

class PcmStore {
 public:
  // Largest sound we hold: the buffer counters are signed 32-bit.
  static constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

  // Empties the store and sets the full length (bytes of 16-bit PCM with the
  // given channel count) and the piece size. Only while no mixer reads it.
  bool reset(uint64_t totalBytes, int channels, uint32_t pieceBytes);
  // Takes a whole decoded sound as its single piece.
  bool adopt(std::vector<int16_t> samples, int channels);
  void clear();

  // Appends bytes after those written so far in this pass, never past the
  // full length; returns the bytes taken. What a piece holds already (from an
  // earlier pass) is kept as it is. User-interface thread only.
  uint64_t append(const uint8_t* bytes, uint64_t count);
  // Starts a new pass: the next append writes from the first frame again.
  void rewind() { written_ = 0; }
  // Frees the pieces that lie wholly inside the frames [first, end); the
  // caller makes sure the mixer does not read them before they are written
  // again. UI thread, under the device lock.
  void dropRange(uint64_t first, uint64_t end);
  void dropBefore(uint64_t frame) { dropRange(0, frame); }
  // Bytes of PCM really held in memory.
  uint64_t heldBytes() const;

  uint64_t totalBytes() const { return totalBytes_; }
  uint64_t writtenBytes() const { return written_; }
  uint64_t totalFrames() const { return totalFrames_; }
  // Frames written in this pass (UI thread).
  uint64_t readableFrames() const { return written_ / (2 * static_cast<uint64_t>(channels_)); }
  int channels() const { return channels_; }
  uint64_t pieceFrames() const { return pieceSamples_ / static_cast<uint64_t>(channels_); }
  size_t pieceCount() const { return pieces_.size(); }

  // Sample of a ready frame (audio thread; tests).
  int16_t sample(uint64_t frame, int channel) const {
    uint64_t index = frame * static_cast<uint64_t>(channels_) + static_cast<uint64_t>(channel);
    uint64_t piece = index / pieceSamples_;
    return pieces_[piece][index - piece * pieceSamples_];
  }
  // The ready run of samples starting at frame inside its piece: pointer to
  // its first sample and how many ready frames follow in the same piece; null
  // with readyFrames 0 when that frame is not there. toPieceEnd is the frame
  // count from frame to the end of its piece either way. Audio thread.
  const int16_t* run(uint64_t frame, uint64_t& readyFrames, uint64_t& toPieceEnd) const;

 private:
  uint64_t readyIn(uint64_t piece) const { return ready_[piece].load(std::memory_order_acquire); }

  // Sized once by reset/adopt; a piece is assigned only while none of it is
  // ready.
  std::vector<std::vector<int16_t>> pieces_;
  // Frames published in each piece, from its start.
  std::unique_ptr<std::atomic<uint64_t>[]> ready_;
  uint64_t pieceSamples_ = 1;
  uint64_t totalBytes_ = 0;
  uint64_t totalFrames_ = 0;
  uint64_t written_ = 0;
  int channels_ = 1;
};

}  // namespace kobre
