/*
 * Checks displayChangeText() against a table that pairs a set of flag bits with the text expected
 * for it. Single-flag rows fix the wording, and combined rows fix which flag wins.
 */
#include "app/model/display_change.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

using namespace display_change;

// std::nullopt in text means that no text at all is expected, which differs from an empty string.
struct TextCase {
  std::uint32_t flags;
  std::optional<std::string> text;
};

class DisplayChangeTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayChangeTextTest, FirstFlagWins) { EXPECT_EQ(displayChangeText(GetParam().flags), GetParam().text); }

// Precedence is pinned by the combined rows: kMoved beats kSetMode and kSetMain, and kSetMode
// beats kSetMain. kBeginConfiguration silences even kAdd, and 64 | 128 (192) gives no text, just
// like 0.
INSTANTIATE_TEST_SUITE_P(
    Flags, DisplayChangeTextTest,
    ::testing::Values(TextCase{kAdd, "screen (re-)connected"}, TextCase{kRemove, "screen dis-connected"},
                      TextCase{kEnabled, "screen en-abled"}, TextCase{kDisabled, "screen dis-abled"},
                      TextCase{kMirror, "display is now mirroring"},
                      TextCase{kUnMirror, "display is not mirroring anymore"},
                      TextCase{kMoved, "display arrangement changed"},
                      TextCase{kSetMode, "display mode changed (resolution, refreshrate)"},
                      TextCase{kSetMain, "display is main display now"},
                      TextCase{kAdd | kSetMode, "screen (re-)connected"},
                      TextCase{kMoved | kSetMode | kSetMain, "display arrangement changed"},
                      TextCase{kSetMode | kSetMain, "display mode changed (resolution, refreshrate)"},
                      TextCase{kBeginConfiguration, std::nullopt},
                      TextCase{kBeginConfiguration | kAdd, std::nullopt}, TextCase{0, std::nullopt},
                      TextCase{64 | 128, std::nullopt}));

}  // namespace
}  // namespace oblanto
