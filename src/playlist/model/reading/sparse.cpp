#include "playlist/model/reading/sparse.h"

#include <cstring>

#include "base/equal_bytes.h"

namespace oblanto {
namespace {

using TextNode = sparse_detail::Node<std::string>;

thread_local TextInterning* current = nullptr;

// A hash of a text read eight bytes at a time: the texts interned are short, and the library's
// hash, a call for every text a group holds, cost as much as the probe it chooses.
[[gnu::always_inline]] inline std::uint64_t textHash(std::string_view text) {
  const char* at = text.data();
  std::size_t left = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ (left * 0xC2B2AE3D27D4EB4Fu);
  const auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 29;
  };
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    mix(word);
  }
  // The last bytes in at most two loads, overlapping (a copy of a variable length is a call).
  if (left >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + left - 4, 4);
    mix(low | std::uint64_t{high} << 32);
  } else if (left > 0) {
    const auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    mix(byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16);
  }
  h *= 0xC4CEB9FE1A85EC53u;
  return h ^ (h >> 32);
}

}  // namespace

// The texts met last, one per slot of a fixed table chosen by the text's hash; a new text takes
// its slot's place. The texts that repeat in a group (kinds, fonts, colours, captions) come back
// while they are still there, and a text met once (a file name, an id) costs one probe and no
// growth: a table of every text of a million elements missed the cache on each probe. The table's
// references to a text it lets go are given back a few texts later, its node fetched meanwhile:
// given back at once, the node (made long before) was a miss on the spot; kept to the end of the
// decode, one miss to memory per text of a large group. The table is small enough to stay in
// the cache while a decode writes its records: a slot is taken by every text met, so one of 4096
// slots was met again only after thousands of texts, by then out of the cache (its load was most of
// the cost of interning), while the texts that repeat come back within a slide or two.
//
// A slot holds a bank of references to its text, taken in one atomic add when the text is made:
// a text met again is handed one of them without an atomic operation (on every field that repeats
// through a group, and those are most). What is left of a bank goes back with the slot.
struct TextInterning::Table {
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::uint32_t kBank = 1u << 16;
  struct Slot {
    std::uint32_t hash = 0;    // the text's hash, its low half
    std::uint32_t banked = 0;  // references held for the texts to come, the table's own among them
    TextNode* node = nullptr;
  };
  Slot slots[kSlots];
  // The texts let go last, with what is left of their banks, oldest first in turn.
  static constexpr std::size_t kPending = 16;
  struct Pending {
    TextNode* node = nullptr;
    std::uint32_t banked = 0;
  };
  Pending pending[kPending];
  std::size_t nextPending = 0;

  // Compiled into each of its two callers: a text met again costs a few tens of instructions, and
  // the calls were a third of them.
  template <typename Text>
  [[gnu::always_inline]] TextNode* intern(Text&& text);
};

namespace {

void releaseShared(TextNode* node, std::uint32_t references) noexcept {
  if (node && node->refs.fetch_sub(references, std::memory_order_acq_rel) == references)
    sparse_detail::destroyNode(node);
}

[[gnu::always_inline]] inline bool sameText(const std::string& held, std::string_view text) {
  return held.size() == text.size() && equalBytes(held.data(), text.data(), text.size());
}

}  // namespace

TextInterning::TextInterning() : table_(new Table), outer_(current) { current = this; }

TextInterning::~TextInterning() {
  current = outer_;
  // The table's own references go; the values live on in the records that hold them.
  for (const Table::Slot& slot : table_->slots) releaseShared(slot.node, slot.banked);
  for (const Table::Pending& let : table_->pending) releaseShared(let.node, let.banked);
  delete table_;
}

bool TextInterning::active() { return current != nullptr; }

// The shared node of a text, made from `text` (a std::string to move, or a view to copy) when the
// slot holds another.
template <typename Text>
[[gnu::always_inline]] inline TextNode* TextInterning::Table::intern(Text&& text) {
  const auto hash = static_cast<std::uint32_t>(textHash(text));
  Slot& slot = slots[hash % kSlots];
  if (slot.node && slot.hash == hash && sameText(slot.node->value, text)) {
    if (slot.banked == 1) {  // only the table's own is left: a new bank
      slot.node->refs.fetch_add(kBank, std::memory_order_relaxed);
      slot.banked += kBank;
    }
    --slot.banked;
    return slot.node;
  }
  auto* node = sparse_detail::makeNode<std::string>(std::forward<Text>(text));
  node->refs.store(1 + kBank, std::memory_order_relaxed);  // the caller's and the bank
  if (slot.node) {
    __builtin_prefetch(slot.node, 1);
    Pending& let = pending[nextPending++ % kPending];
    releaseShared(let.node, let.banked);
    let = {slot.node, slot.banked};
  }
  slot = {hash, kBank, node};
  return node;
}

TextNode* TextInterning::intern(std::string&& text) {
  return current ? current->table_->intern(std::move(text)) : nullptr;
}

TextNode* TextInterning::intern(std::string_view text) { return current ? current->table_->intern(text) : nullptr; }

}  // namespace oblanto
