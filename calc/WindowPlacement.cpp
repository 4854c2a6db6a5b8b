#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

int ClampBound(int value) {
  return std::clamp(value, -kBoundsLimit, kBoundsLimit);
}

QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens) {
  if (screens.isEmpty()) return bounds;
  // The screen that shows most of the window, or the primary one.
  QRect area = screens.first();
  bool visible = false;
  qint64 best = 0;
  for (const QRect& screen : screens) {
    const QRect seen = bounds.intersected(screen);
    if (seen.width() < std::min(kMinVisible, bounds.width()) ||
        seen.height() < std::min(kMinVisible, bounds.height()))
      continue;
    const qint64 size = qint64(seen.width()) * seen.height();
    if (!visible || size > best) area = screen, best = size, visible = true;
  }
  QRect placed = bounds;
  placed.setWidth(std::min(bounds.width(), area.width()));
  placed.setHeight(std::min(bounds.height(), area.height()));
  if (!visible)
    placed.moveTopLeft({std::clamp(placed.x(), area.left(), area.right() + 1 - placed.width()),
                        std::clamp(placed.y(), area.top(), area.bottom() + 1 - placed.height())});
  return placed;
}

// Qt's position of a top-level window is its frame's; its size is the
// client's. The settings file keeps outer bounds, so the frame is added.
QRect TWindowPlacement::NormalBounds() const {
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
    return normalBounds_;
  if (wantedBounds_ && window_->size() == wantedClientSize_) return *wantedBounds_;
  return window_->frameGeometry();
}

void TWindowPlacement::SetNormalBounds(const QRect& bounds) {
  normalBounds_ = bounds;
  placeAttempts_ = 0;
  PlaceFrame(bounds);
}

// Asks for outer bounds with the frame Qt knows now; until the window manager
// has framed the window that frame is wrong (none), so the bounds stay wanted
// and are asked for again once the frame is known.
void TWindowPlacement::PlaceFrame(const QRect& bounds) {
  const QSize frame = window_->frameGeometry().size() - window_->size();
  window_->move(bounds.topLeft());
  window_->resize(bounds.size() - frame);
  wantedBounds_ = bounds;
  wantedClientSize_ = window_->size();
}

bool TWindowPlacement::Maximized() const {
  return window_->isMaximized() || maximizeWhenPlaced_;
}

void TWindowPlacement::SetMaximized(bool maximized) {
  // Before the window is framed and placed the maximized state waits.
  maximizeWhenPlaced_ = maximized && !window_->isVisible();
  if (maximized && maximizeWhenPlaced_) return;
  window_->setWindowState(maximized ? (window_->windowState() | Qt::WindowMaximized)
                                    : (window_->windowState() & ~Qt::WindowMaximized));
}

void TWindowPlacement::Apply(const TWindowState& state) {
  const QRect bounds(ClampBound(state.Left), ClampBound(state.Top),
                     std::clamp(state.Width, kMinVisible, kBoundsLimit),
                     std::clamp(state.Height, kMinVisible, kBoundsLimit));
  SetNormalBounds(bounds);
  SetMaximized(state.Maximized);
}

void TWindowPlacement::PlaceOnScreens() {
  QList<QRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    screens.append(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens.append(screen->availableGeometry());
  const QRect bounds = NormalBounds();
  const QRect placed = ::PlaceOnScreens(bounds, screens);
  if (placed != bounds) SetNormalBounds(placed);
}

void TWindowPlacement::OffsetForCopy(int copyIndex) {
  if (copyIndex <= 0) return;
  const int offset = copyIndex * kCopyOffset;
  SetNormalBounds(NormalBounds().translated(offset, offset));
}

void TWindowPlacement::Read(TWindowState& state) const {
  const QRect bounds = NormalBounds();
  state.Left = bounds.x();
  state.Top = bounds.y();
  state.Width = bounds.width();
  state.Height = bounds.height();
  state.Maximized = Maximized();
}

void TWindowPlacement::FitFrame() {
  if (!window_->isVisible() || window_->windowState() != Qt::WindowNoState) return;
  if (wantedBounds_) {
    const bool framed = window_->frameGeometry().size() != window_->size();
    const QPoint asked = wantedBounds_->topLeft();
    if (window_->size() != wantedClientSize_ ||
        (window_->frameGeometry().topLeft() != asked && window_->geometry().topLeft() != asked)) {
      wantedBounds_.reset();  // moved or sized since, by the user or the window manager
    } else if (framed && window_->frameGeometry() == *wantedBounds_) {
      wantedBounds_.reset();
    } else if (framed) {
      // A window manager that keeps its own idea is not fought for long.
      if (++placeAttempts_ > kPlaceAttempts) {
        wantedBounds_.reset();
      } else {
        PlaceFrame(*wantedBounds_);
        return;
      }
    }
  }
  normalBounds_ = NormalBounds();
  // Maximized only now: the window manager keeps the framed normal bounds
  // to restore, not a guess made before the frame was known.
  if (maximizeWhenPlaced_ && !wantedBounds_ && window_->frameGeometry().size() != window_->size()) {
    maximizeWhenPlaced_ = false;
    window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
  }
}

void TWindowPlacement::Shown() {
  FitFrame();
  // Without a window manager, or with one that draws no frame, no frame
  // ever shows: the waiting maximized state is not kept waiting for long.
  if (maximizeWhenPlaced_)
    QTimer::singleShot(kPlaceTimeoutMs, window_, [this] {
      if (!maximizeWhenPlaced_) return;
      maximizeWhenPlaced_ = false;
      window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
    });
}
