// The desktop's assembly: every platform piece is there and wired to the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "app/DesktopMain.h"
#include "app/TMainForm.h"
#include "platform/qt/QtHost.h"
#include "platform/qt/ScreenView.h"
#include "tests/platform/qt/DesktopTestApp.h"

namespace kobre::app {
namespace {

TEST(DesktopMainTest, BuildsThePlatformAroundTheWindow) {
  test::desktopApp();
  int argc = 1;
  char name[] = "kobre";
  char* argv[] = {name, nullptr};
  auto desktop = createDesktop(argc, argv, DesktopOptions{"/tmp", "", ""});
  platform::Platform& p = desktop->platform();
  EXPECT_NE(p.clock, nullptr);
  EXPECT_EQ(p.host, &desktop->host());
  EXPECT_NE(p.files, nullptr);
  EXPECT_NE(p.text, nullptr);
  EXPECT_NE(p.audio, nullptr);
  EXPECT_NE(p.joystick, nullptr);
  EXPECT_NE(p.shell, nullptr);
  EXPECT_NE(p.raster, nullptr);
  EXPECT_FALSE(desktop->form().isVisible());  // shown by the entry, not here
  // The host presents into this window's client area.
  std::vector<uint32_t> picture(800 * 600, 0x00FF00);
  p.host->present(picture.data(), 800, 0);
  EXPECT_EQ(desktop->form().view()->frame().pixel(400, 300) & 0xFFFFFF, 0x00FF00u);
  EXPECT_TRUE(p.host->isMenuChecked("MnWindow"));
}

// The interface is Japanese on any desktop: Qt's standard buttons too. The
// check runs in a child process started with LANG=C.UTF-8, so that the
// locale Qt reads at start is not Japanese.
TEST(DesktopTranslations, StandardButtonsAreJapaneseUnderCLocale) {
  const std::string command =
      "LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE= KOBRE_TRANSLATIONS_CHILD=1 /proc/" +
      std::to_string(::getpid()) +
      "/exe --gtest_filter=DesktopTranslationsChild.* --gtest_also_run_disabled_tests 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pclose(pipe);
  if (out.find("[  SKIPPED ] 1 test") != std::string::npos)
    GTEST_SKIP() << "Qt's Japanese translations are not installed (qt6-translations-l10n)";
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(DesktopTranslationsChild, DISABLED_YesAndNoInJapanese) {
  if (!std::getenv("KOBRE_TRANSLATIONS_CHILD")) GTEST_SKIP() << "run by the test above";
  ASSERT_NE(QLocale::system().language(), QLocale::Japanese);
  test::desktopApp();
  if (!platform::qt::installJapaneseQtTranslations())
    GTEST_SKIP() << "Qt's Japanese translations are not installed";
  int argc = 1;
  char name[] = "kobre";
  char* argv[] = {name, nullptr};
  auto desktop = createDesktop(argc, argv, DesktopOptions{"/tmp", "", ""});
  QMessageBox box;
  platform::qt::configureMessageBox(box, {"KOBRE ver 1.32", "?", platform::BoxButtons::YesNo,
                                          platform::BoxIcon::Question, platform::BoxResult::No});
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")))
      << box.button(QMessageBox::No)->text().toStdString();
}

}  // namespace
}  // namespace kobre::app
