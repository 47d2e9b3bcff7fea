#include "playlist/model/reading/sparse.h"

#include <cstring>
#include <vector>

namespace oblanto {
namespace {

using TextNode = sparse_detail::Node<std::string>;

thread_local TextInterning* current = nullptr;

// A hash of a text read eight bytes at a time: the texts interned are short, and the library's
// hash, a call for every text a group holds, cost as much as the probe it chooses.
std::uint64_t textHash(std::string_view text) {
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
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    mix(word);
  }
  h *= 0xC4CEB9FE1A85EC53u;
  return h ^ (h >> 32);
}

}  // namespace

// The texts met last, one per slot of a fixed table chosen by the text's hash; a new text takes
// its slot's place. The texts that repeat in a group (kinds, fonts, colours, captions) come back
// while they are still there, and a text met once (a file name, an id) costs one probe and no
// growth: a table of every text of a million elements missed the cache on each probe. The table's
// references to the texts it let go are given back at the end, all at once: giving each back as
// it went touched a text made long before, out of the cache. The table is small enough to stay in
// the cache while a decode writes its records: a slot is taken by every text met, so one of 4096
// slots was met again only after thousands of texts, by then out of the cache (its load was most of
// the cost of interning), while the texts that repeat come back within a slide or two.
struct TextInterning::Table {
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::size_t hash = 0;
    TextNode* node = nullptr;
  };
  Slot slots[kSlots];
  std::vector<TextNode*> replaced;

  template <typename Text>
  TextNode* intern(Text&& text);
};

namespace {

void releaseShared(TextNode* node) noexcept {
  if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) sparse_detail::destroyNode(node);
}

}  // namespace

TextInterning::TextInterning() : table_(new Table), outer_(current) { current = this; }

TextInterning::~TextInterning() {
  current = outer_;
  // The table's own reference goes; the values live on in the records that hold them.
  for (const Table::Slot& slot : table_->slots) releaseShared(slot.node);
  for (TextNode* node : table_->replaced) releaseShared(node);
  delete table_;
}

bool TextInterning::active() { return current != nullptr; }

// The shared node of a text, made from `text` (a std::string to move, or a view to copy) when the
// slot holds another.
template <typename Text>
TextNode* TextInterning::Table::intern(Text&& text) {
  const std::size_t hash = textHash(text);
  Slot& slot = slots[hash % kSlots];
  if (slot.node && slot.hash == hash && slot.node->value == text) {
    slot.node->refs.fetch_add(1, std::memory_order_relaxed);
    return slot.node;
  }
  auto* node = sparse_detail::makeNode<std::string>(std::forward<Text>(text));
  node->refs.store(2, std::memory_order_relaxed);  // the table's and the caller's
  if (slot.node) replaced.push_back(slot.node);
  slot = {hash, node};
  return node;
}

TextNode* TextInterning::intern(std::string&& text) {
  return current ? current->table_->intern(std::move(text)) : nullptr;
}

TextNode* TextInterning::intern(std::string_view text) { return current ? current->table_->intern(text) : nullptr; }

}  // namespace oblanto
