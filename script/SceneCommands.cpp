// Scene graphics commands: picture layers 0-2 with their six fade kinds,
// whole-screen fades on the back buffer, shake and rotation.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/Buttons.h"
#include "script/PlayerAids.h"
#include "script/SceneSlots.h"

namespace kobre {

namespace {

// Exact, case-sensitive match of a command word; both strings must be terminated.
bool is(const char* kind, const char* word) {
  return std::strcmp(kind, word) == 0;
}

// Writes name into a fixed record field. At most kNameSize - 1 characters are copied and the rest
// of the field is zeroed, so the field always ends in a terminator and an over-long name is cut
// instead of overflowing.
void storeName(char (&field)[kNameSize], const char* name) {
  const size_t n = strnlen(name, kNameSize - 1);
  std::memset(field, 0, kNameSize);
  std::memcpy(field, name, n);
}

// The level change per frame. A speed below 1 would never finish a fade;
// one far above a whole fade's 256 levels is held where the level sums stay
// inside int (every fade then takes one step, as it would anyway).
int effectSpeed(const Runtime* rt) {
  return std::clamp(rt->settings.effectSpeed, 1, 1 << 24);
}

}  // namespace

// Runs one fade of kind on the slots first, second and third; divisor slows only FADE_OUT. When
// first is 0 the layers' brightness changes, otherwise their opacity. It returns false only when
// presenting or polling fails; every other outcome returns true, an unknown kind included. Skip
// mode with skipEffect set jumps straight to each fade's end state.
bool Lexer::Fade(const char* kind, int first, int second, int third, int divisor) {
  Runtime* rt = runtime_;
  const int given[3] = {first, second, third};
  const bool brightnessMode = first == 0;
  const bool skipped = rt->skipMode && rt->settings.skipEffect;
  const int speed = effectSpeed(rt);
  // Applies one level to every given slot. The clamp turns the fade-out start level of 256 into
  // 255.
  auto setLevel = [&](int level) {
    const int v = std::clamp(level, 0, 255);
    for (int s : given)
      if (DIBSprite* sp = slotAt(rt, s)) brightnessMode ? sp->setBrightness(v) : sp->setOpacity(v);
  };
  // The two orders of drawing and polling: fade-out draws first, while fade-in and cross poll
  // first. Either step failing stops the fade with false.
  auto frame = [&]() { return Present() && PollInput(); };
  auto pollFrame = [&]() { return PollInput() && Present(); };

  // FADE_SET draws nothing here; the change appears at the next present.
  if (is(kind, "FADE_SET")) return true;
  if (is(kind, "FADE_NONE")) return Present();
  if (is(kind, "FADE_STOP")) {
    // FADE_STOP drops the given slots to level 0 at once without releasing them.
    setLevel(0);
    return Present();
  }
  if (is(kind, "FADE_OUT")) {
    // Half speed and slower fades (fo2) divide the step; it never drops to 0.
    const int step = std::max(1, speed / std::max(1, divisor));
    // Example: speed 16 and divisor 2 give step 8, so levels 256, 248, ..., 8 are shown (32
    // frames) and 0 ends the loop. Ok ends the fade early. Cancel turns skip and auto mode off but
    // lets the fade run on. Held Control ends it.
    if (!skipped) {
      for (int level = 256;;) {
        setLevel(level);
        if (!frame()) return false;
        if (rt->pressedButtons & kButtonOk) break;
        if (rt->pressedButtons & kButtonCancel) {
          SetSkip(false);
          setAutoMode(*rt, false);
        }
        if (rt->heldButtons & kButtonControl) break;
        level -= step;
        if (level < 1) break;
      }
    }
    // Whether the fade finished or was cut short, the faded slots are released and their names in
    // the record cleared. The range check keeps non-layer slots such as -1 away from layerNames.
    for (int s : given) {
      if (DIBSprite* sp = slotAt(rt, s)) sp->release();
      if (state != nullptr && s >= 0 && s < kLayerCount) storeName(state->layerNames[s], "");
    }
    return Present();
  }
  if (is(kind, "FADE_IN")) {
    if (!skipped) {
      for (int level = 0;;) {
        // In brightness mode the first slot only brightens, while the other two are also forced
        // fully opaque. With speed 16 the levels 0, 16, ..., 240 are shown, and 256 ends the loop.
        if (brightnessMode) {
          if (DIBSprite* sp = slotAt(rt, first)) sp->setBrightness(level);
          for (int s : {second, third})
            if (DIBSprite* sp = slotAt(rt, s)) {
              sp->setBrightness(level);
              sp->setOpacity(255);
            }
        } else {
          setLevel(level);
        }
        if (!pollFrame()) return false;
        if (rt->pressedButtons & kButtonOk) break;
        // Clears the flag only; the menu caption stays as it is.
        if (rt->pressedButtons & kButtonCancel) {
          rt->skipMode = false;
          setAutoMode(*rt, false);
        }
        if (rt->heldButtons & kButtonControl) break;
        level += speed;
        if (level > 255) break;
      }
    }
    // Always finishes at 255, so a skipped or interrupted fade-in leaves the slots fully shown.
    setLevel(255);
    return pollFrame();
  }
  if (is(kind, "FADE_CROSS")) {
    // The old picture sits in the spare slot and fades out as the target fades in; on every frame
    // their opacities sum to 255.
    DIBSprite* spare = slotAt(rt, slots::kCrossSpare);
    DIBSprite* target = slotAt(rt, first);
    if (!skipped) {
      for (int level = 0;;) {
        if (target) target->setOpacity(level);
        if (spare) spare->setOpacity(255 - level);
        if (!pollFrame()) return false;
        if (rt->pressedButtons & kButtonOk) break;
        if (rt->pressedButtons & kButtonCancel) {
          SetSkip(false);
          setAutoMode(*rt, false);
        }
        if (rt->heldButtons & kButtonControl) break;
        level += speed;
        if (level > 255) break;
      }
    }
    // The target ends fully opaque and the old picture is dropped, even when the fade was skipped
    // or cut short.
    if (target) target->setOpacity(255);
    if (spare) spare->release();
    return pollFrame();
  }
  // An unknown kind is reported, but the script goes on.
  ReportBadParameter(kind);
  return true;
}

// Loads cg\<name>.bmp, or the .psd when no bmp exists, into a layer slot and shows it with kind.
// The name goes into the record before the picture is looked up. A slot outside the layers, a
// missing file or a failed load returns true with nothing shown; only a failed present or poll
// gives false.
bool Lexer::SetLayer(int slot, const char* name, const char* kind, int x, int y) {
  Runtime* rt = runtime_;
  if (slot < 0 || slot >= kLayerCount) return true;
  if (state != nullptr) storeName(state->layerNames[slot], name);
  DIBSprite* sp = slotAt(rt, slot);
  // An empty name with FADE_NONE or FADE_SET clears the layer; with any other kind it falls
  // through.
  if (name[0] == 0) {
    if (is(kind, "FADE_NONE")) {
      if (sp) sp->release();
      return Present();
    }
    if (is(kind, "FADE_SET")) {
      if (sp) sp->release();
      return true;
    }
  }
  // FADE_OUT needs no picture: it fades whatever is in the slot and releases it.
  if (is(kind, "FADE_OUT")) return Fade("FADE_OUT", slot, -1, -1, 1);

  std::string path = std::string("cg\\") + name + ".bmp";
  if (!FileExists(path, true)) {
    path = std::string("cg\\") + name + ".psd";
    if (!FileExists(path, false)) return true;
  }
  if (is(kind, "FADE_CROSS")) {
    // The old picture stays on screen in the spare slot while the new fades in.
    DIBSprite* spare = slotAt(rt, slots::kCrossSpare);
    if (sp && spare) sp->swapWith(*spare);
  }
  if (sp == nullptr || !sp->loadImage(path)) return true;
  sp->setPosition(x, y);
  // Only x is kept in the record; y reaches the sprite alone.
  if (state != nullptr) state->layerX[slot] = x;
  return Fade(kind, slot, -1, -1, 1);
}

// Before a FADE_IN of new pictures, fades out and releases the layers about to be replaced: 0-2
// when withBackground is set, otherwise 1 and 2. When none of them holds a picture it does
// nothing, so no empty fade-out is waited through. Other kinds pass straight through.
bool Lexer::ClearForFadeIn(bool withBackground, const char* kind) {
  if (!is(kind, "FADE_IN")) return true;
  auto shown = [&](int s) {
    DIBSprite* sp = slotAt(runtime_, s);
    return sp != nullptr && sp->isLoaded();
  };
  if (!((withBackground && shown(0)) || shown(1) || shown(2))) return true;
  return withBackground ? Fade("FADE_OUT", 0, 1, 2, 1) : Fade("FADE_OUT", 1, 2, -1, 1);
}

bool Lexer::Bg(const char* name, const char* kind) {
  return SetLayer(0, name, kind, 0, 0);
}

bool Lexer::Bg1(const char* name, const char* kind) {
  if (!ClearForFadeIn(true, kind)) return false;
  // The picture is loaded silently with FADE_SET, then shown with the requested kind in a single
  // Fade call.
  if (!SetLayer(0, name, "FADE_SET", 0, 0)) return false;
  return Fade(kind, 0, -1, -1, 1);
}

bool Lexer::Bg2(const char* name1, const char* name2, const char* kind) {
  if (!ClearForFadeIn(true, kind)) return false;
  if (!SetLayer(0, name1, "FADE_SET", 0, 0)) return false;
  if (!SetLayer(1, name2, "FADE_SET", 0, 0)) return false;
  return Fade(kind, 0, 1, -1, 1);
}

bool Lexer::Bg3(const char* name1, const char* name2, const char* name3, const char* kind) {
  if (!ClearForFadeIn(true, kind)) return false;
  if (!SetLayer(0, name1, "FADE_SET", 0, 0)) return false;
  // The side characters sit kSideCharacterOffset left and right; all three layers then fade
  // together in one call.
  if (!SetLayer(1, name2, "FADE_SET", -kSideCharacterOffset, 0)) return false;
  if (!SetLayer(2, name3, "FADE_SET", kSideCharacterOffset, 0)) return false;
  return Fade(kind, 0, 1, 2, 1);
}

bool Lexer::Ev1(const char* name, const char* kind) {
  return Bg1(name, kind);
}

bool Lexer::Sp(int32_t layer, const char* name, const char* kind, int x) {
  // Only layers 1 and 2 are recorded: anything else is refused.
  if (layer < 0 || layer > 1) {
    ReportBadParameter(std::to_string(layer));
    return true;
  }
  // Layer 0 maps to slot 1 and layer 1 to slot 2.
  return SetLayer(static_cast<int>(layer) + 1, name, kind, x, 0);
}

bool Lexer::Sp1(const char* name, const char* kind) {
  if (!ClearForFadeIn(false, kind)) return false;
  // A cross fade goes through SetLayer with FADE_CROSS, because the old picture must move to the
  // spare slot before the new one loads.
  if (is(kind, "FADE_CROSS")) return SetLayer(1, name, "FADE_CROSS", 0, 0);
  if (!SetLayer(1, name, "FADE_SET", 0, 0)) return false;
  return Fade(kind, 1, -1, -1, 1);
}

bool Lexer::Sp2(const char* name1, const char* name2, const char* kind) {
  if (!ClearForFadeIn(false, kind)) return false;
  if (!SetLayer(1, name1, "FADE_SET", -kSideCharacterOffset, 0)) return false;
  if (!SetLayer(2, name2, "FADE_SET", kSideCharacterOffset, 0)) return false;
  return Fade(kind, 1, 2, -1, 1);
}

// Fades the whole screen by rewriting the back buffer's pixels. Form 0 darkens to black, 1
// brightens from black, 2 whitens, 3 comes back from white, and any other form does nothing. It
// returns true whatever happens and ignores the results of the presents and polls inside.
bool Lexer::ScreenFade(int form) {
  Runtime* rt = runtime_;
  DIB* back = rt->backBuffer;
  // Compose once (the present shows it), then work on the pixels directly:
  // each pass only repaints the window.
  Present();
  if (back == nullptr || back->surface() == nullptr || back->surface()->pixels(0) == nullptr)
    return true;
  uint32_t* px = back->surface()->pixels(0);
  constexpr size_t kPixels = static_cast<size_t>(DIB::kWidth) * DIB::kHeight;
  const int speed = effectSpeed(rt);
  auto repaint = [&]() {
    // The pixels were written through px since the last present.
    back->surface()->markChanged();
    PresentShaken(0);
    PollInput();
  };
  // The screen as it is now, kept in slot 127 while fading from it.
  auto copyScreen = [&]() -> const uint32_t* {
    DIBSprite* copy = slotAt(rt, slots::kScreenCopy);
    if (copy == nullptr || !copy->createBlank(DIB::kWidth, DIB::kHeight)) return nullptr;
    uint32_t* dst = copy->bitmap()->pixels(0);
    if (dst == nullptr) return nullptr;
    std::memcpy(dst, px, kPixels * sizeof(uint32_t));
    return dst;
  };
  // Applies fn to every byte of the frame, alpha included, with i indexing the same byte of the
  // saved copy.
  auto perByte = [&](auto fn) {
    uint8_t* b = reinterpret_cast<uint8_t*>(px);
    for (size_t i = 0; i < kPixels * 4; ++i) b[i] = fn(i, b[i]);
  };

  switch (form) {
    case 0:  // darken to black; the alpha byte is left alone
      // Each pass lowers every colour byte by speed. With speed 16 there are 16 passes, for levels
      // 256 down to 16, and a byte of 255 reaches 0 on the last.
      for (int level = 256; level > 0; level -= speed) {
        for (size_t i = 0; i < kPixels; ++i) {
          uint32_t p = px[i];
          uint32_t out = p & 0xFF000000u;
          for (int shift = 0; shift < 24; shift += 8) {
            int c = static_cast<int>((p >> shift) & 0xFF) - speed;
            out |= static_cast<uint32_t>(std::max(c, 0)) << shift;
          }
          px[i] = out;
        }
        repaint();
      }
      return true;
    case 1: {  // from black
      const uint32_t* copy = copyScreen();
      if (copy == nullptr) return true;
      const uint8_t* src = reinterpret_cast<const uint8_t*>(copy);
      for (int level = 0; level < 256; level += speed) {
        // Each pass scales the saved screen by level/256. With speed 16 a byte of 200 shows as 0,
        // 12, ..., 187, the last at level 240.
        perByte([&](size_t i, uint8_t) { return static_cast<uint8_t>(src[i] * level / 256); });
        repaint();
      }
      if (DIBSprite* c = slotAt(rt, slots::kScreenCopy)) c->release();
      return true;
    }
    case 2:  // to white
      for (int pass = 0; pass <= 255; pass += speed) {
        // Raises every byte by speed each pass, stopping at 255; with speed 16 that is 16 passes.
        perByte([&](size_t, uint8_t b) { return static_cast<uint8_t>(std::min(b + speed, 255)); });
        repaint();
      }
      return true;
    case 3: {  // from white
      const uint32_t* copy = copyScreen();
      if (copy == nullptr) return true;
      const uint8_t* src = reinterpret_cast<const uint8_t*>(copy);
      for (int level = 255; level >= 0; level -= speed) {
        perByte(
            [&](size_t i, uint8_t) { return static_cast<uint8_t>(std::max<int>(src[i], level)); });
        repaint();
      }
      if (DIBSprite* c = slotAt(rt, slots::kScreenCopy)) c->release();
      return true;
    }
    default:
      return true;
  }
}

// Shakes the screen for up to 20 frames with the joypad rumbling, alternating direction. The
// amplitude is (n/2)^2: 100 at n=20, 25 at n=10 and 0 at n=1. Skip mode with skipEffect, held
// Control or a pressed Ok stops it early. The rumble is then turned off and the screen re-centred
// in every case.
bool Lexer::Shake(const char* /*word*/) {
  Runtime* rt = runtime_;
  SetRumble(10000);
  bool ok = true;
  for (int n = 20, pass = 0; n >= 1; --n, ++pass) {
    if (!PollInput()) {
      ok = false;
      break;
    }
    if ((rt->skipMode && rt->settings.skipEffect) || (rt->heldButtons & kButtonControl) ||
        (rt->pressedButtons & kButtonOk))
      break;
    const int amplitude = (n / 2) * (n / 2);
    if (!PresentShaken(pass % 2 == 0 ? -amplitude : amplitude)) {
      ok = false;
      break;
    }
  }
  SetRumble(0);
  return PresentShaken(0) && ok;
}

// ROTATE_SET turns every layer to angle at once. ROTATE_MOVE steps all layers from layer 0's
// current rotation up to angle, one frame per step. Any other mode does nothing.
bool Lexer::Rotate(int32_t angle, int32_t step, const char* mode) {
  Runtime* rt = runtime_;
  auto setAll = [&](int32_t a) {
    for (int s = 0; s < kLayerCount; ++s)
      if (DIBSprite* sp = slotAt(rt, s)) sp->setRotation(static_cast<int>(a));
  };
  if (is(mode, "ROTATE_SET")) {
    setAll(angle);
    return true;
  }
  if (!is(mode, "ROTATE_MOVE")) return true;
  // A step of 0 or less would never reach the angle.
  if (step < 1) step = 1;
  DIBSprite* first = slotAt(rt, 0);
  int64_t current = first ? first->rotation() : 0;
  // Counting in 64 bits keeps current + step from overflowing near the int32 limit. Example: from
  // 0 to 90 with step 30 shows 0, 30, 60, 90, then 120 ends the loop. A rotation already past
  // angle shows no steps, and the final setAll always lands on angle.
  while (static_cast<int64_t>(angle) >= current) {
    setAll(static_cast<int32_t>(current));
    if (!Present() || !PollInput()) return false;
    if (rt->heldButtons & kButtonControl) break;
    current += step;
  }
  setAll(angle);
  return Present();
}

}  // namespace kobre
