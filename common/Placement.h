// Screen positions made from outside numbers (scripts, saves) are summed in
// 64 bits and kept within this range: far enough off screen to show nothing,
// near enough that adding a picture's size or a step never leaves int.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kobre {

constexpr int64_t kPlaceLimit = int64_t{1} << 24;

constexpr int placed(int64_t v) {
  return static_cast<int>(std::clamp(v, -kPlaceLimit, kPlaceLimit));
}

}  // namespace kobre
