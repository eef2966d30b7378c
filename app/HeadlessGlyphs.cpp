#include "app/HeadlessGlyphs.h"

#include <QGuiApplication>

#include "platform/qt/QtTextRasterizer.h"

namespace kobre::app {

std::unique_ptr<platform::TextRasterizer> makeDesktopGlyphs(platform::TextCodec& codec) {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 3;
    static char name[] = "kobre", option[] = "-platform", platformName[] = "offscreen";
    static char* argv[] = {name, option, platformName, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
  }
  return std::make_unique<platform::qt::QtTextRasterizer>(codec);
}

}  // namespace kobre::app
