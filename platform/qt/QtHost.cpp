/*
 * Adapts the engine's Host interface to a Qt main window and its ScreenView. Both are held through
 * QPointer, so calls that reach them do nothing once those widgets are gone. Event pumping first
 * lets the view send out a frame it held back, and the present calls pass pixel buffers on with
 * the changed areas turned into QRects. Message boxes run modally and give the keyboard focus back
 * to the game. Menu items are found by objectName and cached, and the screen queries use the
 * window's screen or else the primary one.
 */
#include "platform/qt/QtHost.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <algorithm>

#include "platform/qt/QtInput.h"
#include "platform/qt/ScreenView.h"

namespace kobre::platform::qt {

namespace {

// BoxIcon::None, like any value not listed, falls out of the switch to NoIcon.
QMessageBox::Icon qtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// A string_view need not end in a NUL, so its length is passed explicitly.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void configureMessageBox(QMessageBox& box, const MessageBoxSpec& spec) {
  box.setWindowTitle(qs(spec.caption));
  box.setText(qs(spec.text));
  // Plain text, so a '<' in the message is shown as written and never read as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setIcon(qtIcon(spec.icon));
  if (spec.buttons == BoxButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // A Yes/No question only ever defaults to one of its own buttons.
    box.setDefaultButton(spec.defaultButton == BoxResult::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape answers No whatever the default button is.
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
}

// The caller owns the result and keeps it alive as long as the translations should apply; null
// when loading or installing fails, and then the unique_ptr deletes the translator.
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qtbase_ja.qm" and the like, tried for each of the locale's languages.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
    return nullptr;
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

std::unique_ptr<QTranslator> installJapaneseQtTranslations() {
  return installQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
}

// input_ is created here and deleted by the destructor; it watches the application's events from
// construction on.
QtHost::QtHost(QWidget* window, ScreenView* view)
    : window_(window), view_(view), input_(new QtInput(view)) {}

QtHost::~QtHost() {
  delete input_;
}

void QtHost::pumpEvents() {
  // A frame held back for the display's refresh goes out once that is due.
  if (view_) view_->showDue();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtHost::waitEvents() {
  // Nothing may stay held back while the program sleeps.
  if (view_) view_->showDue(true);
  // Blocks until at least one event arrives.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool QtHost::isActive() {
  return window_ && window_->isActiveWindow();
}

void QtHost::readInput(InputState& state) {
  input_->read(state);
}

void QtHost::present(const uint32_t* pixels, int stride, int shakeOffset) {
  if (view_) view_->showFrame(pixels, stride, shakeOffset);
}

void QtHost::presentChanged(const uint32_t* pixels, int stride, int shakeOffset,
                            const FrameArea& changed) {
  // FrameArea ends are exclusive: x0 10 and x1 30 give width 20, and a reversed area gives an
  // empty rect.
  if (view_)
    view_->showChangedFrame(pixels, stride, shakeOffset,
                            QRect(changed.x0, changed.y0, std::max(changed.x1 - changed.x0, 0),
                                  std::max(changed.y1 - changed.y0, 0)));
}

void QtHost::presentParts(const uint32_t* pixels, int stride, int shakeOffset,
                          const FrameArea* parts, int count) {
  if (!view_) return;
  // The view takes at most four rects; the first four parts keep their own, and every later one is
  // united into `all`.
  QRect rects[4];
  int n = 0;
  QRect all;
  for (int i = 0; i < count; ++i) {
    const QRect r(parts[i].x0, parts[i].y0, std::max(parts[i].x1 - parts[i].x0, 0),
                  std::max(parts[i].y1 - parts[i].y0, 0));
    if (n < 4)
      rects[n++] = r;
    else
      all |= r;
  }
  // More parts than that arrive as one.
  if (!all.isEmpty()) rects[n - 1] |= all;
  view_->showChangedParts(pixels, stride, shakeOffset, rects, n);
}

BoxResult QtHost::messageBox(const MessageBoxSpec& spec) {
  if (view_) view_->showDue(true);
  // An ownerless box gets no parent widget.
  QMessageBox box(spec.ownerless ? nullptr : window_.data());
  configureMessageBox(box, spec);
  int chosen = box.exec();
  // The box took the keyboard focus; the game keeps reading keys only if it
  // comes back (without a window manager nobody else would give it back).
  if (window_ && window_->isVisible()) {
    window_->activateWindow();
    if (view_) view_->setFocus(Qt::ActiveWindowFocusReason);
  }
  // An Ok box always answers Ok, however it was closed.
  if (spec.buttons == BoxButtons::Ok) return BoxResult::Ok;
  if (chosen == QMessageBox::Yes) return BoxResult::Yes;
  if (chosen == QMessageBox::No) return BoxResult::No;
  // Closed some other way (the window manager's close button): the default.
  return spec.defaultButton == BoxResult::Yes ? BoxResult::Yes : BoxResult::No;
}

QAction* QtHost::menuItem(std::string_view name) {
  if (!window_) return nullptr;
  auto known = menuItems_.find(name);
  // The cached QPointer turns null if the action is deleted, and then the name is looked up again.
  if (known != menuItems_.end() && known->second) return known->second;
  QString n = qs(name);
  QAction* item = window_->findChild<QAction*>(n);
  // A name that belongs to a QMenu stands for the action that opens that menu.
  if (item == nullptr)
    if (auto* menu = window_->findChild<QMenu*>(n)) item = menu->menuAction();
  // Names that are not found are looked up again next time (items may come later).
  if (item != nullptr) menuItems_[std::string(name)] = item;
  return item;
}

void QtHost::setMenuEnabled(std::string_view item, bool enabled) {
  if (QAction* a = menuItem(item)) a->setEnabled(enabled);
}

void QtHost::setMenuVisible(std::string_view item, bool visible) {
  if (QAction* a = menuItem(item)) a->setVisible(visible);
}

void QtHost::setMenuChecked(std::string_view item, bool checked) {
  if (QAction* a = menuItem(item)) {
    // setChecked has no effect on a non-checkable action, so the action is made checkable first.
    a->setCheckable(true);
    a->setChecked(checked);
  }
}

bool QtHost::isMenuChecked(std::string_view item) {
  QAction* a = menuItem(item);
  return a && a->isChecked();
}

void QtHost::setMenuCaption(std::string_view item, std::string_view caption) {
  if (QAction* a = menuItem(item)) a->setText(qs(caption));
}

namespace {
QScreen* screenOf(QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  // With neither a window screen nor a primary screen, the screen queries give 0.
  return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

int QtHost::screenWidth() {
  QScreen* s = screenOf(window_);
  return s ? s->geometry().width() : 0;
}

int QtHost::screenHeight() {
  QScreen* s = screenOf(window_);
  return s ? s->geometry().height() : 0;
}

int QtHost::screenBitsPerPixel() {
  QScreen* s = screenOf(window_);
  return s ? s->depth() : 0;
}

void QtHost::requestClose() {
  // Goes through the window's normal close handling.
  if (window_) window_->close();
}

}  // namespace kobre::platform::qt
