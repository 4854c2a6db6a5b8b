// The font configuration's warm-up at start: its worker never outlives the
// object (a running std::thread at destruction ends the program), waiting
// is safe at any time, and Qt lays out text as ever once it has run.
#include "FontWarmUp.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace {

TEST(FontWarmUpTest, WorkerIsJoinedWhetherOrNotSomebodyWaited) {
  { const TFontWarmUp untouched; }  // destroyed while the worker may still run
  TFontWarmUp warmUp;
  warmUp.Wait();
  warmUp.Wait();  // a second wait, and the destructor's, return at once
}

TEST(FontWarmUpTest, QtFindsTheFontsAfterwards) {
  TFontWarmUp warmUp;
  warmUp.Wait();
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
  // The window's font, which no system may have: a fallback is laid out.
  QFont font("Verdana");
  font.setPixelSize(16);
  EXPECT_GT(QFontMetrics(font).horizontalAdvance("1+2"), 0);
}

}  // namespace
