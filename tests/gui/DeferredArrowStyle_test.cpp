// The bars' overflow arrows made when first asked for: the same pixels as
// the style they wrap gives, for either bar and either direction.
#include "DeferredArrowStyle.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

namespace {

TEST(DeferredArrowStyleTest, ArrowsAreTheWrappedStylesOnceDrawn) {
  const std::unique_ptr<QStyle> plain(QStyleFactory::create("fusion"));
  ASSERT_TRUE(plain);
  const TDeferredArrowStyle deferred("fusion");
  QStyleOption rightToLeft;
  rightToLeft.direction = Qt::RightToLeft;
  const struct {
    QStyle::StandardPixmap arrow;
    const QStyleOption* option;
    QSize size;
  } cases[] = {
      {QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, {16, 10}},
      {QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft, {16, 10}},
      {QStyle::SP_ToolBarVerticalExtensionButton, nullptr, {10, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.arrow));
    const QIcon expected = plain->standardIcon(c.arrow, c.option);
    const QIcon icon = deferred.standardIcon(c.arrow, c.option);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
    const QImage drawn = icon.pixmap(c.size).toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, expected.pixmap(c.size).toImage());
  }
  // Every other icon is the wrapped style's as it is.
  EXPECT_EQ(deferred.standardIcon(QStyle::SP_TitleBarCloseButton).availableSizes(),
            plain->standardIcon(QStyle::SP_TitleBarCloseButton).availableSizes());
}

}  // namespace
