// Where the main window stands: the outer bounds of its normal state as the
// settings file keeps them, placed once the window manager has framed the
// window, and kept while the window is maximized or minimized.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

#include "WindowState.h"

class QWidget;

// Window bounds from the settings file may name any integer, or a monitor
// that is gone. Each stored value is clamped to +-kBoundsLimit before any
// arithmetic (sizes to at least kMinVisible); then a window that shows less than kMinVisible pixels
// each way on every screen goes onto the primary screen, and its size is clamped to the available
// area of the screen it ends on.
inline constexpr int kBoundsLimit = 1000000;
inline constexpr int kMinVisible = 32;
int ClampBound(int value);
// bounds: outer (frame) bounds; screens: the available areas, primary first.
QRect PlaceOnScreens(const QRect& bounds, const QList<QRect>& screens);

class TWindowPlacement {
 public:
  explicit TWindowPlacement(QWidget* window) : window_(window) {}

  // Outer bounds of the normal state (also while maximized or minimized).
  QRect NormalBounds() const;
  void SetNormalBounds(const QRect& bounds);
  bool Maximized() const;
  void SetMaximized(bool maximized);

  // The stored bounds, each clamped, and the maximized state.
  void Apply(const TWindowState& state);
  // Onto the screens there are now.
  void PlaceOnScreens();
  // Moves the window down and right by copyIndex steps of a title bar's
  // height: a second running copy must not open hidden under the first.
  void OffsetForCopy(int copyIndex);
  // Writes bounds and the maximized state into state.
  void Read(TWindowState& state) const;

  // Once the window manager has framed the window, the frame is known and
  // the client takes the rest of the wanted outer size. From the window's
  // move, resize and show events.
  void FitFrame();
  // From the show event: a maximized state still waiting for a frame.
  void Shown();

 private:
  void PlaceFrame(const QRect& bounds);

  QWidget* window_;
  // The outer bounds of the normal state, kept while the window is
  // maximized or minimized (Qt's normal geometry is the client's).
  QRect normalBounds_{192, 107, 429, 355};
  // Outer bounds asked for while the frame was unknown or outdated, and the
  // client size set for them.
  std::optional<QRect> wantedBounds_;
  QSize wantedClientSize_;
  int placeAttempts_ = 0;
  static constexpr int kPlaceAttempts = 4;
  static constexpr int kPlaceTimeoutMs = 1000;
  static constexpr int kCopyOffset = 32;
  bool maximizeWhenPlaced_ = false;  // stored as maximized, window not yet placed
};
