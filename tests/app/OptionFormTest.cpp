// The options dialog on the offscreen platform over a runtime with music
// playing and the message box on screen: live bars act at once, Cancel puts
// them back, OK writes the rest, the close box keeps only what is live.
#include "tests/app/DialogFixture.h"
// Qt after the engine's headers.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/DialogMenu.h"
#include "app/TFlagForm.h"
#include "app/TNameForm.h"
#include "app/TOptionForm.h"

namespace kobre::app {
namespace {

// Fixture over DialogFixture, which supplies options, headless, runtime and the slot, screen and
// sound helpers used below. Members are initialised in declaration order, so nameForm is declared
// first: form keeps a reference to it.
class OptionFormTest : public testing::DialogFixture {
 protected:
  TNameForm nameForm{options, headless.text};
  // Both dialogs share the same options object, so a hero name changed through nameForm is what
  // form's name field reads back.
  TOptionForm form{options, nameForm};

  // Returns null when no child has that object name, so callers that may meet a missing name must
  // check before use, as the range test does.
  QSlider* bar(const char* name) { return form.findChild<QSlider*>(name); }
  // Dereferences the lookup without a check, so it is only for label names known to exist; it
  // returns the label's current text, the decimal value of its bar.
  QString label(const char* name) { return form.findChild<QLabel*>(name)->text(); }
};

// Pins the layout: title, fixed size, the six tabs in order, every bar's range and page step, the
// check box captions, the value labels and the buttons.
TEST_F(OptionFormTest, HasEveryControlWithItsRange) {
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("KOBRE 設定"));
  EXPECT_EQ(form.size(), QSize(419, 319));
  ASSERT_EQ(form.PageControl->count(), 6);
  const char* tabs[] = {"メッセージ", "スキップ", "ウィンドウ", "サウンド", "その他", "拡張"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(form.PageControl->tabText(i), QString::fromUtf8(tabs[i]));
  struct Bar {
    const char* name;
    int min, max, page;
  };
  // Each row is name, minimum, maximum, page step; TbFade alone starts at 1 rather than 0.
  const Bar bars[] = {
      {"TbMsgSpeed", 0, 3, 1}, {"TbReaded", 0, 255, 16}, {"TbSkipWait", 0, 10, 1},
      {"TbRed", 0, 255, 16},   {"TbGreen", 0, 255, 16},  {"TbBlue", 0, 255, 16},
      {"TbAlpha", 0, 255, 16}, {"TbBgm", 0, 100, 10},    {"TbSe", 0, 100, 10},
      {"TbVoice", 0, 100, 10}, {"TbFade", 1, 128, 16},
  };
  // ASSERT_NE ends the test on a missing slider before any member call on a null pointer.
  for (const Bar& b : bars) {
    QSlider* s = bar(b.name);
    ASSERT_NE(s, nullptr) << b.name;
    EXPECT_EQ(s->minimum(), b.min) << b.name;
    EXPECT_EQ(s->maximum(), b.max) << b.name;
    EXPECT_EQ(s->pageStep(), b.page) << b.name;
  }
  struct Box {
    const char* name;
    const char* caption;
  };
  const Box boxes[] = {
      {"CbReaded", "既読ならメッセージの色を落とす"},
      {"CbSkipVoice", "音声もスキップする"},
      {"CbSkipEffect", "画面効果もスキップする"},
      {"CbSkipCancel", "バックログに入ったらスキップ解除"},
      {"CbSkipUnread", "未読位置だったらスキップ解除"},
      {"CbOverWriteCheck", "セーブ時に上書きの確認をする"},
      {"CbNextVoice", "次の音声が再生されるまで音声を止めない"},
  };
  for (const Box& b : boxes) {
    auto* c = form.findChild<QCheckBox*>(b.name);
    ASSERT_NE(c, nullptr) << b.name;
    EXPECT_EQ(c->text(), QString::fromUtf8(b.caption));
  }
  // Only the bars that print their value have a label; speed, skip wait and fade have none here.
  for (const char* name :
       {"LbReaded", "LbRed", "LbGreen", "LbBlue", "LbAlpha", "LbBgm", "LbSe", "LbVoice"})
    EXPECT_NE(form.findChild<QLabel*>(name), nullptr) << name;
  EXPECT_EQ(form.BtOk->text(), "OK");
  EXPECT_TRUE(form.BtOk->isDefault());
  EXPECT_EQ(form.BtCansel->text(), QString::fromUtf8("キャンセル"));
  EXPECT_EQ(form.BtName->text(), QString::fromUtf8("変更"));
  EXPECT_TRUE(form.EdName->isReadOnly());
  // isVisible is false until show, so every visibility check comes after it.
  form.show();
  // The name panel stays hidden; the visible button reaches the name dialog.
  EXPECT_FALSE(form.PnName->isVisible());
  EXPECT_EQ(form.PnName->title(), QString::fromUtf8("主人公の名前"));
  EXPECT_TRUE(form.BtHeroName->isVisible());
  // The read-only name field is filled at show from the name dialog's state; here that is the
  // fixture's starting hero name.
  EXPECT_EQ(form.EdName->text(), QString::fromUtf8("遥斗"));
  form.close();
}

// Settings are written before show, because show is what loads them into the controls; nothing is
// read at construction.
TEST_F(OptionFormTest, ShowingStartsFromTheSettings) {
  Settings& s = runtime.settings;
  s.messageSpeed = 2;
  s.skipWait = 7;
  s.effectSpeed = 40;
  s.messageReadedLumi = 99;
  s.windowRed = 10;
  s.windowAlpha = 200;
  s.volumeSe = 55;
  s.skipVoice = true;
  s.voiceNext = true;
  s.saveOverWriteCheck = false;
  form.show();
  EXPECT_EQ(form.TbMsgSpeed->value(), 2);
  EXPECT_EQ(form.TbSkipWait->value(), 7);
  EXPECT_EQ(form.TbFade->value(), 40);
  EXPECT_EQ(form.TbReaded->value(), 99);
  // Each value label follows its bar, so a loaded 99 also shows as "99".
  EXPECT_EQ(label("LbReaded"), "99");
  EXPECT_EQ(form.TbRed->value(), 10);
  EXPECT_EQ(label("LbRed"), "10");
  EXPECT_EQ(label("LbAlpha"), "200");
  EXPECT_EQ(label("LbSe"), "55");
  EXPECT_TRUE(form.CbSkipVoice->isChecked());
  EXPECT_TRUE(form.CbNextVoice->isChecked());
  EXPECT_FALSE(form.CbOverWriteCheck->isChecked());
  // shownValues reports the live values as loaded at show, alpha 200 and se 55 here.
  EXPECT_EQ(form.shownValues().alpha, 200);
  EXPECT_EQ(form.shownValues().se, 55);
  form.close();
}

// The music bar is live: each value goes at once to the settings, the playing track's volume and
// its device level via volumeToHundredthsDb.
TEST_F(OptionFormTest, MusicBarChangesTheVolumeAtOnceAndCancelRestoresIt) {
  runtime.settings.volumeBgm = 80;
  playMusic();
  form.show();
  form.TbBgm->setValue(30);
  EXPECT_EQ(runtime.settings.volumeBgm, 30);
  EXPECT_EQ(bgm().volume(), 30);
  EXPECT_EQ(bgm().deviceVolume(), volumeToHundredthsDb(30));
  EXPECT_EQ(label("LbBgm"), "30");
  // A page of the keyboard is ten.
  form.TbBgm->setFocus();
  QTest::keyClick(form.TbBgm, Qt::Key_PageDown);
  EXPECT_EQ(bgm().volume(), 20);
  EXPECT_TRUE(bgm().isPlaying());
  // Cancel hides the dialog and puts settings and device back to the 80 loaded at show; playback
  // is never stopped.
  form.BtCansel->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(runtime.settings.volumeBgm, 80);
  EXPECT_EQ(bgm().volume(), 80);
  EXPECT_EQ(bgm().deviceVolume(), volumeToHundredthsDb(80));
  EXPECT_TRUE(bgm().isPlaying());
}

// Red 255 at alpha 128 over black leaves the red byte of the box pixel at (400, 450) below 0xF0;
// at alpha 255 the pixel is pure 0xFF0000.
TEST_F(OptionFormTest, OpacityBarChangesTheBoxOnScreenAndOkKeepsIt) {
  runtime.settings.windowRed = 255;
  runtime.settings.windowAlpha = 128;
  showBoxes();
  form.show();
  const uint32_t before = shown(400, 450);
  EXPECT_NE(before, 0u);
  EXPECT_LT(before >> 16, 0xF0u);  // half-transparent red over black
  const int paintsBefore = repaints;
  form.TbAlpha->setValue(255);
  // The repaint counter only grows if the live change asks the screen to redraw.
  EXPECT_GT(repaints, paintsBefore);
  EXPECT_EQ(slot(5).opacity(), 255);
  EXPECT_EQ(shown(400, 450), 0xFF0000u);
  EXPECT_EQ(label("LbAlpha"), "255");
  // The colour too, on both boxes; the backlog's box stays opaque.
  form.TbBlue->setValue(255);
  EXPECT_EQ(shown(400, 450), 0xFF00FFu);
  EXPECT_EQ(shown(10, 10), 0xFF00FFu);
  EXPECT_EQ(slot(20).boxStyle(), 2);
  // OK writes the live values into the settings and leaves the boxes as they are on screen.
  form.BtOk->click();
  EXPECT_EQ(runtime.settings.windowAlpha, 255);
  EXPECT_EQ(runtime.settings.windowBlue, 255);
  EXPECT_EQ(slot(5).opacity(), 255);
  EXPECT_EQ(shown(400, 450), 0xFF00FFu);
}

// Slot 21 gets a blank 30 x 30 picture that does not carry DIBSprite::kBoxName; a colour change
// must leave it loaded, and its pixel at (710, 10) stays 0.
TEST_F(OptionFormTest, ColourChangesLeaveOtherPicturesInTheBoxSlots) {
  // A screen's own picture in slot 21 is no box to rebuild.
  ASSERT_TRUE(slot(21).createBlank(30, 30));
  slot(21).setPosition(700, 0);
  form.show();
  form.TbGreen->setValue(255);
  EXPECT_TRUE(slot(21).isLoaded());
  EXPECT_NE(slot(21).name(), DIBSprite::kBoxName);
  EXPECT_EQ(shown(710, 10), 0u);
  form.close();
}

// Speed, skip and switch controls are not live: Cancel leaves every such setting as it was, and
// the second show loads them back from the settings.
TEST_F(OptionFormTest, SpeedAndSwitchesTakeEffectOnlyOnOk) {
  runtime.settings.messageSpeed = 1;
  form.show();
  form.TbMsgSpeed->setValue(3);
  form.TbSkipWait->setValue(9);
  // The switch is flipped from its current state, so the test does not depend on which way it
  // starts.
  form.CbSkipEffect->setChecked(!runtime.settings.skipEffect);
  form.BtCansel->click();
  EXPECT_EQ(runtime.settings.messageSpeed, 1);
  // Settings{} gives the values a fresh settings object holds, which these fields never left.
  EXPECT_EQ(runtime.settings.skipWait, Settings{}.skipWait);
  EXPECT_EQ(runtime.settings.skipEffect, Settings{}.skipEffect);

  form.show();
  EXPECT_EQ(form.TbMsgSpeed->value(), 1);
  form.TbMsgSpeed->setValue(3);
  form.TbSkipWait->setValue(9);
  form.TbFade->setValue(100);
  // The readed-lumi bar has a label but is not live: the setting changes only at OK.
  form.TbReaded->setValue(64);
  EXPECT_EQ(runtime.settings.messageReadedLumi, Settings{}.messageReadedLumi);
  form.CbReaded->setChecked(false);
  form.CbSkipVoice->setChecked(true);
  form.CbSkipEffect->setChecked(true);
  form.CbSkipCancel->setChecked(false);
  form.CbSkipUnread->setChecked(false);
  form.CbOverWriteCheck->setChecked(false);
  form.CbNextVoice->setChecked(true);
  form.BtOk->click();
  const Settings& s = runtime.settings;
  EXPECT_EQ(s.messageSpeed, 3);
  EXPECT_EQ(s.skipWait, 9);
  EXPECT_EQ(s.effectSpeed, 100);
  EXPECT_EQ(s.messageReadedLumi, 64);
  EXPECT_FALSE(s.messageReaded);
  EXPECT_TRUE(s.skipVoice);
  EXPECT_TRUE(s.skipEffect);
  EXPECT_FALSE(s.skipCancel);
  EXPECT_FALSE(s.skipUnread);
  EXPECT_FALSE(s.saveOverWriteCheck);
  EXPECT_TRUE(s.voiceNext);
}

// The extra page reads runtime.extra, not the settings; per-character wait 80, port 6677 and the
// unchecked boxes come from the extra values this runtime starts with.
TEST_F(OptionFormTest, ExtraPageShowsTheExtraSettingsAndOkWritesThem) {
  runtime.extra.autoWait = 2000;
  runtime.extra.clipboard = true;
  form.show();
  EXPECT_EQ(form.SpAutoWait->value(), 2000);
  EXPECT_EQ(form.SpAutoWaitChar->value(), 80);
  EXPECT_TRUE(form.CbClipboard->isChecked());
  EXPECT_FALSE(form.CbWebSocket->isChecked());
  EXPECT_EQ(form.SpWebSocketPort->value(), 6677);
  EXPECT_FALSE(form.CbSpeech->isChecked());
  // The auto wait spin stops at kAutoWaitMax and the port spin at 65535.
  EXPECT_EQ(form.SpAutoWait->maximum(), kAutoWaitMax);
  EXPECT_EQ(form.SpWebSocketPort->maximum(), 65535);
  form.SpAutoWait->setValue(500);
  form.CbClipboard->setChecked(false);
  // Cancel drops every extra change: auto wait stays 2000 and clipboard stays on.
  form.BtCansel->click();
  EXPECT_EQ(runtime.extra.autoWait, 2000);
  EXPECT_TRUE(runtime.extra.clipboard);

  form.show();
  form.SpAutoWait->setValue(500);
  form.SpAutoWaitChar->setValue(40);
  form.CbClipboard->setChecked(false);
  form.CbSpeech->setChecked(true);
  form.SpWebSocketPort->setValue(7123);
  // OK writes every extra control; webSocket stays false because it was never checked.
  form.BtOk->click();
  EXPECT_EQ(runtime.extra.autoWait, 500);
  EXPECT_EQ(runtime.extra.autoWaitPerChar, 40);
  EXPECT_FALSE(runtime.extra.clipboard);
  EXPECT_TRUE(runtime.extra.speech);
  EXPECT_EQ(runtime.extra.webSocketPort, 7123);
  EXPECT_FALSE(runtime.extra.webSocket);
}

// The close box keeps what is already live (red and music) and drops the rest: speed and switch
// fall back to what the settings held.
TEST_F(OptionFormTest, CloseBoxKeepsLiveChangesAndDropsTheRest) {
  runtime.settings.volumeBgm = 90;
  playMusic();
  showBoxes();
  form.show();
  form.TbRed->setValue(200);
  form.TbBgm->setValue(40);
  form.TbMsgSpeed->setValue(3);
  form.CbSkipVoice->setChecked(true);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(runtime.settings.windowRed, 200);
  EXPECT_EQ(runtime.settings.volumeBgm, 40);
  EXPECT_EQ(bgm().volume(), 40);
  // Shifting right by 16 leaves the red byte of the box pixel, the 200 just set.
  EXPECT_EQ(shown(10, 10) >> 16, 200u);
  EXPECT_EQ(runtime.settings.messageSpeed, 0);
  EXPECT_FALSE(runtime.settings.skipVoice);
}

// Escape acts as the Cancel button: the dialog hides and the live green bar returns to 5.
TEST_F(OptionFormTest, EscapeIsTheCancelButton) {
  runtime.settings.windowGreen = 5;
  form.show();
  form.TbGreen->setValue(77);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(runtime.settings.windowGreen, 5);
}

TEST_F(OptionFormTest, NameButtonEditsTheHeroName) {
  form.show();
  // The name dialog runs modally from the click, so its input is queued on the event loop first;
  // the zero-delay timer fires inside that modal loop, and click returns only after its OK.
  QTimer::singleShot(0, &nameForm, [this] {
    nameForm.EdName->setText(QString::fromUtf8("かなた"));
    nameForm.BtOk->click();
  });
  form.BtHeroName->click();
  // The hero name is stored as Shift-JIS, so the expected text goes through sj.
  EXPECT_EQ(heroName(), sj("かなた"));
  EXPECT_EQ(form.EdName->text(), QString::fromUtf8("かなた"));
  // The hidden panel's button opens the same dialog.
  QTimer::singleShot(0, &nameForm, [this] { nameForm.Button1->click(), nameForm.BtOk->click(); });
  form.BtName->click();
  EXPECT_EQ(heroName(), kSjisDefaultHeroName);
  form.close();
}

// openDialogMenu returns true for the two item names it handles and false for MnPad.
TEST_F(OptionFormTest, MenuItemsOpenTheOptionsAndTheFlagViewer) {
  TFlagForm flags(runtime.gameState);
  // MnOption opens the dialog modally, so the checks and the OK click are queued before the call
  // and run inside its loop.
  QTimer::singleShot(0, &form, [this] {
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isModal());
    form.BtOk->click();
  });
  EXPECT_TRUE(openDialogMenu("MnOption", form, flags));
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(openDialogMenu("MnFlag", form, flags));
  EXPECT_TRUE(flags.isVisible());
  EXPECT_FALSE(flags.isModal());
  EXPECT_FALSE(openDialogMenu("MnPad", form, flags));
  flags.close();
}

}  // namespace
}  // namespace kobre::app
