/*
 * Checks how a command word with an optional number and an optional JSON value becomes a
 * ComponentCommand. The word alone picks the kind, and the kind decides which of the two arguments
 * is kept. The parameterized suite covers the words, the single test the arguments.
 */
#include <gtest/gtest.h>

#include "components/model/component_command.h"

namespace oblanto {
namespace {

using Kind = ComponentCommand::Kind;

struct WordCase {
  const char* word;
  Kind kind;
};

class CommandWords : public ::testing::TestWithParam<WordCase> {};

// Runs once for each row of the table. Neither case nor blanks are evened out, so "Play" and "
// stop" end as unknown and do not fail in any other way.
TEST_P(CommandWords, AreComparedExactly) {
  EXPECT_EQ(ComponentCommand::parse(GetParam().word, std::nullopt, std::nullopt).kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandWords,
                         ::testing::Values(WordCase{"forward", Kind::forward}, WordCase{"backward", Kind::backward},
                                           WordCase{"setvolume", Kind::setvolume},
                                           WordCase{"position", Kind::position}, WordCase{"mirror", Kind::mirror},
                                           WordCase{"play", Kind::play}, WordCase{"pause", Kind::pause},
                                           WordCase{"stop", Kind::stop}, WordCase{"Play", Kind::unknown},
                                           WordCase{"setVolume", Kind::unknown}, WordCase{" stop", Kind::unknown},
                                           WordCase{"", Kind::unknown}));

TEST(ComponentCommand, NumberCommandsKeepTheNumberAndDictionaryCommandsTheDictionary) {
  const nlohmann::json dict = {{"x", 0.1}};
  // Both arguments are handed in, and the one that does not belong to the kind is dropped.
  auto forward = ComponentCommand::parse("forward", 30.0, dict);
  EXPECT_EQ(forward.value, 30.0);
  EXPECT_FALSE(forward.dictionary);
  EXPECT_EQ(forward.seconds(), 30.0);
  // Without a number, seconds() falls back to 15.
  EXPECT_EQ(ComponentCommand::parse("backward", std::nullopt, dict).seconds(), 15.0);

  auto position = ComponentCommand::parse("position", 3.0, dict);
  EXPECT_FALSE(position.value);
  ASSERT_TRUE(position.dictionary);
  EXPECT_EQ(*position.dictionary, dict);
  // Only an object counts as a dictionary.
  EXPECT_FALSE(ComponentCommand::parse("mirror", std::nullopt, nlohmann::json::array({1, 2})).dictionary);

  // A command that takes no argument drops both.
  auto play = ComponentCommand::parse("play", 1.0, dict);
  EXPECT_FALSE(play.value);
  EXPECT_FALSE(play.dictionary);
}

}  // namespace
}  // namespace oblanto
