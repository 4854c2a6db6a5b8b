/*
 * Wraps the application's style so that the two tool bar extension arrows are built only when
 * first painted or measured. standardIcon hands out a QIcon around TDeferredIconEngine, whose
 * closure asks the base style later. Every engine method goes through Icon(), which runs that
 * closure once and keeps the result. The closure keeps its own copy of the option, and holds the
 * style and the widget by QPointer.
 */
#include "DeferredArrowStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace {

// An icon made by make when something first asks for its pixels or sizes.
class TDeferredIconEngine : public QIconEngine {
 public:
  explicit TDeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // Passes the scale on, so a high-density screen gets the arrow drawn at that device pixel
    // ratio.
    return Icon().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  // A style's arrow is never empty; asking must not read it.
  bool isNull() override { return made_ && icon_.isNull(); }
  QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
  // A copy made after the first read keeps the made icon; a copy made before it runs make on its
  // own.
  QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }

 private:
  // make runs once per engine, on whichever drawing or size call comes first.
  QIcon& Icon() {
    if (!made_) {
      icon_ = make_();
      made_ = true;
    }
    return icon_;
  }

  std::function<QIcon()> make_;
  QIcon icon_;
  bool made_ = false;
};

}  // namespace

TDeferredArrowStyle::TDeferredArrowStyle(const QString& key) : QProxyStyle(key) {}

QIcon TDeferredArrowStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                        const QWidget* widget) const {
  // Only these two arrows are deferred; every other icon comes from the base style at once.
  if (standardIcon != SP_ToolBarHorizontalExtensionButton &&
      standardIcon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(standardIcon, option, widget);
  // Made as the base style would have made it now; the option is gone by
  // then, and the widget may be.
  const std::optional<QStyleOption> kept = option ? std::optional(*option) : std::nullopt;
  // If the style or widget is destroyed before the first paint, the closure sees null, not a
  // dangling pointer; without a style it returns an empty icon.
  QPointer<const QStyle> base = baseStyle();
  QPointer<const QWidget> from = widget;
  return QIcon(new TDeferredIconEngine([base, standardIcon, kept, from] {
    return base ? base->standardIcon(standardIcon, kept ? &*kept : nullptr, from) : QIcon();
  }));
}

void UseDeferredArrowStyle() {
  // The key builds a new instance of the current style for the proxy to follow.
  QApplication::setStyle(new TDeferredArrowStyle(QApplication::style()->name()));
}
