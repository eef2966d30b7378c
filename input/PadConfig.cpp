/*
 * Keeps the joypad assignment of each logical button and moves it between the joypad object, the
 * pad settings file and a settings dialog. The assignments live in joypad_; PadConfig itself holds
 * only the device number, the force-feedback flag and the last code seen by capture. startUp loads
 * the file, then opens and selects the device, and applies the controller's own layout only when
 * no settings file existed. capture binds one pressed control to the focused edit per press.
 * saveSettings writes current() back, leaving other lines in the file in place.
 */
#include "input/PadConfig.h"

#include "common/Buttons.h"
#include "platform/FileSystem.h"

namespace kobre {

namespace {

// The order in which a capture tries the controls: right, left, down, up,
// then buttons 0 to 15.
constexpr int32_t kFirstCaptureCode = kPadCodeRight;
// Capture tries every code from kFirstCaptureCode through 15, so buttons 16 and up can never be
// captured.
constexpr int32_t kLastCaptureCode = 15;

// A layout control reported as none becomes kPadUnassigned; any other value passes through
// unchanged.
int32_t layoutCode(int control) {
  return control == platform::ControllerLayout::kLayoutNone ? kPadUnassigned : control;
}

bool isButton(int control) {
  return control >= 0 && control <= 31;
}

}  // namespace

PadSettings defaultPadSettings() {
  PadSettings s;
  // Index order follows controllerPadCodes: the four directions, then Ok=1, Cancel=2, Control=6,
  // Center=0, WheelUp=7, WheelDown=5, Load=8, Save=9.
  s.codes = {kPadCodeUp, kPadCodeDown, kPadCodeLeft, kPadCodeRight, 1, 2, 6, 0, 7, 5, 8, 9};
  return s;
}

std::array<int32_t, kLogicalButtonCount> controllerPadCodes(const platform::ControllerLayout& l) {
  std::array<int32_t, kLogicalButtonCount> codes{};
  // The d-pad when it is made of buttons; otherwise the stick.
  if (isButton(l.dpadUp) && isButton(l.dpadDown) && isButton(l.dpadLeft) && isButton(l.dpadRight)) {
    codes[0] = l.dpadUp;
    codes[1] = l.dpadDown;
    codes[2] = l.dpadLeft;
    codes[3] = l.dpadRight;
  } else {
    codes[0] = kPadCodeUp;
    codes[1] = kPadCodeDown;
    codes[2] = kPadCodeLeft;
    codes[3] = kPadCodeRight;
  }
  codes[4] = layoutCode(l.south);           // Ok
  codes[5] = layoutCode(l.east);            // Cancel
  codes[6] = layoutCode(l.west);            // Control: message skip
  codes[7] = layoutCode(l.north);           // Center: replay the voice
  codes[8] = layoutCode(l.back);            // WheelUp: log back
  codes[9] = layoutCode(l.start);           // WheelDown: log forward
  codes[10] = layoutCode(l.leftShoulder);   // Load
  codes[11] = layoutCode(l.rightShoulder);  // Save
  return codes;
}

PadSettings readPadSettings(const ProfileFile& f, const PadSettings& defaults) {
  PadSettings s;
  s.deviceNumber = f.readInteger("Device", "Number", defaults.deviceNumber);
  for (size_t i = 0; i < kPadButtonKeys.size(); ++i)
    s.codes[i] = f.readInteger("Buttons", kPadButtonKeys[i], defaults.codes[i]);
  // Read and write both use the section name "ForthFeedBack" as spelled, so changing it in one
  // place would lose the stored flag.
  s.forceFeedback = f.readBool("ForthFeedBack", "Enable", defaults.forceFeedback);
  return s;
}

void writePadSettings(ProfileFile& f, const PadSettings& s) {
  f.writeInteger("Device", "Number", s.deviceNumber);
  for (size_t i = 0; i < kPadButtonKeys.size(); ++i)
    f.writeInteger("Buttons", kPadButtonKeys[i], s.codes[i]);
  f.writeBool("ForthFeedBack", "Enable", s.forceFeedback);
}

std::string padCodeName(int32_t code) {
  switch (code) {
    case kPadCodeUp:
      return "Up";
    case kPadCodeDown:
      return "Down";
    case kPadCodeLeft:
      return "Left";
    case kPadCodeRight:
      return "Right";
    default:
      // Codes 0 to 15 become "B0" to "B15". Any other code, kPadUnassigned included, gives an
      // empty name, so the edit shows blank.
      if (code >= 0 && code <= 15) return "B" + std::to_string(code);
      return {};
  }
}

PadSettings PadConfig::current() const {
  PadSettings s;
  s.deviceNumber = deviceNumber_;
  for (int i = 0; i < kLogicalButtonCount; ++i)
    s.codes[static_cast<size_t>(i)] = joypad_.assignment(logicalButtonBit(i));
  s.forceFeedback = forceFeedback_;
  return s;
}

PadSettings PadConfig::defaults() const {
  PadSettings d = defaultPadSettings();
  // The current device number is kept so a file without a Device key does not change the
  // selection.
  d.deviceNumber = deviceNumber_;
  return d;
}

void PadConfig::loadSettings(std::string_view name) {
  ProfileFile file;
  std::vector<uint8_t> bytes;
  // With no file, or one that fails to read, the profile stays empty and every value falls back to
  // defaults().
  if (files_ != nullptr && files_->readAll(name, bytes)) file.load(bytes);
  const PadSettings s = readPadSettings(file, defaults());
  deviceNumber_ = s.deviceNumber;
  for (int i = 0; i < kLogicalButtonCount; ++i)
    joypad_.assign(logicalButtonBit(i), s.codes[static_cast<size_t>(i)]);
  forceFeedback_ = s.forceFeedback;
  joypad_.setForceFeedback(forceFeedback_);
}

void PadConfig::startUp() {
  // Checked before loading, because the layout below is applied only when no file was there.
  const bool hadFile = files_ != nullptr && files_->exists(kPadSettingsFileName);
  loadSettings(kPadSettingsFileName);
  joypad_.open();
  joypad_.selectDevice(deviceNumber_);
  platform::ControllerLayout layout;
  // The layout overrides the defaults just loaded, but it is not saved here.
  if (!hadFile && joypad_.isReady() && joypad_.controllerLayout(deviceNumber_, layout)) {
    const auto codes = controllerPadCodes(layout);
    for (int i = 0; i < kLogicalButtonCount; ++i)
      joypad_.assign(logicalButtonBit(i), codes[static_cast<size_t>(i)]);
  }
}

bool PadConfig::saveSettings() {
  if (files_ == nullptr) return false;
  // Lines others put into the file stay; our keys are rewritten in order.
  ProfileFile file;
  std::vector<uint8_t> bytes;
  if (files_->readAll(kPadSettingsFileName, bytes))
    file.load(bytes);
  else if (files_->exists(kPadSettingsFileName))
    return false;  // not read whole: what else it holds is not thrown away
  writePadSettings(file, current());
  const std::vector<uint8_t> out = file.save();
  return files_->writeAtomic(kPadSettingsFileName, out);
}

PadView PadConfig::refresh() const {
  PadView v;
  if (joypad_.deviceCount() > 0) {
    for (int i = 0; i < joypad_.deviceCount(); ++i) {
      std::string name = joypad_.deviceName(i);
      // Listing stops at the first empty name, so later devices are not shown.
      if (name.empty()) break;
      v.devices.push_back(std::move(name));
    }
    v.selected = deviceNumber_;
  }
  if (v.devices.empty()) {
    // With no devices, a single placeholder entry is shown as selected.
    v.devices.emplace_back(kPadNoDevice);
    v.selected = 0;
  }
  for (int i = 0; i < kLogicalButtonCount; ++i)
    v.edits[static_cast<size_t>(i)] = padCodeName(joypad_.assignment(logicalButtonBit(i)));
  v.forceFeedbackAvailable = joypad_.forceFeedbackAvailable();
  v.forceFeedbackLabel =
      std::string(v.forceFeedbackAvailable ? kPadFFAvailable : kPadFFUnavailable);
  v.forceFeedbackChecked = forceFeedback_;
  return v;
}

PadCapture PadConfig::capture(int focusedEdit, bool deleteHeld) {
  PadCapture result;
  if (!joypad_.poll()) return result;
  int32_t code = kPadNothingPressed;
  for (int32_t c = kFirstCaptureCode; c <= kLastCaptureCode; ++c) {
    if (joypad_.isRawPressed(c)) {
      code = c;
      break;
    }
  }
  // Holding delete overrides any press, so the focused edit is cleared instead of bound.
  if (deleteHeld) code = kPadUnassigned;
  // A control held down is taken once.
  if (code == lastSeenCode_) return result;
  // Updated even when focus is invalid below. After a release, kPadNothingPressed is stored, so
  // pressing the same control again binds again.
  lastSeenCode_ = code;
  if (code == kPadNothingPressed) return result;
  if (focusedEdit < 0 || focusedEdit >= kLogicalButtonCount) return result;
  result.bound = true;
  result.edit = focusedEdit;
  result.code = code;
  result.text = padCodeName(code);
  joypad_.assign(logicalButtonBit(focusedEdit), code);
  // This may equal kLogicalButtonCount when the last edit was bound.
  result.nextFocus = focusedEdit + 1;  // after the last edit: the close button
  return result;
}

void PadConfig::recognizeAgain() {
  joypad_.open();
  joypad_.selectDevice(deviceNumber_);
}

void PadConfig::selectDevice(int index) {
  // Only the device changes; the assignments in joypad_ stay as they were.
  deviceNumber_ = index;
  joypad_.selectDevice(index);
}

}  // namespace kobre
