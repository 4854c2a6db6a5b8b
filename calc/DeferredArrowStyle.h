// The application's style with the extension arrows of the menu bar and the
// tool bar (shown only when a bar is too narrow for its items) read when
// first drawn rather than when the bar is built. They are the first images
// the program reads from a file, and on that first read Qt loads every
// image format plugin it finds: a few milliseconds of each start, for
// arrows that are seldom seen.
#pragma once

#include <QProxyStyle>

class TDeferredArrowStyle : public QProxyStyle {
 public:
  // key: the style it follows in everything else (QStyleFactory).
  explicit TDeferredArrowStyle(const QString& key);

  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// Wraps the application's style, the one the platform, -style or
// QT_STYLE_OVERRIDE chose, as above. Before the first widget is built.
void UseDeferredArrowStyle();
