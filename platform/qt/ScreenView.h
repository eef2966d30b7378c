#pragma once

// The widget that shows the 800 x 600 picture: the main window's client area.
// In a window it is exactly 800 x 600 (times the device pixel ratio on a
// scaled desktop); in full screen it covers the screen and the picture is
// scaled into `pictureRect` with black bars around it.

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kobre::platform::qt {

// Where an 800 x 600 picture goes in an area: centred, aspect kept. The
// largest whole scale is used when at least 2x fits (sharp pixels); below that
// the picture is fitted (exactly 1x when the area is 800 x 600).
QRect fitPicture(QSize area);

// Whether a picture drawn into `rect` (logical pixels) on a device of that
// pixel ratio lands on a whole multiple of its device pixels: then it is
// drawn sharp (pixels repeated), otherwise smoothed.
bool isWholeScale(const QRect& rect, qreal devicePixelRatio);

// The picture pixel shown at a position (logical pixels, fractions allowed)
// of a picture drawn into `rect` on a device of that pixel ratio: the pixel
// whose area holds the centre of the device pixel under the position. May lie
// outside 0..799 / 0..599.
QPoint pictureAt(QPointF pos, const QRect& rect, qreal devicePixelRatio);

class ScreenView : public QWidget {
  Q_OBJECT

 public:
  explicit ScreenView(QWidget* parent = nullptr);

  // Takes an 800 x 600 XRGB picture (stride in pixels) as the frame shown,
  // moved down by shakeOffset rows (up when negative) with the uncovered rows
  // black, and repaints the rows that differ from the frame shown before: at
  // once, or at the display's next refresh when the last repaint was less
  // than one refresh ago (the display could not show more pictures). An
  // unchanged picture costs one comparison: nothing is drawn or sent to the
  // display.
  void showFrame(const uint32_t* pixels, int stride, int shakeOffset);
  // The same when the caller knows what changed: when the last frame came
  // from the same pixels, stride and shake offset, only `changed` (source
  // pixels) is compared and repainted; an empty area costs nothing.
  void showChangedFrame(const uint32_t* pixels, int stride, int shakeOffset, QRect changed);
  // The same with the changed part given as separate rectangles: each is
  // compared and sent on its own.
  void showChangedParts(const uint32_t* pixels, int stride, int shakeOffset, const QRect* parts,
                        int count);
  const QImage& frame() const { return frame_; }
  // Frames that changed something (and were or will be repainted) since
  // creation.
  int changedFrames() const { return changedFrames_; }
  // Repaints sent to the display since creation (one per refresh at most).
  int repaints() const { return repaints_; }
  // Of those, the ones written straight into the window's backing store and
  // sent from there, without a paint event.
  int directPresents() const { return directPresents_; }
  // Of those, the ones sent without first waiting for the display server to
  // finish reading the previous one (shared-memory backing stores only).
  int unwaitedPresents() const { return unwaitedPresents_; }
  // Sends a frame held back for the display's refresh once that is due; the
  // frame loop asks on every pass. `now` sends it whether due or not.
  void showDue(bool now = false);

  // Rectangle of the picture in this widget's coordinates.
  void setPictureRect(const QRect& rect);
  QRect pictureRect() const { return pictureRect_; }
  // Widget position -> picture pixel (may lie outside 0..799 / 0..599).
  QPoint toPicture(QPointF widgetPos) const;

  // Asked before each paint; false draws nothing (no back buffer yet, a movie
  // covers the window, the program is closing).
  std::function<bool()> paintGate;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Counts a changed frame and repaints the widget areas showing `parts`
  // (picture pixels) at the display's next refresh.
  void markChanged(const QRect* parts, int count);
  // The display's refresh interval in nanoseconds.
  qint64 refreshInterval() const;
  // Copies the rows of `changed` (source pixels) that differ into the frame;
  // the part that did.
  QRect takeChanged(const uint32_t* pixels, int stride, int shakeOffset, QRect changed);
  // Repaints what changed since the last repaint when a refresh interval has
  // passed since then. While frames are held back a timer ticks once per
  // refresh (started once, not per frame) so that the last of them is shown
  // even when no further frame and no pass of the frame loop comes.
  void showPending();
  // Sends a widget area to the display: straight into the backing store
  // where it can, else by a repaint.
  void send(const QRegion& area);
  // Writes the picture's part of `area` (widget coordinates) into the
  // window's backing store and flushes it; false when that backing store is
  // not an image it can write or the picture is not at a whole scale.
  bool presentDirect(const QRegion& area);
  // The part of `area` (widget coordinates) that no sibling widget above
  // this one covers.
  QRegion uncovered(const QRegion& area) const;
  // The widget area that shows a part of the picture (with a margin for the
  // smoothing of scaled pictures).
  QRect widgetArea(QRect area) const;

  // Enlarges the picture by a whole factor straight into the window's
  // backing store for a paint of `target` (widget coordinates); false when
  // the backing store is not an image it can write.
  bool enlargeIntoBackingStore(QPainter& painter, const QRect& target, int factor);
  // One rectangle of that (widget coordinates; offset: the widget's place in
  // the backing store).
  void enlargeRect(QImage& image, const QRect& target, QPoint offset, int factor);

  // Brings the picture's whole-scale enlargement up to date (the part of
  // frame_ changed since the last paint).
  void updateScaled(int factor);

  QImage frame_;
  QRect pictureRect_{0, 0, 800, 600};
  // At whole scales above 1x the picture is enlarged here, row by row as it
  // changes, and painted one to one: cheaper than scaling in the painter.
  QImage scaled_;
  QRect stale_{0, 0, 800, 600};  // the part of frame_ not in scaled_ yet
  // One enlarged row on its way into the backing store.
  std::vector<uint32_t> row_;
  int changedFrames_ = 0;
  // Widget area changed but not yet repainted, and when the last repaint was.
  static constexpr int kMaxParts = 4;
  QRect unshown_[kMaxParts];
  int unshownCount_ = 0;
  qint64 interval_ = 0;
  QElapsedTimer sinceShown_;
  bool shownOnce_ = false;
  int repaints_ = 0;
  int directPresents_ = 0;
  int unwaitedPresents_ = 0;
  QTimer refresh_;
  // Where the last frame came from.
  const uint32_t* lastPixels_ = nullptr;
  // The backing store's pixels, whether they are shared with the display
  // server, and when and how many pixels were last flushed (see
  // presentDirect).
  static constexpr qint64 kSettledNs = 4'000'000;
  static constexpr int64_t kSmallFlushPixels = 256 * 256;
  int64_t lastFlushPixels_ = 0;
  const uchar* storeBits_ = nullptr;
  bool storeShared_ = false;
  QElapsedTimer sinceFlush_;

  int lastStride_ = 0, lastShake_ = 0;
};

}  // namespace kobre::platform::qt
