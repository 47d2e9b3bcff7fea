#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "playlist/model/reading/packed_fields.h"
#include "playlist/model/reading/record_pool.h"
#include "playlist/model/reading/sparse.h"

namespace oblanto {
namespace {

// A record value that counts its instances, so that a value lost or destroyed twice shows.
struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(const Counted& other) : value(other.value) { ++alive; }
  ~Counted() { --alive; }
  Counted& operator=(const Counted&) = default;
};

// Ten fields of the three kinds a record packs: texts, records and numbers.
using Fields = PackedFields<Sparse<std::string>, float, Sparse<Counted>, Sparse<std::string>, float, Sparse<Counted>,
                            float, Sparse<std::string>, Sparse<Counted>, float>;
constexpr std::size_t kFields = 10;

// What a field should read: absent, a text, a number or a record's value.
using Expected = std::variant<std::monostate, std::string, float, int>;

template <std::size_t I>
Expected read(const Fields& fields) {
  const auto* value = fields.find<I>();
  if (!value) return std::monostate{};
  using T = Fields::Type<I>;
  if constexpr (std::is_same_v<T, float>) return *value;
  else if constexpr (std::is_same_v<T, Sparse<std::string>>) return value->has_value() ? Expected(**value) : Expected();
  else return value->has_value() ? Expected((*value)->value) : Expected();
}

std::vector<Expected> readAll(const Fields& fields) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return std::vector<Expected>{read<I>(fields)...}; }
  (std::make_index_sequence<kFields>{});
}

// Sets field `i` to a value made from `n`, as its kind holds it; answers what it should read.
template <std::size_t I>
Expected setOne(Fields& fields, int n) {
  using T = Fields::Type<I>;
  if constexpr (std::is_same_v<T, float>) return fields.edit<I>() = static_cast<float>(n) + 0.5f;
  else if constexpr (std::is_same_v<T, Sparse<std::string>>)
    return *(fields.edit<I>() = std::string("text of field ") + std::to_string(I) + " #" + std::to_string(n));
  else return (fields.edit<I>() = Counted(n))->value;
}

Expected set(Fields& fields, std::size_t i, int n) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    Expected made;
    ((i == I ? (made = setOne<I>(fields, n), 0) : 0), ...);
    return made;
  }
  (std::make_index_sequence<kFields>{});
}

void erase(Fields& fields, std::size_t i) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { ((i == I ? (fields.erase<I>(), 0) : 0), ...); }
  (std::make_index_sequence<kFields>{});
}

// A step of a case: set field `field` (its value made from the step's place), or let it go.
struct Step {
  std::size_t field;
  bool erase = false;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"one field", {{4}}},
      {"in field order, past every growth", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
      {"in reverse order", {{9}, {8}, {7}, {6}, {5}, {4}, {3}, {2}, {1}, {0}}},
      {"each new field before the others, growing at five", {{9}, {2}, {7}, {0}, {5}, {1}}},
      {"set again in place", {{3}, {6}, {3}, {6}, {8}, {3}}},
      {"erased in the middle, then refilled", {{1}, {4}, {7}, {8}, {4, true}, {2}, {4}, {5}, {6}}},
      {"every field erased, then set again", {{2}, {5}, {2, true}, {5, true}, {5}, {0}, {9}}},
      {"erasing a field not held", {{6}, {3, true}, {0, true}, {6, true}, {6, true}}},
  };
  return all;
}

// Plays a case on `fields`, checking every field against the model after each step.
void play(const Case& c, Fields& fields) {
  std::vector<Expected> model(kFields);
  int n = 0;
  for (const Step& step : c.steps) {
    if (step.erase) {
      erase(fields, step.field);
      model[step.field] = std::monostate{};
    } else {
      model[step.field] = set(fields, step.field, ++n);
    }
    ASSERT_EQ(readAll(fields), model) << "after a step on field " << step.field;
    std::size_t held = 0;
    for (const auto& e : model) held += std::holds_alternative<std::monostate>(e) ? 0 : 1;
    ASSERT_EQ(fields.count(), held);
  }
}

TEST(PackedFields, EachFieldReadsWhatWasLastSetAtEveryStep) {
  for (const bool pooled : {false, true}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + (pooled ? ", in a record pool" : ", on the heap"));
      std::optional<RecordPool> pool;
      if (pooled) pool.emplace();
      {
        Fields fields;
        play(c, fields);
        // A copy reads the same and is its own: changing or dropping it leaves the original.
        const std::vector<Expected> original = readAll(fields);
        {
          Fields copy = fields;
          EXPECT_EQ(readAll(copy), original);
          for (std::size_t i = 0; i < kFields; ++i) set(copy, i, 100 + static_cast<int>(i));
          Fields moved = std::move(copy);
          EXPECT_EQ(moved.count(), kFields);
          EXPECT_EQ(copy.count(), 0u);
        }
        EXPECT_EQ(readAll(fields), original);
      }
      EXPECT_EQ(Counted::alive, 0) << "every record value made is destroyed once";
    }
  }
}

TEST(PackedFields, ValuesMadeInAPoolOutliveItAndGoFromAnyThread) {
  auto fields = std::make_unique<Fields>();
  {
    RecordPool pool;
    for (std::size_t i = 0; i < kFields; i += 2) set(*fields, i, static_cast<int>(i));
  }
  // Grown after the pool is gone: the new array comes from the heap, the values move along.
  set(*fields, 1, 1);
  const std::vector<Expected> before = readAll(*fields);
  Fields copy = *fields;
  EXPECT_EQ(readAll(copy), before);
  std::thread([f = std::move(fields)]() mutable { f.reset(); }).join();
  EXPECT_EQ(readAll(copy), before);
  copy = Fields{};
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace oblanto
