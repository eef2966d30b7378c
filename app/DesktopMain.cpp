/*
 * Builds the desktop program's objects and wires them together. The constructor takes or makes the
 * Qt application, installs Japanese Qt translations, creates the main window and each platform
 * service, then fills platform_ with non-owning pointers to them. Desktop owns everything through
 * unique_ptrs, so the Platform it hands out is valid only while the Desktop lives. exec shows the
 * window and runs Qt's loop; runDesktopWindow does both with default options.
 */
#include "app/DesktopMain.h"

#include <QApplication>
#include <QTranslator>

#include "app/TMainForm.h"
#include "platform/posix/IconvTextCodec.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/StreamLog.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/QtPlayerAids.h"
#include "platform/qt/QtTextRasterizer.h"
#include "platform/qt/ScreenView.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlJoystick.h"

namespace kobre::app {

Desktop::Desktop(int& argc, char** argv, const DesktopOptions& options) {
  // ownApp_ stays empty when an application already exists. Because it is the first member
  // declared, it is destroyed after every other member, so nothing built here outlives an
  // application made here.
  if (!QCoreApplication::instance()) ownApp_ = std::make_unique<QApplication>(argc, argv);
  // Boxes and dialogs show Qt's standard buttons and the file and font
  // dialogs' own texts in Japanese, as the rest of the program, whatever the
  // desktop's language.
  qtTranslations_ = platform::qt::installJapaneseQtTranslations();
  form_ = std::make_unique<TMainForm>();
  clock_ = std::make_unique<platform::qt::QtClock>();
  // The host gets the form and its view, so form_ must exist first; the destructor resets host_
  // before form_ for the same reason.
  host_ = std::make_unique<platform::qt::QtHost>(form_.get(), form_->view());
  text_ = std::make_unique<platform::IconvTextCodec>();
  files_ = std::make_unique<platform::PosixFileSystem>(options.gameFolder, options.writableFolder);
  shell_ = std::make_unique<platform::PosixShell>(options.gameFolder, options.programFolder.empty()
                                                                          ? options.gameFolder
                                                                          : options.programFolder);
  raster_ = std::make_unique<platform::qt::QtTextRasterizer>(*text_);
  audio_ = std::make_unique<platform::sdl::SdlAudioDevice>();
  log_ = std::make_unique<platform::FileLog>();
  audio_->setLog(log_.get());
  joystick_ = std::make_unique<platform::sdl::SdlJoystick>();
  textOut_ = platform::qt::makeQtTextOut(log_.get());
  speech_ = platform::qt::makeQtSpeech();
  platform_.clock = clock_.get();
  platform_.host = host_.get();
  platform_.files = files_.get();
  platform_.text = text_.get();
  platform_.audio = audio_.get();
  platform_.joystick = joystick_.get();
  platform_.shell = shell_.get();
  platform_.raster = raster_.get();
  platform_.log = log_.get();
  platform_.textOut = textOut_.get();
  platform_.speech = speech_.get();
}

Desktop::~Desktop() {
  // The engine is gone by now; the window goes before the application.
  joystick_.reset();
  // This explicit reset matters: audio_ was given a pointer to log_, and log_ is declared after
  // audio_, so by member order the log would be destroyed first.
  audio_.reset();
  speech_.reset();
  textOut_.reset();
  host_.reset();
  form_.reset();
}

int Desktop::exec() {
  form_->show();
  return QApplication::exec();
}

std::unique_ptr<Desktop> createDesktop(int& argc, char** argv, const DesktopOptions& options) {
  return std::make_unique<Desktop>(argc, argv, options);
}

int runDesktopWindow(int& argc, char** argv) {
  auto desktop = createDesktop(argc, argv);
  return desktop->exec();
}

}  // namespace kobre::app
