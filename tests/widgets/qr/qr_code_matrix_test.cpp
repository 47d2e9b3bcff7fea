/*
 * Tests the QR encoder without any drawing: a text and a correction level go in, and a square
 * matrix of dark and light modules, or nothing, comes out. The checks rest on the geometry of QR
 * symbols, so they hold without comparing a complete stored pattern.
 */
#include <gtest/gtest.h>

#include <string>

#include "widgets/qr/model/qr_code_matrix.h"

namespace oblanto {
namespace {

// Just the exact upper-case letters count; "h", "HH" and the empty name fall back to medium rather
// than fail.
TEST(QrCodeMatrix, LevelsByNameAndOthersAsMedium) {
  const std::pair<const char*, QrCorrectionLevel> cases[] = {
      {"L", QrCorrectionLevel::low},    {"M", QrCorrectionLevel::medium},  {"Q", QrCorrectionLevel::quartile},
      {"H", QrCorrectionLevel::high},   {"h", QrCorrectionLevel::medium},  {"", QrCorrectionLevel::medium},
      {"X", QrCorrectionLevel::medium}, {"HH", QrCorrectionLevel::medium},
  };
  for (const auto& [name, level] : cases) EXPECT_EQ(qrCorrectionLevel(name), level) << name;
}

// Neighbouring levels may fit the same symbol size, hence "not smaller" at each step; the strict
// check at the end compares the highest level with the lowest.
TEST(QrCodeMatrix, HigherLevelsNeedLargerSymbols) {
  const std::string text(60, 'a');
  int last = 0;
  for (auto level :
       {QrCorrectionLevel::low, QrCorrectionLevel::medium, QrCorrectionLevel::quartile, QrCorrectionLevel::high}) {
    const auto m = encodeQrCode(text, level);
    ASSERT_TRUE(m.has_value());
    EXPECT_GE(m->size, last);
    last = m->size;
    EXPECT_EQ(m->dark.size(), static_cast<std::size_t>(m->size * m->size));
  }
  EXPECT_GT(last, encodeQrCode(text, QrCorrectionLevel::low)->size);
}

// The size includes a margin of one module on each side, so size - 2 is the symbol itself: 21
// modules for the smallest, then 25, 29 and so on. With the margin at index 0, the seven modules
// of the finder's edge are 1 to 7.
TEST(QrCodeMatrix, QuietZoneAroundTheFinderPatterns) {
  const auto m = encodeQrCode("https://example.com", QrCorrectionLevel::medium);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((m->size - 2 - 21) % 4, 0);  // versions grow by four modules
  for (int i = 0; i < m->size; ++i) {
    EXPECT_FALSE(m->at(i, 0));
    EXPECT_FALSE(m->at(0, i));
    EXPECT_FALSE(m->at(i, m->size - 1));
  }
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(m->at(i, 1)) << i;  // the top row of the top-left finder
}

// Lower-case letters need byte mode, where the largest symbol holds 1273 bytes at the high level:
// 1000 fit and 3000 do not. An empty text is valid input, not a failure.
TEST(QrCodeMatrix, EmptyEncodesAndNonAsciiOrOverlongDoNot) {
  EXPECT_TRUE(encodeQrCode("", QrCorrectionLevel::medium).has_value());
  EXPECT_FALSE(encodeQrCode("gr\xC3\xBC"
                            "n",
                            QrCorrectionLevel::medium)
                   .has_value());
  EXPECT_FALSE(encodeQrCode(std::string(3000, 'a'), QrCorrectionLevel::high).has_value());
  EXPECT_TRUE(encodeQrCode(std::string(1000, 'a'), QrCorrectionLevel::high).has_value());
}

}  // namespace
}  // namespace oblanto
