#include "app/HeadlessGlyphs.h"

#include <QGuiApplication>
#include <cstdio>

#include "platform/qt/QtTextRasterizer.h"

namespace kobre::app {

std::unique_ptr<platform::TextRasterizer> makeDesktopGlyphs(platform::TextCodec& codec) {
  if (QCoreApplication::instance() == nullptr) {
    // Qt's notes about the session (its runtime folder, the platform) are no
    // concern of a headless run, whose output game makers' scripts read; only
    // its errors go to standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kobre: Qt: %s\n", text.toLocal8Bit().constData());
    });
    static int argc = 3;
    static char name[] = "kobre", option[] = "-platform", platformName[] = "offscreen";
    static char* argv[] = {name, option, platformName, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
  }
  return std::make_unique<platform::qt::QtTextRasterizer>(codec);
}

}  // namespace kobre::app
