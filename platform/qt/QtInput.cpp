/*
 * Records the main window's keyboard and mouse from an event filter on the whole application,
 * translating Qt keys into Windows virtual key codes. For each key it keeps whether it is down now
 * and whether it was pressed since the last read; for the mouse it keeps the same for three
 * buttons, plus the cursor in picture coordinates and the last wheel turn. read() hands all of
 * this to the engine and resets the latches and the wheel. Modal boxes and loss of activation call
 * clear(), because the releases they hide would never arrive.
 */
#include "platform/qt/QtInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/qt/ScreenView.h"

namespace kobre::platform::qt {

// Relies on Qt's consecutive codes for digits, letters and F keys: Key_5 gives '5' or, with the
// keypad modifier, kVkNumpad0 + 5; Key_C gives 'C'; Key_F3 gives kVkF1 + 2.
int virtualKeyFor(int key, Qt::KeyboardModifiers modifiers) {
  bool keypad = modifiers & Qt::KeypadModifier;
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return kVkNumpad0 + (key - Qt::Key_0);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kVkF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return kVkBack;
    case Qt::Key_Tab:
    // Backtab is what Qt reports for Shift+Tab, so it stays the Tab key.
    case Qt::Key_Backtab:
      return kVkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    case Qt::Key_Shift:
      return kVkShift;
    case Qt::Key_Control:
      return kVkControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return kVkMenu;
    case Qt::Key_Escape:
      return kVkEscape;
    case Qt::Key_Space:
      return kVkSpace;
    case Qt::Key_PageUp:
      return kVkPrior;
    case Qt::Key_PageDown:
      return kVkNext;
    case Qt::Key_End:
      return kVkEnd;
    case Qt::Key_Home:
      return kVkHome;
    case Qt::Key_Left:
      return kVkLeft;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Right:
      return kVkRight;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Insert:
      return kVkInsert;
    case Qt::Key_Delete:
      return kVkDelete;
    default:
      return 0;
  }
}

QtInput::QtInput(ScreenView* view, QObject* parent) : QObject(parent), view_(view) {
  // Needs a QApplication when constructed; the destructor checks qApp because the application may
  // already be gone.
  qApp->installEventFilter(this);
}

QtInput::~QtInput() {
  if (qApp) qApp->removeEventFilter(this);
}

void QtInput::setKey(int vk, bool down) {
  // 0 stands for "no virtual key", and codes outside the arrays are ignored.
  if (vk <= 0 || vk >= kVkKeyCount) return;
  keys_[vk] = down;
  // A latch is set only on a press and cleared only by read or clear, so a press and release
  // between two polls is still seen.
  if (down) latchedKeys_[vk] = true;
}

void QtInput::clear() {
  for (bool& k : keys_) k = false;
  for (bool& k : latchedKeys_) k = false;
  for (int& k : keyByScan_) k = 0;
  mouseLeft_ = mouseRight_ = mouseMiddle_ = false;
  latchedLeft_ = latchedRight_ = latchedMiddle_ = false;
}

void QtInput::read(InputState& state) {
  for (int i = 0; i < kVkKeyCount; ++i) {
    // A key pressed and released before this read has keys_ false but latched true: it reads as
    // down once and as up on the next read.
    state.keys[i] = keys_[i] || latchedKeys_[i];
    latchedKeys_[i] = false;
  }
  state.mouseLeft = mouseLeft_ || latchedLeft_;
  state.mouseRight = mouseRight_ || latchedRight_;
  state.mouseMiddle = mouseMiddle_ || latchedMiddle_;
  latchedLeft_ = latchedRight_ = latchedMiddle_ = false;
  // The mouse buttons are also reported in the key array at their virtual key slots.
  state.keys[kVkLButton] = state.mouseLeft;
  state.keys[kVkRButton] = state.mouseRight;
  state.keys[kVkMButton] = state.mouseMiddle;
  state.cursorX = cursorX_;
  state.cursorY = cursorY_;
  state.wheelDelta = wheelDelta_;
  state.extraButtons = 0;
  wheelDelta_ = 0;
}

bool QtInput::isGameKeyTarget(QObject* watched) const {
  if (!view_) return false;
  QWidget* window = view_->window();
  // Only presses addressed to the view or its top-level window count; keys sent to other widgets
  // are left to them.
  if (watched != view_ && watched != window) return false;
  // The menu bar and its menus, a box or a dialog take their own keys.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  QWidget* focus = QApplication::focusWidget();
  // No focus widget at all still counts as the game's.
  return focus == nullptr || focus == view_ || focus == window;
}

void QtInput::keyEvent(QObject* watched, QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  const bool down = event->type() == QEvent::KeyPress;
  // X11 turns a held key into release/press pairs; the key stays down.
  if (key->isAutoRepeat() && !down) return;
  // Releases skip this check, so a key pressed in the game is released even after the focus moved.
  if (down && !isGameKeyTarget(watched)) return;
  quint32 scan = key->nativeScanCode();
  int vk = virtualKeyFor(key->key(), key->modifiers());
  // Only scan codes 1 to 511 fit the table; others use the key of this event alone.
  if (scan > 0 && scan < 512) {
    if (down) {
      keyByScan_[scan] = vk;
    } else {
      // Pressing 1 stores '1' under its scan code; Shift then turns the release into Key_Exclam,
      // which maps to 0, but the stored '1' is released.
      if (keyByScan_[scan]) vk = keyByScan_[scan];
      keyByScan_[scan] = 0;
    }
  }
  setKey(vk, down);
}

bool QtInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      keyEvent(watched, event);
      break;
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
      // A modal dialog or box opens or closes over the game: what was held
      // is released where the game does not see it, and a tap latched
      // before it must not act after it.
      if (view_ && watched == view_->window()) clear();
      break;
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
      // Releases that happen elsewhere are never seen: start over.
      if (event->type() == QEvent::ApplicationDeactivate ||
          watched == (view_ ? view_->window() : nullptr))
        clear();
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      if (watched != view_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      QPoint p = view_->toPicture(mouse->position());
      cursorX_ = p.x();
      cursorY_ = p.y();
      if (event->type() != QEvent::MouseMove) {
        // buttons() holds the buttons still down after the event, so a release drops the button it
        // released.
        Qt::MouseButtons b = mouse->buttons();
        mouseLeft_ = b & Qt::LeftButton;
        mouseRight_ = b & Qt::RightButton;
        mouseMiddle_ = b & Qt::MiddleButton;
        if (event->type() != QEvent::MouseButtonRelease) {
          // button() is the one that caused the event, and a double click latches it like a press.
          latchedLeft_ = latchedLeft_ || mouse->button() == Qt::LeftButton;
          latchedRight_ = latchedRight_ || mouse->button() == Qt::RightButton;
          latchedMiddle_ = latchedMiddle_ || mouse->button() == Qt::MiddleButton;
        }
      }
      break;
    }
    case QEvent::Wheel: {
      if (watched != view_) break;
      auto* wheel = static_cast<QWheelEvent*>(event);
      QPoint p = view_->toPicture(wheel->position());
      // Only a wheel turned over the 800 x 600 picture counts; the last
      // message wins (two notches between polls are one turn).
      if (p.x() >= 0 && p.x() < 800 && p.y() >= 0 && p.y() < 600) {
        int delta = wheel->angleDelta().y();
        // A turn with no vertical part leaves the last delta in place.
        if (delta != 0) wheelDelta_ = delta;
      }
      break;
    }
    default:
      break;
  }
  // Returning false passes every event on to its target; the filter only watches.
  return false;
}

}  // namespace kobre::platform::qt
