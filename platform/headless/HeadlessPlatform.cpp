#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <cstring>

#include "common/Buttons.h"
#include "common/Sjis.h"

namespace kobre::platform::headless {

void VirtualClock::advance(uint64_t ms) {
  now_ += ms;
  // Audio advances in the same call, so mixed output stays in step with the tick; with no device
  // attached only the tick moves.
  if (audio_) audio_->advance(ms);
}

bool HeadlessAudioDevice::open(int sampleRate, int channels, int bits) {
  // Only 16-bit stereo at a positive rate is accepted, because advance fills interleaved int16
  // pairs; setFailOpen forces a refusal for tests.
  if (failOpen_ || channels != 2 || bits != 16 || sampleRate <= 0) return false;
  rate_ = sampleRate;
  open_ = true;
  return true;
}

void HeadlessAudioDevice::advance(uint64_t ms) {
  if (!open_) return;
  // Frames owed for this much time, carrying the fraction to the next call.
  uint64_t total = ms * static_cast<uint64_t>(rate_) + msRemainder_;
  // Example: at 22050 Hz, 1 ms gives a total of 22050, so 22 frames are mixed now and 50
  // thousandths are carried; at 44100 Hz, 10 ms gives exactly 441 frames.
  uint64_t frames = total / 1000;
  msRemainder_ = total % 1000;
  while (frames > 0) {
    // Mixing in chunks of at most 4096 frames bounds mixBuffer_ on long sleeps; the buffer is
    // zeroed before each chunk, so with no source the chunk is silence and still counts as played.
    int chunk = static_cast<int>(std::min<uint64_t>(frames, 4096));
    mixBuffer_.assign(static_cast<size_t>(chunk) * 2, 0);
    if (source_) source_->mix(mixBuffer_.data(), chunk);
    if (recording_) recorded_.insert(recorded_.end(), mixBuffer_.begin(), mixBuffer_.end());
    framesPlayed_ += static_cast<uint64_t>(chunk);
    frames -= static_cast<uint64_t>(chunk);
  }
}

void HeadlessHost::pumpEvents() {
  ++pumps_;
  if (pumpListener_) pumpListener_();
}

void HeadlessHost::requestClose() {
  ++closeRequests_;
  if (closeListener_) closeListener_();
}

void HeadlessHost::setInput(std::vector<InputStep> steps) {
  // A stable sort keeps steps that share a poll in their given order, so the last one given is the
  // one readInput leaves in force.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const InputStep& a, const InputStep& b) { return a.poll < b.poll; });
  steps_ = std::move(steps);
  // Only the index restarts, not polls_: steps whose poll has already passed are all reached at
  // the next read, and the last of them applies.
  stepIndex_ = 0;
}

void HeadlessHost::pressKey(int vk) {
  if (vk <= 0 || vk >= kVkKeyCount) return;
  // A key code of 0 or one outside the table is ignored. The latch makes the press show at the
  // next poll even when it is released before that poll.
  eventKeys_[vk] = latchedKeys_[vk] = true;
}

void HeadlessHost::releaseKey(int vk) {
  // Only the held flag is cleared; the latch from the press stays until the next poll reads and
  // clears it.
  if (vk > 0 && vk < kVkKeyCount) eventKeys_[vk] = false;
}

void HeadlessHost::pressMouse(bool left, bool right) {
  if (left) eventMouse_[0] = latchedMouse_[0] = true;
  if (right) eventMouse_[1] = latchedMouse_[1] = true;
}

void HeadlessHost::releaseMouse(bool left, bool right) {
  if (left) eventMouse_[0] = false;
  if (right) eventMouse_[1] = false;
}

void HeadlessHost::pressButtons(uint32_t buttons) {
  eventButtons_ |= buttons;
  latchedButtons_ |= buttons;
}

void HeadlessHost::releaseButtons(uint32_t buttons) {
  eventButtons_ &= ~buttons;
}

void HeadlessHost::readInput(InputState& state) {
  ++polls_;
  // The state starts empty at every poll; only the mouse position carries over, kept in mouseX_
  // and mouseY_.
  state = InputState{};
  // The step in force is the last one whose poll has come.
  bool fresh = false;
  // Every step due by this poll is passed over. For example, with steps at polls 1 and 3, poll 2
  // reaches no new step, so fresh stays false and step 1 stays in force without repeating its
  // wheel.
  while (stepIndex_ < steps_.size() && steps_[stepIndex_].poll <= polls_) {
    ++stepIndex_;
    fresh = true;
  }
  const InputStep* step = stepIndex_ > 0 ? &steps_[stepIndex_ - 1] : nullptr;
  if (step) {
    if (step->x >= 0) mouseX_ = step->x;
    if (step->y >= 0) mouseY_ = step->y;
    state.extraButtons = step->buttons & ~(kButtonWheelUp | kButtonWheelDown);
    for (int key : step->keys)
      if (key >= 0 && key < kVkKeyCount) state.keys[key] = true;
    state.mouseLeft = step->mouseLeft;
    state.mouseRight = step->mouseRight;
    if (fresh) {
      // The wheel bits become a delta of ±120; when both bits are set, Down wins because it is
      // tested last.
      int wheel = step->wheelDelta;
      if (step->buttons & kButtonWheelUp) wheel = 120;
      if (step->buttons & kButtonWheelDown) wheel = -120;
      // The window only hears the wheel while the cursor is over its client area.
      if (mouseX_ >= 0 && mouseX_ < 800 && mouseY_ >= 0 && mouseY_ < 600) state.wheelDelta = wheel;
    }
  }
  // Auto-Ok fills in whenever the input file holds nothing: before its first
  // line and after a line that releases everything ("-").
  const bool idle = step == nullptr || (step->buttons == 0 && step->keys.empty() &&
                                        !step->mouseLeft && !step->mouseRight);
  // Auto-Ok fires on even polls only (2, 4, 6, ...), so Ok reads as alternately held and released
  // rather than held throughout.
  if (autoOk_ && idle && polls_ % 2 == 0) state.extraButtons = kButtonOk;
  state.cursorX = mouseX_;
  state.cursorY = mouseY_;

  // Event input: what is held now and what was pressed since the last poll.
  for (int vk = 0; vk < kVkKeyCount; ++vk) {
    if (eventKeys_[vk] || latchedKeys_[vk]) state.keys[vk] = true;
    // Latches are cleared at every read, so a press made between polls shows in exactly one poll
    // unless the key is still held.
    latchedKeys_[vk] = false;
  }
  state.mouseLeft = state.mouseLeft || eventMouse_[0] || latchedMouse_[0];
  state.mouseRight = state.mouseRight || eventMouse_[1] || latchedMouse_[1];
  latchedMouse_[0] = latchedMouse_[1] = false;
  state.extraButtons |= (eventButtons_ | latchedButtons_) & ~(kButtonWheelUp | kButtonWheelDown);
  latchedButtons_ = 0;
  // A scripted wheel takes precedence; the event wheel is used only when the step gave none, and
  // it is discarded in either case.
  if (eventWheel_ != 0 && state.wheelDelta == 0) state.wheelDelta = eventWheel_;
  eventWheel_ = 0;

  if (inputListener_) {
    inputListener_(state);
    // Whatever cursor position the listener leaves becomes the mouse position for the following
    // polls.
    mouseX_ = state.cursorX;
    mouseY_ = state.cursorY;
  }
}

void HeadlessHost::present(const uint32_t* pixels, int stride, int shakeOffset) {
  ++presents_;
  lastShake_ = shakeOffset;
  // A plain present marks the whole picture as changed; presentChanged overwrites this after it
  // calls present.
  lastChanged_ = {0, 0, 800, 600};
  lastFrame_.assign(800 * 600, 0);
  for (int y = 0; y < 600; ++y) {
    // Example: with shakeOffset 5, row 5 takes source row 0 and rows 0–4 stay black; with -5, row
    // 0 takes source row 5 and rows 595–599 stay black.
    int src = y - shakeOffset;  // positive offsets move the picture down
    if (src < 0 || src >= 600) continue;
    std::memcpy(&lastFrame_[static_cast<size_t>(y) * 800],
                pixels + static_cast<ptrdiff_t>(src) * stride, 800 * sizeof(uint32_t));
  }
  if (presentListener_) presentListener_(lastFrame_.data(), polls_);
}

BoxResult HeadlessHost::messageBox(const MessageBoxSpec& spec) {
  RecordedBox box;
  box.spec = spec;
  // A queued answer is consumed first, even by an Ok box, where it is then replaced by Ok. Without
  // one, a Yes/No box answers Yes while answerYes_ is set and otherwise takes the spec's default
  // button.
  if (!answers_.empty()) {
    box.answer = answers_.front();
    answers_.pop_front();
  } else if (spec.buttons == BoxButtons::YesNo) {
    box.answer = answerYes_ ? BoxResult::Yes : spec.defaultButton;
  } else {
    box.answer = BoxResult::Ok;
  }
  if (spec.buttons == BoxButtons::Ok) box.answer = BoxResult::Ok;
  // The box is stored before the listener runs, and the listener receives the stored copy.
  boxes_.push_back(box);
  if (boxListener_) boxListener_(boxes_.back());
  return box.answer;
}

void HeadlessHost::setMenuEnabled(std::string_view item, bool enabled) {
  // operator[] creates an unknown item with the MenuItemState defaults (enabled, visible,
  // unchecked) on its first mention.
  menus_[std::string(item)].enabled = enabled;
}
void HeadlessHost::setMenuVisible(std::string_view item, bool visible) {
  menus_[std::string(item)].visible = visible;
}
void HeadlessHost::setMenuChecked(std::string_view item, bool checked) {
  menus_[std::string(item)].checked = checked;
}
bool HeadlessHost::isMenuChecked(std::string_view item) {
  // The transparent comparator lets a string_view look the item up; an unknown item reads as
  // unchecked and is not created.
  auto it = menus_.find(item);
  return it != menus_.end() && it->second.checked;
}
void HeadlessHost::setMenuCaption(std::string_view item, std::string_view caption) {
  menus_[std::string(item)].caption = std::string(caption);
}
const MenuItemState& HeadlessHost::menu(std::string_view item) {
  // Asking for an unknown item creates it, so the defaults are returned.
  return menus_[std::string(item)];
}

std::string HeadlessJoystick::deviceName(int index) {
  return index >= 0 && index < deviceCount() ? names_[static_cast<size_t>(index)] : std::string();
}

bool HeadlessJoystick::open(int index) {
  if (index < 0 || index >= deviceCount()) return false;
  opened_ = index;
  return true;
}

bool HeadlessJoystick::poll(JoystickState& state) {
  // Both -1 (closed) and -2 (pulled out) fail the poll.
  if (opened_ < 0) return false;
  if (host_ != nullptr && !padSteps_.empty()) {
    // The step in force is the last one whose poll has come.
    state_ = {};
    for (const PadStep& step : padSteps_) {
      if (step.poll > host_->polls()) break;
      state_ = step.state;
    }
  }
  state = state_;
  return true;
}

bool HeadlessJoystick::rumble(uint16_t low, uint16_t high, uint32_t ms) {
  if (opened_ < 0 || !canRumble_) return false;
  rumbles_.push_back({low, high, ms});
  return true;
}

bool HeadlessJoystick::controllerLayout(int index, ControllerLayout& out) {
  auto it = layouts_.find(index);
  // A layout is reported only while its index is still within the plugged devices.
  if (index < 0 || index >= deviceCount() || it == layouts_.end()) return false;
  out = it->second;
  return true;
}

void HeadlessJoystick::unplug(int index) {
  if (index < 0 || index >= deviceCount()) return;
  // Devices after the pulled one move down by one, and opened_ follows them; if the pulled device
  // was the open one, opened_ becomes -2, so its polls fail.
  names_.erase(names_.begin() + index);
  layouts_.erase(index);
  if (opened_ == index)
    opened_ = -2;
  else if (opened_ > index)
    --opened_;
}

void HeadlessJoystick::setPadInput(std::vector<PadStep> steps, const HeadlessHost* host) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](const PadStep& a, const PadStep& b) { return a.poll < b.poll; });
  padSteps_ = std::move(steps);
  host_ = host;
}

void HeadlessTextRasterizer::drawText(uint32_t* pixels, int width, int height, int stride, int x,
                                      int y, std::string_view cp932, const FontSpec& font,
                                      uint32_t rgb) {
  // The run is recorded before either kind of drawing, so runs() lists every call.
  runs_.push_back({x, y, std::string(cp932), font, rgb});
  if (glyphs != nullptr) {
    glyphs->drawText(pixels, width, height, stride, x, y, cp932, font, rgb);
    return;
  }
  // Fill a small square per character cell so pictures show the text's place.
  int cell = std::max(2, font.pixelHeight / 2);
  int cx = x;
  for (size_t i = 0; i < cp932.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(cp932[i]);
    bool wide = isWideLead(b);
    int w = wide ? font.pixelHeight : font.pixelHeight / 2;
    if (b != ' ') {
      for (int yy = y + 2; yy < y + 2 + cell; ++yy)
        for (int xx = cx + 1; xx < cx + 1 + cell; ++xx)
          if (xx >= 0 && yy >= 0 && xx < width && yy < height)
            pixels[static_cast<ptrdiff_t>(yy) * stride + xx] = rgb;
    }
    cx += w;
    // A wide lead byte also consumes its trail byte, so each double-byte character advances once;
    // a space advances without any fill.
    if (wide) ++i;
  }
}

HeadlessPlatform::HeadlessPlatform(std::string gameFolder, std::string writableFolder)
    : files(std::move(gameFolder), std::move(writableFolder)) {
  // With the audio attached, each core sleep on the clock also mixes the audio.
  clock.attachAudio(&audio);
  // platform_ only borrows these members; textOut and speech stay null.
  platform_.clock = &clock;
  platform_.host = &host;
  platform_.files = &files;
  platform_.text = &text;
  platform_.audio = &audio;
  platform_.joystick = &joystick;
  platform_.shell = &shell;
  platform_.raster = &raster;
  platform_.log = &log;
  platform_.dialogs = &dialogs;
}

CommentAnswer HeadlessDialogs::saveComment(std::string_view preset) {
  RecordedDialog d;
  d.name = "saveComment";
  d.preset = std::string(preset);
  // Without a due step, the dialog answers OK with its preset unchanged.
  d.answer.ok = true;
  d.answer.text = d.preset;
  // Steps are kept in input order; the first whose poll has come answers.
  const uint64_t now = host_.polls();
  // The first due step in queue order answers and is removed, even when later steps are also due.
  // Its UTF-8 text is converted to CP932, and a cancelled answer carries empty text.
  for (auto it = steps_.begin(); it != steps_.end(); ++it) {
    if (it->poll > now) continue;
    d.answer.ok = it->ok;
    d.answer.text = it->ok ? codec_.toCp932(it->text) : std::string();
    steps_.erase(it);
    break;
  }
  // The dialog is recorded before the listener hears of it.
  dialogs_.push_back(d);
  if (listener_) listener_(d);
  return d.answer;
}

}  // namespace kobre::platform::headless
