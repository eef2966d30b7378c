/*
 * Owns the runtime and the objects start-up creates around it, and serves them to the main frame
 * through the FrameEngine calls. The constructor probes the processor and picks the blend
 * routines. The create and open calls then build the codec driver, back buffer, sprites, sound
 * device, channels and joypad, and loadTopScript installs the top lexer, whose pointer the runtime
 * also keeps. Most per-frame calls check for a missing back buffer, lexer or joypad and quietly do
 * nothing. The free functions at the end reach engine-only parts through dynamic_cast and give
 * null or false for any other engine.
 */
#include "app/frame/RuntimeEngine.h"

#include <cstring>

#include "app/frame/MainFrame.h"
#include "app/frame/PadAccess.h"
#include "app/frame/ProcessorAccess.h"
#include "common/Buttons.h"
#include "graphics/DIB.h"
#include "graphics/DIBitmap.h"
#include "script/Lexer.h"

namespace kobre::frame {

// objects_ is built from *runtime_, and members are initialised in declaration order, so runtime_
// must be declared before objects_.
RuntimeEngine::RuntimeEngine(const platform::Platform& platform)
    : platform_(platform), runtime_(std::make_unique<Runtime>(platform)), objects_(*runtime_) {
  // Made with the main window: the processor probe runs once, here.
  probeProcessor(processorInfo_);
  // MMX use follows the probe alone, and the blend table is chosen from the same probe result.
  useMmx_ = processorInfo_.hasMmx != 0;
  objects_.graphics.blend = &selectBlendRoutines(processorInfo_, useMmx_);
}

RuntimeEngine::~RuntimeEngine() {
  // Whatever start-up reached, in the shutdown order.
  releaseTopScript();
  releaseJoypad();
  releaseSoundChannels();
  releaseSoundDevice();
  releaseSprites();
  releaseBackBuffer();
  releaseCodecDriver();
  releaseArchives();
}

bool RuntimeEngine::createCodecDriver() {
  codec_ = std::make_unique<VorbisCodecDriver>(platform_.host);
  // Returns false when the codec module cannot be opened. codec_ stays set either way until
  // releaseCodecDriver resets it.
  return codec_->open("Vorbis.acm");
}

bool RuntimeEngine::createBackBuffer() {
  // windowed_ is passed so that a mode set before the back buffer existed still takes effect.
  return objects_.createBackBuffer(windowed_);
}

void RuntimeEngine::createSprites() {
  objects_.createSprites();
}

bool RuntimeEngine::createSoundDevice() {
  return objects_.createSoundDevice();
}

void RuntimeEngine::createSoundChannels() {
  objects_.createSoundChannels();
}

void RuntimeEngine::openJoypad() {
  // "JoyPad.inp" into the joypad, then the device it names; without a
  // joystick the poll simply reports no buttons.
  joypad_ = std::make_unique<Joypad>(platform_.joystick, platform_.host, platform_.clock);
  padConfig_ = std::make_unique<PadConfig>(*joypad_, platform_.files);
  padConfig_->startUp();
  // The runtime keeps only a raw pointer, which releaseJoypad clears before the joypad is
  // destroyed.
  runtime_->joypad = joypad_.get();
}

bool RuntimeEngine::loadTopScript(std::string_view name) {
  lexer_ = std::make_unique<Lexer>(runtime_.get());
  // Set before Load and kept even when Load returns false.
  runtime_->topLexer = lexer_.get();
  return lexer_->Load(name, &runtime_->gameState, true);
}

void RuntimeEngine::setSkip(bool on) {
  // Ignored until a script has been loaded.
  if (lexer_) lexer_->SetSkip(on);
}

void RuntimeEngine::setFonts(const platform::FontSpec& message, const platform::FontSpec& small) {
  // Text sprites keep pointers to the runtime's fonts: change them in place.
  runtime_->messageFont = message;
  runtime_->smallFont = small;
}

void RuntimeEngine::setWindowed(bool windowed) {
  // Remembered even without a back buffer, for createBackBuffer and isWindowed to use.
  windowed_ = windowed;
  if (DIB* back = objects_.backBuffer()) back->setWindowed(windowed);
}

bool RuntimeEngine::isWindowed() {
  DIB* back = objects_.backBuffer();
  // Once the back buffer exists, its answer wins over the remembered flag.
  return back ? back->isWindowed() : windowed_;
}

bool RuntimeEngine::step() {
  // False with no lexer, as well as when Step returns false.
  return lexer_ && lexer_->Step();
}

void RuntimeEngine::updateSound() {
  if (SoundChannels* channels = objects_.channels()) channels->pollUpdate();
}

bool RuntimeEngine::pollJoypad(uint32_t& buttons) {
  // buttons is zeroed first, so a false return never leaves stale bits.
  buttons = 0;
  if (!joypad_ || !joypad_->poll()) return false;
  buttons = joypad_->pressedButtons();
  return true;
}

void RuntimeEngine::setMouse(int x, int y) {
  runtime_->cursorX = x;
  runtime_->cursorY = y;
  // The lexer keeps its own copy of the cursor, so both copies are updated.
  if (lexer_) {
    lexer_->mouseX = x;
    lexer_->mouseY = y;
  }
}

void RuntimeEngine::compose() {
  // Does nothing unless both the back buffer and the sprites exist.
  if (objects_.backBuffer() && objects_.sprites())
    objects_.backBuffer()->compose(*objects_.sprites());
}

void RuntimeEngine::setShake(int offset) {
  if (DIB* back = objects_.backBuffer()) back->setShake(offset);
}

bool RuntimeEngine::present(platform::Host* /*host*/) {
  DIB* back = objects_.backBuffer();
  if (!back) return false;
  back->present();
  return true;
}

bool RuntimeEngine::reloadTitleScript() {
  if (!lexer_) return false;
  // The context that runs now is the one the waiting command belongs to:
  // it is loaded anew in place, never replaced, and the wait leaves at its
  // next poll.
  const bool loaded = lexer_->Load(kOpenScript, &runtime_->gameState, true);
  // Sprites and channels are released whether or not the load succeeded.
  lexer_->ReleaseAllSprites();
  lexer_->ReleaseAllChannels();
  return loaded;
}

bool RuntimeEngine::captureScreen(std::vector<uint32_t>& pixels) {
  DIB* back = objects_.backBuffer();
  // Composes first so the capture holds the current frame. A failed compose returns false and
  // leaves pixels untouched.
  if (!back || !objects_.sprites() || !back->compose(*objects_.sprites())) return false;
  const DIBitmap* surface = back->surface();
  // The copy reads kScreenWidth × kScreenHeight values starting at row 0, so a surface of any
  // other size returns false.
  if (!surface || surface->width() != kScreenWidth || surface->height() != kScreenHeight)
    return false;
  const uint32_t* src = surface->pixels(0);
  pixels.assign(src, src + static_cast<size_t>(kScreenWidth) * kScreenHeight);
  return true;
}

bool RuntimeEngine::currentLine(int& number, std::string& textCp932) {
  if (!lexer_) return false;
  number = lexer_->lineNumber;
  // Bounded by the buffer's size, so an unterminated line stops at its end.
  textCp932.assign(lexer_->lineText, strnlen(lexer_->lineText, sizeof lexer_->lineText));
  return true;
}

void RuntimeEngine::releaseTopScript() {
  // The runtime's pointer is cleared before the lexer is destroyed.
  runtime_->topLexer = nullptr;
  lexer_.reset();
}

void RuntimeEngine::releaseJoypad() {
  runtime_->joypad = nullptr;
  // The settings object writes "JoyPad.inp" as it goes, while the joypad
  // still exists.
  if (padConfig_ && !padConfig_->saveSettings())
    runtime_->writeFailures.report(kPadSettingsFileName, platform_.files);
  padConfig_.reset();
  if (joypad_) joypad_->release();
  joypad_.reset();
}

void RuntimeEngine::releaseSoundChannels() {
  objects_.releaseSoundChannels();
}

void RuntimeEngine::releaseSoundDevice() {
  objects_.releaseSoundDevice();
}

void RuntimeEngine::releaseSprites() {
  objects_.releaseSprites();
}

void RuntimeEngine::releaseBackBuffer() {
  objects_.releaseBackBuffer();
}

void RuntimeEngine::releaseCodecDriver() {
  codec_.reset();
}

void RuntimeEngine::releaseArchives() {
  runtime_->scriptArchive.close();
  runtime_->imageArchive.close();
  runtime_->soundArchive.close();
}

void RuntimeEngine::releaseFonts() {
  // The fonts are plain values of the runtime; nothing to free.
}

std::unique_ptr<FrameEngine> createRuntimeEngine(const platform::Platform& platform) {
  return std::make_unique<RuntimeEngine>(platform);
}

PadConfig* enginePadConfig(FrameEngine& engine) {
  // Null for any engine that is not a RuntimeEngine.
  auto* runtimeEngine = dynamic_cast<RuntimeEngine*>(&engine);
  return runtimeEngine != nullptr ? runtimeEngine->padConfig() : nullptr;
}

bool engineProcessor(FrameEngine& engine, ProcessorInfo& info, bool& useMmx) {
  auto* runtimeEngine = dynamic_cast<RuntimeEngine*>(&engine);
  if (runtimeEngine == nullptr) return false;
  info = runtimeEngine->processorInfo();
  useMmx = runtimeEngine->useMmx();
  return true;
}

Joypad* engineJoypad(FrameEngine& engine) {
  // Null until openJoypad has run, and again after releaseJoypad.
  return engine.runtime().joypad;
}

void connectFrame(MainFrame& frame, FrameEngine& engine) {
  Runtime& runtime = engine.runtime();
  // The hooks capture frame by reference, so the frame must outlive the runtime's use of them.
  runtime.frame.pollInput = [&frame] { return frame.pollInput(); };
  runtime.frame.present = [&frame] {
    frame.present();
    // True while the window is not closing.
    return !frame.closing();
  };
  runtime.frame.presentShaken = [&frame](int offset) {
    frame.presentShaken(offset);
    return !frame.closing();
  };
}

}  // namespace kobre::frame
