#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/model/reading/shared_text.h"
#include "playlist/model/reading/sparse.h"

namespace oblanto {
namespace {

// Texts made while an interning lives share the value of an equal text made before, whether each
// was a std::string or read in place; unequal texts never do.
TEST(SparseText, ATextReadInPlaceSharesAsAMadeOneDoes) {
  const std::string longText = "/media/content/groups/a-long-name/picture.jpg";
  struct Row {
    const char* named;
    Sparse<std::string> (*first)(const std::string&);
    Sparse<std::string> (*second)(const std::string&);
  };
  const auto made = [](const std::string& text) { return Sparse<std::string>(std::string(text)); };
  const auto inPlace = [](const std::string& text) { return Sparse<std::string>(std::string_view(text)); };
  const Row rows[] = {
      {"made, then read in place", made, inPlace},
      {"read in place, then made", inPlace, made},
      {"read in place twice", inPlace, inPlace},
  };
  for (const Row& row : rows) {
    for (const std::string& text : {std::string("image"), longText, std::string()}) {
      Sparse<std::string> first, second, other;
      {
        const TextInterning interning;
        first = row.first(text);
        second = row.second(text);
        other = row.second(text + "x");
      }
      ASSERT_TRUE(first && second && other) << row.named;
      EXPECT_EQ(&*first, &*second) << row.named << ": " << text;
      EXPECT_NE(&*first, &*other) << row.named << ": " << text;
      EXPECT_EQ(*second, text);
      EXPECT_EQ(*other, text + "x");
    }
  }
}

// However often a text is shared and however long after the interning let go of it, its count of
// holders comes back to one: the last holder changes it in place, where a count left too high
// would have it copied first.
TEST(SparseText, TheLastHolderOfASharedTextIsItsOnlyOne) {
  struct Row {
    const char* named;
    int copies;      // holders made of the text while the interning lives
    int otherTexts;  // distinct texts met after it, which take the slots of the table
  };
  const Row rows[] = {
      {"met once", 1, 0},
      {"met twice, kept in its slot", 2, 0},
      {"met twice, then let go of for other texts", 2, 5000},
      {"met more often than a slot holds references at once", 200'000, 0},
      {"met very often, then let go of", 200'000, 5000},
  };
  for (const Row& row : rows) {
    std::vector<Sparse<std::string>> holders;
    std::vector<Sparse<std::string>> others;
    {
      const TextInterning interning;
      for (int i = 0; i < row.copies; ++i) holders.emplace_back(std::string_view("picture.jpg"));
      for (int i = 0; i < row.otherTexts; ++i) others.emplace_back(std::string_view("other-" + std::to_string(i)));
    }
    ASSERT_EQ(holders.size(), static_cast<std::size_t>(row.copies));
    for (std::size_t i = 1; i < holders.size(); ++i) ASSERT_EQ(&*holders[i], &*holders[0]) << row.named;
    Sparse<std::string> last = holders.back();
    holders.clear();
    others.clear();
    const std::string* before = &*last;
    last.edit() += "!";
    EXPECT_EQ(&*last, before) << row.named;
    EXPECT_EQ(*last, "picture.jpg!") << row.named;
  }
}

// A list of texts, some of them none, is walked, searched and compared as any vector is.
TEST(SparseText, AListOfTextsIsWalkedAndSearchedAsAnyVector) {
  const std::vector<Sparse<std::string>> texts{
      Sparse<std::string>(std::string("a")), {}, Sparse<std::string>(std::string("b"))};
  EXPECT_FALSE(texts.empty());
  std::vector<std::string> read;
  for (const auto& text : texts) read.push_back(text.value_or("-"));
  EXPECT_EQ(read, (std::vector<std::string>{"a", "-", "b"}));
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "b") - texts.begin(), 2);
  EXPECT_TRUE(texts[0] == "a");
  EXPECT_TRUE(std::string("a") == texts[0]);
  EXPECT_FALSE(texts[1] == "a");
  EXPECT_FALSE(texts[0] == texts[2]);
}

TEST(SparseText, WithoutAnInterningEachTextHoldsItsOwnValue) {
  const std::string text = "shared?";
  const Sparse<std::string> first(std::string_view{text}), second(std::string_view{text});
  EXPECT_NE(&*first, &*second);
  EXPECT_EQ(*first, text);
  EXPECT_EQ(first, second);
}

// A shared text reads its default until it is given another, and compares by its text whatever
// it was made from.
TEST(SharedText, ReadsItsDefaultUntilGivenAnotherText) {
  struct Row {
    SharedText<"0.0"> text;
    const char* reads;
  };
  std::string moved = "12.5";
  const Row rows[] = {
      {{}, "0.0"},
      {"0.0", "0.0"},
      {std::string("0.0"), "0.0"},
      {"", ""},
      {std::string_view("infinite"), "infinite"},
      {std::move(moved), "12.5"},
      {" 0.0", " 0.0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text.str(), row.reads);
    EXPECT_TRUE(row.text == row.reads);
    EXPECT_TRUE(row.text == std::string(row.reads));
    EXPECT_TRUE(row.text == SharedText<"0.0">(row.reads));
    EXPECT_FALSE(row.text == "0.01");
    EXPECT_EQ(row.text.empty(), *row.reads == '\0');
    const std::string& asText = row.text;
    EXPECT_EQ(asText, row.reads);
  }
  SharedText<> kind = "absolute";
  kind = "";
  EXPECT_TRUE(kind.empty());
  kind = std::string("infinite");
  EXPECT_EQ(kind.str(), "infinite");
}

TEST(SharedText, EqualTextsReadInOneDecodeShareOneValue) {
  SharedText<> first, second;
  {
    const TextInterning interning;
    first = SharedText<>(std::string_view("absolute"));
    second = SharedText<>(std::string("absolute"));
  }
  EXPECT_EQ(&first.str(), &second.str());
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace oblanto
