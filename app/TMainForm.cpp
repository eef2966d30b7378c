/*
 * Builds the main window: a ScreenView fills the client area under a menu bar made from the
 * mainMenuTree table, and each menu click goes out both as the menuCommand signal and through the
 * onMenu callback. applyDisplayMode switches between a fixed 800x600 window and full screen.
 * windowed_, windowedPos_ and the menu bar's visibility are the state it shares with
 * updatePictureRect, which places the picture inside the view after each resize, move, mode switch
 * or menu bar reveal. One event filter on the whole application drives those updates, shows the
 * menu bar when the mouse nears the top in full screen, and turns Alt+Enter into a display-mode
 * toggle. Closing asks onCloseQuery first and reports through onClosed.
 */
#include "app/TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <map>
#include <vector>

#include "platform/qt/ScreenView.h"
#include "platform/qt/WindowManager.h"

namespace kobre::app {

// Each row gives the parent menu's name, its own name, caption, visible, checked, and whether it
// opens a submenu; an empty name is a separator. A parent must come before its items, because
// buildMenus finds it by name among the rows already built. Rows with visible false (Open, the
// return-to-menu item, both full-screen items, the manual item and the debug menu) are still
// built, only hidden.
const std::vector<MenuEntry>& mainMenuTree() {
  static const std::vector<MenuEntry> tree = {
      {"", "MnFile", "ファイル(&F)", true, false, true},
      {"MnFile", "MnOpen", "開く(&O)...", false, false, false},
      {"MnFile", "MnTitle", "タイトル画面に戻る(&T)", true, false, false},
      {"MnFile", "", "", true, false, false},
      {"MnFile", "MnQuickSave", "クイックセーブ(&Q)\tF5", true, false, false},
      {"MnFile", "MnQuickLoad", "クイックロード(&L)\tF9", true, false, false},
      {"MnFile", "", "", true, false, false},
      {"MnFile", "MnDispCopy", "画面をクリップボードにコピー(&C)", true, false, false},
      {"MnFile", "MnDispSave", "画面をファイルに保存(&S)...", true, false, false},
      {"MnFile", "", "", true, false, false},
      {"MnFile", "MnExit", "終了(&X)", true, false, false},
      {"", "MnKaisouExit", "メニューに戻る(&R)", false, false, false},
      {"", "MnSkip", "スキップ(&S)", true, false, false},
      {"", "MnView", "表示(&V)", true, false, true},
      {"MnView", "MnWindow", "ウィンドウ(&W)", true, true, false},
      {"MnView", "MnFull16", "全画面(&0)", false, false, false},
      {"MnView", "MnFull32", "全画面 640x480x32", false, false, false},
      {"", "MnSetting", "設定(&S)", true, false, true},
      {"MnSetting", "MnFontNormal", "標準のフォント(&N)", true, false, false},
      {"MnSetting", "MnFont", "フォントの設定(&F)...", true, false, false},
      {"MnSetting", "", "", true, false, false},
      {"MnSetting", "MnOption", "オプション(&O)...", true, false, false},
      {"MnSetting", "MnAuto", "オートモード(&A)\tA", true, false, false},
      {"MnSetting", "", "", true, false, false},
      {"MnSetting", "MnPad", "ジョイパッドの設定(&J)...", true, false, false},
      {"", "MnHelp", "ヘルプ(&H)", true, false, true},
      {"MnHelp", "MnManual", "マニュアルの変更点(&H)...", false, false, false},
      {"MnHelp", "", "", true, false, false},
      {"MnHelp", "MnUpdate", "アップデート(&U)...", true, false, false},
      {"MnHelp", "MnMail", "メールの送信(&M)", true, false, false},
      {"MnHelp", "", "", true, false, false},
      {"MnHelp", "MnAbout", "バージョン情報(&A)...", true, false, false},
      {"", "MnDebug", "デバッグ(&D)", false, false, true},
      {"MnDebug", "MnNowLine", "実行中の行(&L)...", true, false, false},
      {"MnDebug", "MnFlag", "フラグ(&F)...", true, false, false},
  };
  return tree;
}

namespace {
// The display-mode items and auto mode show a check mark.
bool isCheckItem(const QString& name) {
  return name == "MnWindow" || name == "MnFull16" || name == "MnFull32" || name == "MnAuto";
}
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  // Single fixed border, system menu, minimise box, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Vellind Game System"));
  view_ = new platform::qt::ScreenView(this);
  setCentralWidget(view_);
  // The menu bar belongs in the window even where the desktop offers a global
  // menu: the client area is what lies below it.
  menuBar()->setNativeMenuBar(false);
  buildMenus();
  setFixedClientSize(true);
  // One filter on the application sees the view's mouse and geometry and the
  // keys wherever the focus is (each event exactly once).
  qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
  // The check skips the removal when the application object no longer exists.
  if (qApp) qApp->removeEventFilter(this);
}

void TMainForm::buildMenus() {
  std::map<std::string, QMenu*> menus;
  for (const MenuEntry& e : mainMenuTree()) {
    QString name = QString::fromUtf8(e.name);
    QString caption = QString::fromUtf8(e.caption);
    // std::map::operator[] inserts a null entry for a parent not yet built, so such an item lands
    // on the menu bar and such a separator is dropped.
    QMenu* parentMenu = e.parent[0] ? menus[e.parent] : nullptr;
    if (name.isEmpty()) {
      if (parentMenu) parentMenu->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (e.isMenu) {
      QMenu* menu = parentMenu ? parentMenu->addMenu(caption) : menuBar()->addMenu(caption);
      menu->setObjectName(name);
      menus[e.name] = menu;
      action = menu->menuAction();
    } else {
      action = parentMenu ? parentMenu->addAction(caption) : menuBar()->addAction(caption);
      // Each click emits menuCommand with the item's object name, then calls onMenu when set.
      // triggered passes the state after Qt's own toggle, so !checked puts a checkable item back
      // to its state before the click.
      connect(action, &QAction::triggered, this, [this, action, name](bool checked) {
        // The check marks follow the display mode, not the click.
        if (action->isCheckable()) action->setChecked(!checked);
        emit menuCommand(name);
        if (onMenu) onMenu(name);
      });
    }
    // A submenu's menu action carries the same name, so menuItem finds either kind through
    // findChild<QAction*>.
    action->setObjectName(name);
    action->setVisible(e.visible);
    // Checkable is set after creation, so the table's checked flag matters only for the four names
    // isCheckItem accepts.
    if (isCheckItem(name)) {
      action->setCheckable(true);
      action->setChecked(e.checked);
    }
  }
  // menuItem returns null when no item has that name, and then no shortcut is set.
  if (QAction* exit = menuItem("MnExit")) exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
}

QAction* TMainForm::menuItem(const QString& name) const {
  if (auto* action = findChild<QAction*>(name)) return action;
  if (auto* menu = findChild<QMenu*>(name)) return menu->menuAction();
  return nullptr;
}

void TMainForm::setFixedClientSize(bool fixed) {
  if (fixed) {
    // Fixing both the view and the layout's size constraint makes the window exactly the view plus
    // the menu bar, and it cannot be resized.
    view_->setFixedSize(800, 600);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
  } else {
    // Full screen needs every limit lifted, on the view and on the window, so the window can take
    // the screen's size.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    view_->setMinimumSize(0, 0);
    view_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TMainForm::centreOnScreen() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect screenRect = s->geometry();
  QSize outer = frameGeometry().size();
  // Before the window is mapped, frameGeometry can be smaller than the client, and the plain size
  // is used instead. Example: a 1920x1080 screen at the origin and an outer size of 800x624 give a
  // top-left of (560, 228).
  if (outer.width() < width() || outer.height() < height()) outer = size();
  move(screenRect.x() + screenRect.width() / 2 - outer.width() / 2,
       screenRect.y() + screenRect.height() / 2 - outer.height() / 2);
}

void TMainForm::applyDisplayMode(bool windowed) {
  // wasWindowed tells a real change of mode from a repeated call with the same mode.
  const bool wasWindowed = windowed_;
  windowed_ = windowed;
  if (windowed) {
    // showNormal leaves full screen before the size is fixed again; adjustSize then shrinks the
    // window to the view plus the menu bar.
    showNormal();
    menuBar()->show();
    setFixedClientSize(true);
    adjustSize();
    // Back from full screen the window goes exactly where it was; the first
    // time it is centred.
    if (!wasWindowed && windowedPos_)
      setGeometry(QRect(*windowedPos_, geometry().size()));
    else
      centreOnScreen();
  } else {
    // The position is saved only when leaving windowed mode while shown, so a switch made before
    // the first show saves none.
    if (wasWindowed && isVisible()) windowedPos_ = geometry().topLeft();
    setFixedClientSize(false);
    menuBar()->hide();
    // The window manager's own full screen (_NET_WM_STATE_FULLSCREEN on X11,
    // the xdg-shell request on Wayland): it keeps panels below the window.
    showFullScreen();
    // Nobody answers the request on a bare X server: place the window by hand.
    if (!platform::qt::hasWindowManager())
      if (QScreen* s = screen()) setGeometry(s->geometry());
  }
  // Only MnWindow and MnFull16 are updated here; MnFull32 keeps the check it got from the table.
  if (QAction* a = menuItem("MnWindow")) a->setChecked(windowed);
  if (QAction* a = menuItem("MnFull16")) a->setChecked(!windowed);
  updatePictureRect();
}

void TMainForm::revealMenuBar(bool show) {
  // Returning early avoids a relayout and a picture update on every mouse move.
  if (menuBar()->isVisible() == show) return;
  menuBar()->setVisible(show);
  updatePictureRect();
}

void TMainForm::updatePictureRect() {
  if (windowed_) {
    // In a window the view is 800x600, so the picture rect covers the whole view.
    view_->setPictureRect(QRect(0, 0, 800, 600));
    return;
  }
  // Fitted to the whole window and kept in place while the menu bar lies
  // over the top rows.
  QRect r = platform::qt::fitPicture(size());
  // fitPicture works in window coordinates; subtracting the view's offset converts them to the
  // view's. Example: with the menu bar shown, the view starts 24 rows down, so the rect moves up
  // by 24.
  view_->setPictureRect(r.translated(-view_->geometry().topLeft()));
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // onCloseQuery returning false vetoes the close; with no callback set, the window always closes.
  if (onCloseQuery && !onCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  // onClosed runs only once the close has been accepted.
  if (onClosed) onClosed();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Centring happens once, on the first show in windowed mode; later shows keep the window where
  // it is.
  if (!centred_ && windowed_) {
    centred_ = true;
    centreOnScreen();
  }
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  updatePictureRect();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The view moves when the menu bar appears or hides above it, which changes its offset, so the
  // picture rect is recomputed.
  if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    updatePictureRect();
  } else if (watched == view_ && event->type() == QEvent::MouseMove && !windowed_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The position is mapped to window coordinates, so the test does not shift when the menu bar
    // pushes the view down.
    int y = view_->mapTo(this, mouse->position().toPoint()).y();
    revealMenuBar(y < kMenuRevealRows);
  } else if (event->type() == QEvent::KeyPress && isActiveWindow()) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QAction* viewMenu = menuItem("MnView");
    // Auto-repeat is ignored so a held key toggles once, and a hidden View menu disables the
    // shortcut.
    if (enter && (key->modifiers() & Qt::AltModifier) && !key->isAutoRepeat() && viewMenu &&
        viewMenu->isVisible()) {
      if (onToggleDisplayMode)
        onToggleDisplayMode();
      else
        applyDisplayMode(!windowed_);
      // Returning true consumes the key, so the focused widget never sees Alt+Enter.
      return true;
    }
  }
  // Every other event goes on to its target.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kobre::app
