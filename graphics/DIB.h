// The back buffer: one 800 x 600 32-bit picture that the sprite slots are
// composed into once per frame, the frame pacing, the display-mode flag and
// the vertical shake offset used when presenting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "graphics/GraphicsContext.h"

namespace kobre {

class DIB {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  explicit DIB(GraphicsContext* context = nullptr) : context_(context) {}
  ~DIB() { release(); }
  DIB(const DIB&) = delete;
  DIB& operator=(const DIB&) = delete;

  void setContext(GraphicsContext* context) { context_ = context; }

  // Makes the 800 x 600 surface (one frame).
  [[nodiscard]] bool create();
  void release();
  DIBitmap* surface() { return surface_.get(); }

  bool setWindowed(bool flag) {
    windowed_ = flag;
    return true;
  }
  bool isWindowed() const { return windowed_; }
  void setShake(int offset) { shakeOffset_ = offset; }
  int shake() const { return shakeOffset_; }

  // Steps every slot (movement, animation), then clears the surface and
  // blends the 130 slots in order, then sleeps 1-15 ms by the low four bits
  // of the time since the previous compose (8 for 0). Only the part where
  // slots changed their look is cleared and blended again (nothing when none
  // did); all of it after the surface was written some other way. False
  // only without a surface.
  bool compose(SpriteSlots& slots);
  // The pacing sleep after a compose, in milliseconds, for the milliseconds
  // since the previous one: their low four bits, or 8 when those are 0.
  static uint32_t pacingSleepMs(uint32_t elapsed) {
    const uint32_t ms = elapsed & 15;
    return ms == 0 ? 8 : ms;
  }
  // Whether the last compose blended (false: the picture is the one before).
  bool lastComposeBlended() const { return lastBlended_; }
  // Counts the composes that blended.
  uint64_t blendCount() const { return blendCount_; }
  // How many of the lowest slots the kept picture below the changing ones
  // holds (0: none kept). See compose.
  size_t baseLevel() const { return baseLevel_; }
  // Makes the next compose blend whatever it finds.
  void invalidate() { haveLooks_ = false; }
  // Shows the last composed picture, displaced by the shake offset (telling
  // the host which part changed since the last present).
  void present();

  uint32_t lastComposeEnd() const { return lastComposeEnd_; }

 private:
  // Up to four separate rectangles (the wait cursor and an icon far apart
  // are blended and presented as two small ones, not as their union).
  struct Parts {
    static constexpr int kMax = 4;
    Rect rect[kMax];
    int count = 0;
    // Adds r, merged with the rectangles it overlaps; when there is no room
    // left everything becomes one rectangle.
    void add(const Rect& r);
    Rect all() const;
  };

  // Clears a part of the surface to black.
  void clear(const Rect& r);
  // Clears and blends the slots [first, last) into target inside dirty
  // (clearing skipped when the first one drawing covers the target).
  void blendSlots(SpriteSlots& slots, size_t first, size_t last, DIBitmap* target,
                  const Rect& dirty);
  // Follows the lowest changed slot of each blend: drops the kept part when
  // a slot below it changed; true when the slots below `lowest` are to be
  // kept now (the blends kept starting there and the kept part does not
  // hold `dirty`).
  bool updateBase(size_t lowest, bool whole, const Rect& dirty);

  GraphicsContext* context_;
  uint32_t lastComposeEnd_ = 0;
  std::unique_ptr<DIBitmap> surface_;
  bool windowed_ = false;
  int shakeOffset_ = 0;

  // The state of the last blend: each slot's look and the part it drew.
  std::vector<DIBSprite::Look> looks_, lastLooks_;
  std::vector<Rect> areas_;
  // Blended since the last present.
  Parts changed_;
  bool haveLooks_ = false;
  uint64_t blendedStamp_ = 0;
  std::string blendedHero_, blendedBrackets_, blendedMarks_;
  const void* blendedRaster_ = nullptr;
  bool lastBlended_ = false;
  // The slots [0, baseLevel_) blended inside baseArea_ (rows of its width),
  // kept while none of them changes its look: blends inside that area that
  // start above them copy it instead of clearing and blending them again
  // (the wait cursor and icons over a still scene, text typing over its box).
  std::vector<uint32_t> base_;
  Rect baseArea_;
  size_t baseLevel_ = 0;
  // The lowest slot that changed in the last blends, how many blends in a
  // row it was that one, and the part they blended.
  size_t lastLowest_ = 0;
  int lowestRepeats_ = 0;
  Rect steadyArea_;
  // The surface as last presented.
  uint64_t presentedStamp_ = 0;
  bool havePresented_ = false;
  uint64_t blendCount_ = 0;
};

}  // namespace kobre
