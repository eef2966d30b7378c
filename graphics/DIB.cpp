#include "graphics/DIB.h"

#include <algorithm>
#include <utility>

#include "common/UntilZero.h"

namespace kobre {

namespace {

constexpr std::string_view kUnit = "DIB";
// Fixed codes of the reporting places.
constexpr int kCodeAllocate = 110;
constexpr int kCodeCreate = 111;

}  // namespace

bool DIB::create() {
  release();
  surface_.reset(new (std::nothrow) DIBitmap(context_));
  if (!surface_) {
    if (context_ != nullptr)
      context_->reportError(kUnit, kCodeAllocate, "バックバッファが作れない", "");
    return false;
  }
  if (!surface_->create(kWidth, kHeight, 1)) {
    // The bitmap has reported its own failure; the object stays until the
    // next create or release.
    if (context_ != nullptr)
      context_->reportError(kUnit, kCodeCreate, "バックバッファが作れない", "");
    return false;
  }
  return true;
}

void DIB::release() {
  if (surface_) surface_->release();
  surface_.reset();
  base_.clear();
  baseLevel_ = 0;
}

bool DIB::compose(SpriteSlots& slots) {
  if (!surface_ || !surface_->isComplete()) return false;
  for (DIBSprite& s : slots) s.step(*surface_);

  looks_.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) slots[i].look(looks_[i]);
  // The text settings every text sprite is laid out with: the hero name,
  // the line-breaking tables (def_kinsoku changes them) and the rasteriser.
  std::string_view hero, brackets, marks;
  const void* raster = nullptr;
  if (context_ != nullptr) {
    hero = context_->heroName();
    brackets = untilZero(context_->textRenderer.openingBrackets);
    marks = untilZero(context_->textRenderer.closingMarks);
    raster = context_->raster;
  }
  const Rect screen{0, 0, surface_->width(), surface_->height()};
  const bool whole = !haveLooks_ || surface_->stamp() != blendedStamp_ || hero != blendedHero_ ||
                     brackets != blendedBrackets_ || marks != blendedMarks_ ||
                     raster != blendedRaster_ || lastLooks_.size() != looks_.size();
  // The part to blend again: everything, or where the slots whose look
  // changed were and are now. Every other pixel is still the blend's.
  areas_.resize(slots.size());
  Parts parts;
  size_t lowest = slots.size();  // the lowest slot whose look changed
  if (whole) {
    parts.add(screen);
    lowest = 0;
    for (size_t i = 0; i < slots.size(); ++i)
      areas_[i] = looks_[i].visible ? slots[i].area(*surface_) : Rect{};
  } else {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (looks_[i] == lastLooks_[i]) continue;
      lowest = std::min(lowest, i);
      parts.add(areas_[i]);
      areas_[i] = looks_[i].visible ? slots[i].area(*surface_) : Rect{};
      parts.add(areas_[i]);
    }
  }
  const Rect dirty = parts.all();
  lastBlended_ = !dirty.empty();
  if (whole) {
    blendedHero_ = std::string(hero);
    blendedBrackets_ = std::string(brackets);
    blendedMarks_ = std::string(marks);
    blendedRaster_ = raster;
  }
  if (lastBlended_) {
    const bool keep = updateBase(lowest, whole, dirty);
    const size_t stride = static_cast<size_t>(surface_->width());
    uint32_t* px = surface_->pixels(0);
    if (baseLevel_ > 0 && baseArea_.contains(dirty)) {
      // The slots below baseLevel_ look as they did when the kept part was
      // blended: it is copied, not blended again.
      for (int k = 0; k < parts.count; ++k) {
        const Rect& part = parts.rect[k];
        for (int y = part.y0; y < part.y1; ++y)
          std::copy_n(base_.data() + static_cast<size_t>(y - baseArea_.y0) * baseArea_.width() +
                          static_cast<size_t>(part.x0 - baseArea_.x0),
                      part.width(),
                      px + static_cast<size_t>(y) * stride + static_cast<size_t>(part.x0));
        for (size_t i = baseLevel_; i < slots.size(); ++i) slots[i].blend(surface_.get(), part);
      }
    } else if (keep) {
      // The slots below the lowest changing one, blended over the part
      // the steady blends touched, are kept before the rest goes on top.
      // Outside dirty the same pixels come out again: only dirty changed.
      const Rect area = steadyArea_;
      blendSlots(slots, 0, lowest, surface_.get(), area);
      base_.resize(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()));
      for (int y = area.y0; y < area.y1; ++y)
        std::copy_n(px + static_cast<size_t>(y) * stride + static_cast<size_t>(area.x0),
                    area.width(), base_.data() + static_cast<size_t>(y - area.y0) * area.width());
      baseArea_ = area;
      baseLevel_ = lowest;
      for (size_t i = lowest; i < slots.size(); ++i) slots[i].blend(surface_.get(), area);
    } else {
      for (int k = 0; k < parts.count; ++k)
        blendSlots(slots, 0, slots.size(), surface_.get(), parts.rect[k]);
    }
    std::swap(looks_, lastLooks_);
    blendedStamp_ = surface_->stamp();
    haveLooks_ = true;
    for (int k = 0; k < parts.count; ++k) changed_.add(parts.rect[k]);
    ++blendCount_;
  }

  if (context_ != nullptr && context_->clock != nullptr) {
    uint32_t now = context_->clock->tickCount();
    const uint32_t elapsed = now - lastComposeEnd_;
    lastComposeEnd_ = now;
    context_->clock->sleep(pacingSleepMs(elapsed));
  }
  return true;
}

void DIB::blendSlots(SpriteSlots& slots, size_t first, size_t last, DIBitmap* target,
                     const Rect& dirty) {
  // Clearing is only skipped when the first sprite that draws anything is
  // an opaque copy over the whole surface: the result is the same.
  bool covered = false;
  for (size_t i = first; i < last; ++i) {
    const DIBSprite& s = slots[i];
    if (!s.isVisible() || (!s.isLoaded() && !s.hasText())) continue;
    covered = s.covers(*target);
    break;
  }
  if (!covered) {
    if (target == surface_.get())
      clear(dirty);
    else
      (void)target->fill(0);
  }
  for (size_t i = first; i < last; ++i) slots[i].blend(target, dirty);
}

bool DIB::updateBase(size_t lowest, bool whole, const Rect& dirty) {
  // A change below the kept part (or of everything) makes it stale.
  if (whole || lowest < baseLevel_) baseLevel_ = 0;
  if (lowest == lastLowest_) {
    ++lowestRepeats_;
    steadyArea_.unite(dirty);
  } else {
    lowestRepeats_ = 0;
    steadyArea_ = dirty;
  }
  lastLowest_ = lowest;
  if (baseLevel_ > 0 && baseArea_.contains(dirty)) return false;
  // Kept once the blends started at the same slot a few times in a row:
  // then the slots below it are still, and blending them once more over
  // the part those blends touched pays for itself within a few frames.
  constexpr int kSteadyBlends = 3;
  return lowest > 0 && lowestRepeats_ >= kSteadyBlends;
}

void DIB::Parts::add(const Rect& r) {
  if (r.empty()) return;
  Rect merged = r;
  // Whatever overlaps merged joins it (and may then overlap another).
  for (int k = 0; k < count;) {
    const Rect& p = rect[k];
    if (p.x0 < merged.x1 && merged.x0 < p.x1 && p.y0 < merged.y1 && merged.y0 < p.y1) {
      merged.unite(p);
      rect[k] = rect[--count];
      k = 0;
      continue;
    }
    ++k;
  }
  if (count == kMax) {
    merged.unite(all());
    count = 0;
  }
  rect[count++] = merged;
}

Rect DIB::Parts::all() const {
  Rect u;
  for (int k = 0; k < count; ++k) u.unite(rect[k]);
  return u;
}

void DIB::clear(const Rect& r) {
  if (r == Rect{0, 0, surface_->width(), surface_->height()}) {
    (void)surface_->fill(0);
    return;
  }
  uint32_t* px = surface_->pixels(0);
  if (px == nullptr) return;
  const size_t stride = static_cast<size_t>(surface_->width());
  for (int y = r.y0; y < r.y1; ++y)
    std::fill_n(px + static_cast<size_t>(y) * stride + static_cast<size_t>(r.x0), r.x1 - r.x0, 0u);
}

void DIB::present() {
  if (!surface_) return;
  // What changed since the last present: nothing when the surface is as it
  // was then, the blended parts when only compose wrote it, else all of it.
  const bool clean = haveLooks_ && surface_->stamp() == blendedStamp_;
  const bool again = havePresented_ && surface_->stamp() == presentedStamp_;
  platform::FrameArea parts[Parts::kMax];
  int count = 1;
  parts[0] = {0, 0, kWidth, kHeight};
  if (again) {
    count = 0;
  } else if (clean && havePresented_) {
    count = changed_.count;
    for (int k = 0; k < count; ++k) {
      const Rect& r = changed_.rect[k];
      parts[k] = {r.x0, r.y0, r.x1, r.y1};
    }
  }
  changed_ = {};
  DrawContext* dc = surface_->beginDraw(0);
  if (dc != nullptr && context_ != nullptr && context_->host != nullptr) {
    int v = shakeOffset_;
    if (v > kHeight) v = kHeight;
    if (v < -kHeight) v = -kHeight;
    // The surface of frame 0 itself, not the draw context's frame.
    context_->host->presentParts(surface_->pixels(0), kWidth, v, parts, count);
  }
  surface_->endDraw();
  // Showing the picture does not change it.
  if (clean) blendedStamp_ = surface_->stamp();
  presentedStamp_ = surface_->stamp();
  havePresented_ = true;
}

}  // namespace kobre
