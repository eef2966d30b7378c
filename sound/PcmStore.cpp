/*
 * Keeps one sound's 16-bit PCM in fixed-size pieces, each paired with an atomic count of the
 * frames it has published. reset or adopt must come first: they size the piece table and counters,
 * which nothing later reallocates. append copies bytes in order, allocating a piece when it is
 * first reached and storing its ready count with release. run and sample read only those published
 * frames, and dropRange frees whole pieces and sets their count back to 0.
 */
#include "sound/PcmStore.h"

#include <algorithm>
#include <cstring>

namespace kobre {

void PcmStore::clear() {
  pieces_.clear();
  ready_.reset();
  // Nonzero defaults keep the divisions in pieceFrames and readableFrames away from zero after a
  // clear.
  pieceSamples_ = 1;
  totalBytes_ = totalFrames_ = written_ = 0;
  channels_ = 1;
}

bool PcmStore::reset(uint64_t totalBytes, int channels, uint32_t pieceBytes) {
  clear();
  if (channels < 1 || totalBytes > kMaxBytes || pieceBytes < 2 * static_cast<uint32_t>(channels))
    return false;
  channels_ = channels;
  uint64_t frameBytes = 2 * static_cast<uint64_t>(channels);
  // Pieces hold whole frames so that a frame never straddles two of them.
  pieceSamples_ = (pieceBytes / frameBytes) * static_cast<uint64_t>(channels);
  totalBytes_ = totalBytes;
  totalFrames_ = totalBytes / frameBytes;
  uint64_t pieceBytesExact = pieceSamples_ * 2;
  // Rounds up, so 1000000 bytes in 352800-byte pieces needs 3 pieces, the last one partly used.
  size_t count = static_cast<size_t>((totalBytes + pieceBytesExact - 1) / pieceBytesExact);
  pieces_.resize(count);
  ready_ = std::make_unique<std::atomic<uint64_t>[]>(count);
  for (size_t p = 0; p < count; ++p) ready_[p].store(0, std::memory_order_relaxed);
  return true;
}

bool PcmStore::adopt(std::vector<int16_t> samples, int channels) {
  clear();
  uint64_t bytes = static_cast<uint64_t>(samples.size()) * 2;
  if (channels < 1 || bytes > kMaxBytes) return false;
  channels_ = channels;
  totalBytes_ = written_ = bytes;
  totalFrames_ = samples.size() / static_cast<size_t>(channels);
  // Kept at 1 or more so an empty sound still has a nonzero piece size.
  pieceSamples_ = std::max<uint64_t>(samples.size(), 1);
  pieces_.resize(1);
  pieces_[0] = std::move(samples);
  ready_ = std::make_unique<std::atomic<uint64_t>[]>(1);
  ready_[0].store(totalFrames_, std::memory_order_release);
  return true;
}

uint64_t PcmStore::append(const uint8_t* bytes, uint64_t count) {
  // Keeps written_ at or below totalBytes_; the surplus is not taken.
  count = std::min(count, totalBytes_ - written_);
  const uint64_t pieceBytes = pieceSamples_ * 2;
  const uint64_t frameBytes = 2 * static_cast<uint64_t>(channels_);
  uint64_t taken = 0;
  while (taken < count) {
    uint64_t at = written_ + taken;
    uint64_t piece = at / pieceBytes;
    uint64_t offset = at - piece * pieceBytes;
    // Stops at the piece end, so each copy stays inside one vector.
    uint64_t n = std::min(count - taken, pieceBytes - offset);
    std::vector<int16_t>& target = pieces_[piece];
    uint64_t readyBytes = readyIn(piece) * frameBytes;
    if (target.empty()) {
      // The last piece is only as long as the sound (an odd byte count still
      // gets room for its final half sample).
      uint64_t left = totalBytes_ - piece * pieceBytes;
      target.assign(std::min<uint64_t>(pieceSamples_, (left + 1) / 2), 0);
      readyBytes = 0;
    }
    // Bytes the mixer may be reading are left alone: an earlier pass wrote
    // the same samples there.
    uint64_t from = std::max(offset, readyBytes);
    if (from < offset + n) {
      std::memcpy(reinterpret_cast<uint8_t*>(target.data()) + from, bytes + taken + (from - offset),
                  offset + n - from);
      // Counts whole frames only, so a half-written frame is published once a later append
      // completes it.
      ready_[piece].store((offset + n) / frameBytes, std::memory_order_release);
    }
    taken += n;
  }
  written_ += taken;
  return taken;
}

void PcmStore::dropRange(uint64_t first, uint64_t end) {
  const uint64_t frames = pieceFrames();
  if (frames == 0) return;
  end = std::min(end, totalFrames_);
  // Rounds first up to a piece boundary: with 88200-frame pieces, first 100 starts at piece 1.
  for (uint64_t p = (first + frames - 1) / frames; p < pieces_.size(); ++p) {
    // The last piece ends with the sound.
    if (std::min((p + 1) * frames, totalFrames_) > end) break;
    ready_[p].store(0, std::memory_order_relaxed);
    // Swapping with an empty vector frees the capacity, which heldBytes counts.
    std::vector<int16_t>().swap(pieces_[p]);
  }
}

uint64_t PcmStore::heldBytes() const {
  uint64_t bytes = 0;
  for (const std::vector<int16_t>& piece : pieces_) bytes += piece.capacity() * 2;
  return bytes;
}

const int16_t* PcmStore::run(uint64_t frame, uint64_t& readyFrames, uint64_t& toPieceEnd) const {
  const uint64_t frames = pieceFrames();
  const uint64_t piece = frame / frames;
  const uint64_t inPiece = frame - piece * frames;
  toPieceEnd = frames - inPiece;
  readyFrames = 0;
  if (piece >= pieces_.size()) return nullptr;
  const uint64_t ready = readyIn(piece);
  if (ready <= inPiece) return nullptr;
  readyFrames = ready - inPiece;
  return pieces_[piece].data() + inPiece * static_cast<uint64_t>(channels_);
}

}  // namespace kobre
