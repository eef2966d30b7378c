// Program entry of the runtime: one copy at a time, then the desktop window
// or, with --headless, the same engine on the headless platform.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopMain.h"
#include "app/DesktopMenuDialogs.h"
#include "app/DesktopWatch.h"
#include "app/DialogMenu.h"
#include "app/FolderLock.h"
#include "app/GameFolder.h"
#include "app/HeadlessOptions.h"
#include "app/HeadlessRunner.h"
#include "app/LintCommand.h"
#include "app/TComForm.h"
#include "app/TDrvForm.h"
#include "app/TFlagForm.h"
#include "app/TMainForm.h"
#include "app/TNameForm.h"
#include "app/TOptionForm.h"
#include "app/frame/EngineFactory.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MenuCommands.h"
#include "app/frame/OptionSettings.h"
#include "app/frame/PadAccess.h"
#include "modules/LoadedCodecs.h"
#include "platform/posix/InstanceLock.h"
#include "platform/posix/QuitSignals.h"
#include "platform/posix/RaiseChannel.h"
#include "platform/qt/QtHost.h"
#include "script/Runtime.h"

#ifndef KOBRE_DEMO_DIR
#define KOBRE_DEMO_DIR "."
#endif
// The installed demo game, relative to the installed program's folder.
#ifndef KOBRE_INSTALLED_DEMO
#define KOBRE_INSTALLED_DEMO ""
#endif

namespace {

using namespace kobre;

// The desktop main window as the frame logic sees it.
class DesktopWindow : public frame::FrameWindow {
 public:
  explicit DesktopWindow(app::TMainForm& form) : form_(form) {}
  void setCaption(std::string_view utf8) override {
    form_.setWindowTitle(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }
  void applyDisplayMode(bool windowed) override { form_.applyDisplayMode(windowed); }
  // Full screen never changes the display's own mode here.
  void restoreDesktopMode() override {}
  std::string chooseDrive(const std::vector<std::string>& roots) override {
    // Made when first needed: most games never ask.
    if (!drives_) drives_ = std::make_unique<app::TDrvForm>(&form_);
    return drives_->choose(roots);
  }

 private:
  app::TMainForm& form_;
  std::unique_ptr<app::TDrvForm> drives_;
};

// raiseSocket: where a second copy asks for the window (empty: nowhere).
int runDesktop(int& argc, char** argv, std::string gameFolder, bool debugMenu,
               const std::string& raiseSocket, platform::QuitSignals& quitSignals) {
  // No game named and none found where the program looks: the player picks
  // a folder (the application must exist before the dialog).
  std::unique_ptr<QApplication> chooserApp;
  std::unique_ptr<QTranslator> chooserTranslations;
  if (gameFolder.empty()) {
    chooserApp = std::make_unique<QApplication>(argc, argv);
    chooserTranslations = platform::qt::installJapaneseQtTranslations();
    gameFolder = app::chooseGameFolder();
    if (gameFolder.empty()) return 0;
  }
  // Nor does the desktop write a folder a headless run is writing.
  platform::InstanceLock folderLock;
  if (!app::lockDesktopFolder(gameFolder, folderLock, std::cerr)) return 1;
  app::DesktopOptions options;
  options.gameFolder = gameFolder;
  auto desktop = app::createDesktop(argc, argv, options);
  // A module that cannot be opened says so in the desktop's log (while the
  // log lives: standard error again before it goes).
  modules::setModuleLog(desktop->platform().log);
  struct ModuleLogReset {
    ~ModuleLogReset() { modules::setModuleLog(nullptr); }
  } moduleLogReset;
  QApplication::setApplicationName(QString::fromUtf8("Vellind Game System"));
  app::TMainForm& form = desktop->form();
  DesktopWindow window(form);
  // The dialogs the engine opens answer the joypad once start-up made it.
  frame::FrameEngine* running = nullptr;
  app::QtDialogs engineDialogs(&form, *desktop->platform().text, [&running] {
    return running ? frame::engineJoypad(*running) : nullptr;
  });
  desktop->platform().dialogs = &engineDialogs;
  auto enginePtr = frame::createRuntimeEngine(desktop->platform());
  frame::FrameEngine& engine = *enginePtr;
  running = &engine;
  frame::MainFrame mainFrame(desktop->platform(), engine, window);
  frame::connectFrame(mainFrame, engine);
  // The options, name and flag dialogs, made once with the window.
  frame::OptionSettings optionSettings(engine.runtime());
  optionSettings.repaint = [&] { mainFrame.present(); };
  // The option, name and flag dialogs are made when first opened: the first
  // picture needs none of them.
  std::unique_ptr<app::TNameForm> nameForm;
  std::unique_ptr<app::TOptionForm> optionForm;
  std::unique_ptr<app::TFlagForm> flagForm;
  auto openForm = [&](const char* item) {
    if (!optionForm) {
      nameForm = std::make_unique<app::TNameForm>(optionSettings, *desktop->platform().text, &form);
      optionForm = std::make_unique<app::TOptionForm>(optionSettings, *nameForm, &form);
      flagForm = std::make_unique<app::TFlagForm>(engine.runtime().gameState, &form);
    }
    app::openDialogMenu(item, *optionForm, *flagForm);
  };

  std::error_code ec;
  mainFrame.setFolderAvailable(std::filesystem::is_directory(gameFolder, ec));
  form.onCloseQuery = [&] { return mainFrame.closeQuery(); };
  form.onToggleDisplayMode = [&] { mainFrame.toggleDisplayMode(); };
  app::DesktopMenuDialogs dialogs(form, desktop->platform(), engine,
                                  std::filesystem::absolute(gameFolder, ec).string());
  dialogs.openOptions = [&] { openForm("MnOption"); };
  dialogs.openFlags = [&] { openForm("MnFlag"); };
  frame::MenuCommands commands(desktop->platform(), mainFrame, engine, dialogs);
  form.onMenu = [&](const QString& item) { commands.run(item.toStdString()); };
  if (debugMenu) {
    if (QAction* debug = form.menuItem("MnDebug")) debug->setVisible(true);
  }
  form.onClosed = [&] {
    mainFrame.setClosing();
    QCoreApplication::quit();
  };
  // A quit signal is a confirmed quit; a second copy's start raises this window.
  app::DesktopWatch watch;
  watch.watchQuitSignals(quitSignals, [&] { mainFrame.quitBySignal(); });
  if (!raiseSocket.empty() && !watch.listenForRaise(raiseSocket, [&] {
        desktop->platform().log->write("a second copy was started: raising the window");
        app::raiseWindow(form);
      }))
    desktop->platform().log->write("no raise socket (" + watch.raiseError() + ")");
  mainFrame.windowCreated();
  // The two posted start messages: start-up, then the frame loop.
  QTimer::singleShot(0, &form, [&] {
    // Ask for the focus: without a window manager (a bare X server) nobody
    // else would give it, and an inactive window does not run its script.
    form.activateWindow();
    if (!mainFrame.startUp()) {
      mainFrame.paint();  // sees closing and closes the window
      return;
    }
    QTimer::singleShot(0, &form, [&] { mainFrame.runMainLoop(); });
  });
  int code = desktop->exec();
  mainFrame.destroy();
  if (mainFrame.startUpFailed()) {
    // The boxes said what failed; the terminal learns which folder it was.
    std::cerr << "kobre: the game in " << gameFolder << " could not be started\n";
    return app::kExitStartUpFailed;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which
  // the writers report in their box, instead of the signal ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Ctrl+C, kill and the desktop's logout quit as the menu does: the
  // settings and "Read.dat" are written. A second signal ends at once.
  platform::QuitSignals quitSignals;
  if (!args.empty() && args[0] == "--headless") {
    (void)quitSignals.install();
    // Headless runs take no desktop lock: the runner locks the folder it
    // writes to, so runs of other game folders go side by side.
    args.erase(args.begin());
    std::string demo = app::findDemoFolder(KOBRE_INSTALLED_DEMO, KOBRE_DEMO_DIR);
    if (demo.empty()) demo = KOBRE_DEMO_DIR;  // reported as missing by the run
    const int code = app::runHeadlessCommand(args, demo, std::cout, std::cerr,
                                             [] { return platform::QuitSignals::received() != 0; });
    // After the orderly shutdown the run still ends by its signal, so that
    // whoever sent it sees the status it always saw.
    if (const int quitSignal = platform::QuitSignals::received()) {
      std::cout.flush();
      platform::QuitSignals::endBy(quitSignal);
    }
    return code;
  }
  if (!args.empty() && args[0] == "--lint") {
    args.erase(args.begin());
    return app::runLintCommand(args, std::cout, std::cerr);
  }

  // The desktop's own arguments: one game folder ("--" before one that
  // starts with "-"), --help and --version.
  std::string gameFolder;
  bool folderGiven = false, optionsEnd = false, debugMenu = false;
  for (const std::string& arg : args) {
    if (!optionsEnd && arg == "--help") {
      std::cout << app::kobreUsage();
      return 0;
    }
    if (!optionsEnd && arg == "--version") {
      std::cout << frame::kFrameCaption << "\n";
      return 0;
    }
    if (!optionsEnd && arg == "--debug-menu") {
      debugMenu = true;
    } else if (!optionsEnd && arg == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      std::cerr << "kobre: unknown option " << arg << " (see kobre --help)\n";
      return app::kExitUsage;
    } else if (folderGiven) {
      std::cerr << "kobre: more than one game folder: " << arg << " (see kobre --help)\n";
      return app::kExitUsage;
    } else {
      gameFolder = arg;
      folderGiven = true;
    }
  }
  if (!folderGiven) gameFolder = app::findDemoFolder(KOBRE_INSTALLED_DEMO, KOBRE_DEMO_DIR);

  // A second copy ends at once, with no window and no message of its own;
  // it asks the running copy to bring its window to the front (when that
  // fails, nothing else changes). A lock that cannot be made does not keep
  // the game from starting.
  (void)quitSignals.install();
  platform::InstanceLock lock;
  const std::string lockPath = platform::InstanceLock::defaultPath();
  std::string raiseSocket = platform::raiseSocketPath(lockPath);
  switch (lock.acquire(lockPath)) {
    case platform::InstanceLock::Result::Acquired:
      break;
    case platform::InstanceLock::Result::HeldElsewhere:
      platform::askToRaise(raiseSocket);
      return 1;
    case platform::InstanceLock::Result::Unavailable:
      std::cerr << "kobre: no single-instance lock (" << lock.error() << "); starting anyway\n";
      raiseSocket.clear();
      break;
  }

  // Qt sees only the program name: the game folder is ours.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  return runDesktop(qtArgc, qtArgv, gameFolder, debugMenu, raiseSocket, quitSignals);
}
