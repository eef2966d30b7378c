/*
 * Builds the settings dialog as six tabs of bars, check boxes and spin boxes, and moves values
 * between them and frame::OptionSettings. Every bar made by makeBar gets a Track entry. The
 * constructor's makeLive calls mark the colour, transparency, volume and read-text brightness bars
 * as live, so a drag reaches the engine at once through applyTrackValue and the label shows the
 * value the engine applied. FormShow fills every control on each non-spontaneous show and takes a
 * snapshot of the live values. OK commits the rest as DeferredValues and ExtraSettings, while
 * Cancel or Escape sends the snapshot back through the live bars.
 */
#include "app/TOptionForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/TNameForm.h"

namespace kobre::app {

namespace {

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent) {
  auto* box = new QCheckBox(u(caption), parent);
  box->setObjectName(name);
  return box;
}

QLabel* valueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // A minimum width and right alignment keep values from one to three digits in a steady column.
  label->setMinimumWidth(28);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// A bar with the two end captions under it.
QWidget* withEnds(QSlider* bar, const char* low, const char* high, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  // With no margins and no row gap, the captions sit right under the bar's ends.
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(0);
  // The bar is re-parented into the box and spans both grid columns, with the low caption under
  // its left end and the high one under its right.
  bar->setParent(box);
  grid->addWidget(bar, 0, 0, 1, 2);
  grid->addWidget(new QLabel(u(low), box), 1, 0, Qt::AlignLeft);
  grid->addWidget(new QLabel(u(high), box), 1, 1, Qt::AlignRight);
  return box;
}

}  // namespace

// Every bar starts as a non-live Track with no label; the Readed track is only a placeholder until
// makeLive replaces the entry. Bars never passed to makeLive (message speed, skip wait, fade) keep
// live false, so applyTrackValue only moves them.
QSlider* TOptionForm::makeBar(const char* name, int min, int max, int page, QWidget* parent) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(min, max);
  bar->setPageStep(page);
  bar->setSingleStep(1);
  bar->setTickPosition(QSlider::TicksBelow);
  // Ticks fall at every page step, for example every 16 on a 0–255 bar.
  bar->setTickInterval(page);
  tracks_.push_back({bar, nullptr, false, frame::LiveTrack::Readed});
  return bar;
}

// One row per bar: its caption, the bar from 0 to max and its value label.
void TOptionForm::addBarRows(QGridLayout* grid, QWidget* parent, int max, int page,
                             std::initializer_list<BarRow> rows) {
  // row.bar and row.label write through to the form members the row names, which is how TbRed,
  // LbRed and the others get set.
  int r = 0;
  for (const BarRow& row : rows) {
    grid->addWidget(new QLabel(u(row.caption), parent), r, 0);
    row.bar = makeBar(row.barName, 0, max, page, parent);
    row.label = valueLabel(row.labelName, parent);
    grid->addWidget(row.bar, r, 1);
    grid->addWidget(row.label, r, 2);
    ++r;
  }
}

// makeLive finds the entry makeBar added and swaps in the label and the real track. A bar missing
// from tracks_ still gets the connection, but applyTrackValue ignores it.
void TOptionForm::makeLive(QSlider* bar, QLabel* label, frame::LiveTrack track) {
  for (Track& t : tracks_)
    if (t.bar == bar) t = {bar, label, true, track};
  // valueChanged also fires for setValue, so applying_ makes the handler skip the changes
  // applyTrackValue makes itself.
  connect(bar, &QSlider::valueChanged, this, [this, bar](int value) {
    if (!applying_) applyTrackValue(bar, value);
  });
}

// A linear search over the tracked bars; null for any bar not made through makeBar.
const TOptionForm::Track* TOptionForm::trackOf(const QSlider* bar) const {
  for (const Track& t : tracks_)
    if (t.bar == bar) return &t;
  return nullptr;
}

TOptionForm::TOptionForm(frame::OptionSettings& options, TNameForm& nameForm, QWidget* parent)
    : QDialog(parent), options_(options), nameForm_(nameForm) {
  setObjectName("OptionForm");
  setWindowTitle(u("KOBRE 設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  // These build every Tb and Lb member that the makeLive calls below use, so they must run first.
  buildMessagePage();
  buildSkipPage();
  buildWindowPage();
  buildSoundPage();
  buildOtherPage();
  buildExtraPage();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtOk = new QPushButton(u("OK"), this);
  BtOk->setObjectName("BtOk");
  BtOk->setDefault(true);
  BtCansel = new QPushButton(u("キャンセル"), this);
  BtCansel->setObjectName("BtCansel");
  buttons->addWidget(BtOk);
  buttons->addWidget(BtCansel);
  layout->addLayout(buttons);

  // Eight live bars. TbMsgSpeed, TbSkipWait and TbFade stay deferred and are read only on OK.
  makeLive(TbReaded, LbReaded, frame::LiveTrack::Readed);
  makeLive(TbRed, LbRed, frame::LiveTrack::Red);
  makeLive(TbGreen, LbGreen, frame::LiveTrack::Green);
  makeLive(TbBlue, LbBlue, frame::LiveTrack::Blue);
  makeLive(TbAlpha, LbAlpha, frame::LiveTrack::Alpha);
  makeLive(TbBgm, LbBgm, frame::LiveTrack::Bgm);
  makeLive(TbSe, LbSe, frame::LiveTrack::Se);
  makeLive(TbVoice, LbVoice, frame::LiveTrack::Voice);

  connect(BtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
  connect(BtCansel, &QPushButton::clicked, this, [this] { BtCanselClick(); });
  // BtName sits in the hidden PnName box, so BtHeroName is the button users see; both open the
  // name form.
  connect(BtName, &QPushButton::clicked, this, [this] { BtNameClick(); });
  connect(BtHeroName, &QPushButton::clicked, this, [this] { BtNameClick(); });
  setFixedSize(419, 319);
}

// メッセージ
void TOptionForm::buildMessagePage() {
  auto* page = new QWidget;
  page->setObjectName("TsMessage");
  auto* v = new QVBoxLayout(page);
  auto* speed = new QGroupBox(u("メッセージの速度"), page);
  speed->setObjectName("GbMsgSpeed");
  auto* sv = new QVBoxLayout(speed);
  // Four speed steps, 0 to 3, one per page.
  TbMsgSpeed = makeBar("TbMsgSpeed", 0, 3, 1, speed);
  sv->addWidget(withEnds(TbMsgSpeed, "遅い", "最速", speed));
  v->addWidget(speed);

  PnName = new QGroupBox(u("主人公の名前"), page);
  PnName->setObjectName("PnName");
  auto* nv = new QHBoxLayout(PnName);
  EdName = new QLineEdit(PnName);
  EdName->setObjectName("EdName");
  // Read-only: the hero name changes only through the name form.
  EdName->setReadOnly(true);
  BtName = new QPushButton(u("変更"), PnName);
  BtName->setObjectName("BtName");
  nv->addWidget(EdName);
  nv->addWidget(BtName);
  v->addWidget(PnName);
  // The name box is built but hidden; BtHeroName below is the visible way to the name form.
  PnName->hide();

  auto* readed = new QGroupBox(u("既読時の処理"), page);
  readed->setObjectName("GbReaded");
  auto* rg = new QGridLayout(readed);
  CbReaded = checkBox("CbReaded", "既読ならメッセージの色を落とす", readed);
  rg->addWidget(CbReaded, 0, 0, 1, 3);
  rg->addWidget(new QLabel(u("明るさ"), readed), 1, 0);
  // Brightness runs 0–255 in pages of 16. It is made live in the constructor and is also read back
  // on OK as messageReadedLumi.
  TbReaded = makeBar("TbReaded", 0, 255, 16, readed);
  rg->addWidget(TbReaded, 1, 1);
  LbReaded = valueLabel("LbReaded", readed);
  rg->addWidget(LbReaded, 1, 2);
  v->addWidget(readed);

  BtHeroName = new QPushButton(u("主人公の名前の変更..."), page);
  BtHeroName->setObjectName("BtHeroName");
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BtHeroName);
  v->addLayout(row);
  v->addStretch();
  PageControl->addTab(page, u("メッセージ"));
}

// スキップ
void TOptionForm::buildSkipPage() {
  auto* page = new QWidget;
  page->setObjectName("TsSkip");
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(u("スキップ時の処理"), page);
  group->setObjectName("GbSkip");
  auto* g = new QGridLayout(group);
  g->addWidget(new QLabel(u("待ち時間"), group), 0, 0, Qt::AlignTop);
  // Skip wait runs 0 to 10 in steps of 1, captioned as zero and ten seconds.
  TbSkipWait = makeBar("TbSkipWait", 0, 10, 1, group);
  g->addWidget(withEnds(TbSkipWait, "０秒", "１０秒", group), 0, 1);
  CbSkipVoice = checkBox("CbSkipVoice", "音声もスキップする", group);
  CbSkipEffect = checkBox("CbSkipEffect", "画面効果もスキップする", group);
  CbSkipCancel = checkBox("CbSkipCancel", "バックログに入ったらスキップ解除", group);
  CbSkipUnread = checkBox("CbSkipUnread", "未読位置だったらスキップ解除", group);
  // The four check boxes take rows 1 to 4 under the wait bar and span both columns.
  int r = 1;
  for (QCheckBox* box : {CbSkipVoice, CbSkipEffect, CbSkipCancel, CbSkipUnread})
    g->addWidget(box, r++, 0, 1, 2);
  v->addWidget(group);
  v->addStretch();
  PageControl->addTab(page, u("スキップ"));
}

// ウィンドウ
void TOptionForm::buildWindowPage() {
  auto* page = new QWidget;
  page->setObjectName("TsWindow");
  auto* v = new QVBoxLayout(page);
  auto* colour = new QGroupBox(u("ウィンドウの色"), page);
  colour->setObjectName("GbWindowColor");
  auto* g = new QGridLayout(colour);
  // The three colour rows share one grid, each 0–255 with pages of 16.
  addBarRows(g, colour, 255, 16,
             {{TbRed, LbRed, "TbRed", "LbRed", "赤"},
              {TbGreen, LbGreen, "TbGreen", "LbGreen", "緑"},
              {TbBlue, LbBlue, "TbBlue", "LbBlue", "青"}});
  v->addWidget(colour);
  // Transparency sits outside the colour group, in its own grid on the page.
  auto* alpha = new QGridLayout;
  alpha->addWidget(new QLabel(u("透明度"), page), 0, 0);
  TbAlpha = makeBar("TbAlpha", 0, 255, 16, page);
  LbAlpha = valueLabel("LbAlpha", page);
  alpha->addWidget(TbAlpha, 0, 1);
  alpha->addWidget(LbAlpha, 0, 2);
  v->addLayout(alpha);
  v->addStretch();
  PageControl->addTab(page, u("ウィンドウ"));
}

// サウンド
void TOptionForm::buildSoundPage() {
  auto* page = new QWidget;
  page->setObjectName("TsSound");
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(u("ボリューム"), page);
  group->setObjectName("GbVolume");
  auto* g = new QGridLayout(group);
  // Volumes run 0–100 with page steps of 10.
  addBarRows(g, group, 100, 10,
             {{TbBgm, LbBgm, "TbBgm", "LbBgm", "音楽"},
              {TbSe, LbSe, "TbSe", "LbSe", "ＳＥ"},
              {TbVoice, LbVoice, "TbVoice", "LbVoice", "音声"}});
  v->addWidget(group);
  v->addStretch();
  PageControl->addTab(page, u("サウンド"));
}

// その他
void TOptionForm::buildOtherPage() {
  auto* page = new QWidget;
  page->setObjectName("TsOther");
  auto* v = new QVBoxLayout(page);
  CbOverWriteCheck = checkBox("CbOverWriteCheck", "セーブ時に上書きの確認をする", page);
  v->addWidget(CbOverWriteCheck);
  auto* fade = new QGroupBox(u("画面効果の速度"), page);
  fade->setObjectName("GbFade");
  auto* fv = new QVBoxLayout(fade);
  // Effect speed starts at 1, not 0, with ticks every 16.
  TbFade = makeBar("TbFade", 1, 128, 16, fade);
  fv->addWidget(withEnds(TbFade, "遅い", "最速", fade));
  v->addWidget(fade);
  CbNextVoice = checkBox("CbNextVoice", "次の音声が再生されるまで音声を止めない", page);
  v->addWidget(CbNextVoice);
  v->addStretch();
  PageControl->addTab(page, u("その他"));
}

// 拡張: what players bring from other engines; taken on OK like the rest.
void TOptionForm::buildExtraPage() {
  auto* page = new QWidget;
  page->setObjectName("TsExtra");
  auto* v = new QVBoxLayout(page);
  // A local helper for the spin boxes; like the helpers above, it sets the object name.
  auto spin = [](const char* name, int min, int max, int step, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    box->setSingleStep(step);
    return box;
  };
  auto* autoGroup = new QGroupBox(u("オートモードの待ち時間（ミリ秒）"), page);
  autoGroup->setObjectName("GbAuto");
  auto* ag = new QGridLayout(autoGroup);
  // The base wait moves in steps of 100 and the per-character wait in steps of 10; their upper
  // ends are kAutoWaitMax and kAutoWaitPerCharMax.
  SpAutoWait = spin("SpAutoWait", 0, kAutoWaitMax, 100, autoGroup);
  SpAutoWaitChar = spin("SpAutoWaitChar", 0, kAutoWaitPerCharMax, 10, autoGroup);
  ag->addWidget(new QLabel(u("基本"), autoGroup), 0, 0);
  ag->addWidget(SpAutoWait, 0, 1);
  ag->addWidget(new QLabel(u("１文字ごと"), autoGroup), 0, 2);
  ag->addWidget(SpAutoWaitChar, 0, 3);
  v->addWidget(autoGroup);

  auto* text = new QGroupBox(u("メッセージのテキスト"), page);
  text->setObjectName("GbTextOut");
  auto* tg = new QGridLayout(text);
  CbClipboard = checkBox("CbClipboard", "クリップボードにコピーする", text);
  CbWebSocket = checkBox("CbWebSocket", "WebSocket で送る（127.0.0.1）", text);
  // The port is limited to 1–65535, so 0 cannot be chosen.
  SpWebSocketPort = spin("SpWebSocketPort", 1, 65535, 1, text);
  tg->addWidget(CbClipboard, 0, 0, 1, 3);
  tg->addWidget(CbWebSocket, 1, 0);
  tg->addWidget(new QLabel(u("ポート"), text), 1, 1, Qt::AlignRight);
  tg->addWidget(SpWebSocketPort, 1, 2);
  v->addWidget(text);

  CbSpeech = checkBox("CbSpeech", "メッセージを読み上げる（V キーでも切り替え）", page);
  v->addWidget(CbSpeech);
  v->addStretch();
  PageControl->addTab(page, u("拡張"));
}

void TOptionForm::applyTrackValue(QSlider* bar, int value) {
  const Track* t = trackOf(bar);
  if (t == nullptr) return;
  // applying_ brackets the setValue so the valueChanged handler from makeLive does not call back
  // in.
  applying_ = true;
  bar->setValue(value);
  applying_ = false;
  // A deferred bar only moves here; nothing reaches the engine until OK.
  if (!t->live) return;
  // The bar's own range limits the value; the engine applies what it shows.
  const int applied = options_.applyTrackValue(t->track, bar->value());
  if (t->label) t->label->setText(QString::number(applied));
}

// Runs on every non-spontaneous show, so each opening starts from the engine's current values
// rather than from what was left in the controls.
void TOptionForm::FormShow() {
  using frame::LiveTrack;
  const frame::DeferredValues d = options_.deferredValues();
  TbMsgSpeed->setValue(d.messageSpeed);
  // Live bars go through applyTrackValue, so the engine receives the value again and the labels
  // are filled.
  applyTrackValue(TbRed, options_.trackValue(LiveTrack::Red));
  applyTrackValue(TbGreen, options_.trackValue(LiveTrack::Green));
  applyTrackValue(TbBlue, options_.trackValue(LiveTrack::Blue));
  applyTrackValue(TbAlpha, options_.trackValue(LiveTrack::Alpha));
  applyTrackValue(TbBgm, options_.trackValue(LiveTrack::Bgm));
  applyTrackValue(TbSe, options_.trackValue(LiveTrack::Se));
  applyTrackValue(TbVoice, options_.trackValue(LiveTrack::Voice));
  TbSkipWait->setValue(d.skipWait);
  TbFade->setValue(d.effectSpeed);
  // The snapshot for Cancel, read from the engine after the live bars were set; Cancel sends it
  // back to the seven colour, transparency and volume bars.
  shownValues_ = options_.shownValues();
  CbSkipVoice->setChecked(d.skipVoice);
  CbSkipEffect->setChecked(d.skipEffect);
  CbSkipCancel->setChecked(d.skipCancel);
  CbSkipUnread->setChecked(d.skipUnread);
  CbOverWriteCheck->setChecked(d.saveOverWriteCheck);
  CbNextVoice->setChecked(d.voiceNext);
  CbReaded->setChecked(d.messageReaded);
  // The brightness bar is live, but its starting value comes from the deferred set.
  applyTrackValue(TbReaded, d.messageReadedLumi);
  EdName->setText(nameForm_.heroNameText());
  // Extras come from their own settings struct and are committed separately on OK.
  const ExtraSettings e = options_.extraValues();
  SpAutoWait->setValue(e.autoWait);
  SpAutoWaitChar->setValue(e.autoWaitPerChar);
  CbClipboard->setChecked(e.clipboard);
  CbWebSocket->setChecked(e.webSocket);
  SpWebSocketPort->setValue(e.webSocketPort);
  CbSpeech->setChecked(e.speech);
}

// Live values are already in the engine, so only the deferred controls and the extras are
// collected here. commit runs first, then commitExtra, then the dialog closes as accepted.
void TOptionForm::BtOkClick() {
  frame::DeferredValues d;
  d.messageSpeed = TbMsgSpeed->value();
  d.skipWait = TbSkipWait->value();
  d.effectSpeed = TbFade->value();
  d.skipVoice = CbSkipVoice->isChecked();
  d.skipEffect = CbSkipEffect->isChecked();
  d.skipCancel = CbSkipCancel->isChecked();
  d.skipUnread = CbSkipUnread->isChecked();
  d.saveOverWriteCheck = CbOverWriteCheck->isChecked();
  d.voiceNext = CbNextVoice->isChecked();
  d.messageReaded = CbReaded->isChecked();
  // The brightness also travels as a deferred value, even though dragging the bar has already
  // applied it.
  d.messageReadedLumi = TbReaded->value();
  options_.commit(d);
  ExtraSettings e;
  e.autoWait = SpAutoWait->value();
  e.autoWaitPerChar = SpAutoWaitChar->value();
  e.clipboard = CbClipboard->isChecked();
  e.webSocket = CbWebSocket->isChecked();
  e.webSocketPort = SpWebSocketPort->value();
  e.speech = CbSpeech->isChecked();
  options_.commitExtra(e);
  accept();
}

// Each snapshot value passes through applyTrackValue, so the engine and the labels go back to
// where they were when the dialog opened. Deferred controls need nothing, since they were never
// sent.
void TOptionForm::BtCanselClick() {
  applyTrackValue(TbRed, shownValues_.red);
  applyTrackValue(TbGreen, shownValues_.green);
  applyTrackValue(TbBlue, shownValues_.blue);
  applyTrackValue(TbAlpha, shownValues_.alpha);
  applyTrackValue(TbBgm, shownValues_.bgm);
  applyTrackValue(TbSe, shownValues_.se);
  applyTrackValue(TbVoice, shownValues_.voice);
  reject();
}

// Runs the name form modally, then shows whatever name it holds afterwards, whether changed or
// not.
void TOptionForm::BtNameClick() {
  nameForm_.exec();
  EdName->setText(nameForm_.heroNameText());
}

void TOptionForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system's own shows (restored from an icon) are no new showing.
  if (!event->spontaneous()) FormShow();
}

void TOptionForm::keyPressEvent(QKeyEvent* event) {
  // Escape is the Cancel button; the close box (reject) keeps what is live.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // click() emits clicked, so Escape takes exactly the Cancel button's path.
    BtCansel->click();
    return;
  }
  // Other keys, including Enter for the default OK button, go to QDialog.
  QDialog::keyPressEvent(event);
}

}  // namespace kobre::app
