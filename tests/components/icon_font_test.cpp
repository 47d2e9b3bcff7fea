// The icon font, its load begun on a thread of its own as the player begins it: every caller of
// loadIconFont() gets the font, whichever thread asks, and the views find its family.
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <future>

#include "components/icon_font.h"

namespace oblanto {
namespace {

TEST(IconFont, BegunOnItsOwnThreadIsThereForEveryCaller) {
  startLoadingIconFont();
  auto other = std::async(std::launch::async, [] { return loadIconFont(); });
  EXPECT_TRUE(loadIconFont());
  EXPECT_TRUE(other.get());
  EXPECT_TRUE(QFontDatabase::families().contains(kIconFontFamily));
  startLoadingIconFont();  // once loaded, nothing more happens
  EXPECT_TRUE(loadIconFont());
}

}  // namespace
}  // namespace oblanto
