#include "playlist/model/sparse.h"

#include <functional>
#include <vector>

namespace oblanto {
namespace {

using TextNode = sparse_detail::Node<std::string>;

thread_local TextInterning* current = nullptr;

}  // namespace

// Open addressing over a power-of-two table, at most half full: one probe for most texts, and no
// allocation per text beyond its own value.
struct TextInterning::Table {
  struct Slot {
    std::size_t hash = 0;
    TextNode* node = nullptr;
  };
  std::vector<Slot> slots = std::vector<Slot>(1024);
  std::size_t used = 0;

  Slot& probe(std::size_t hash, std::string_view text) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (!slot.node || (slot.hash == hash && slot.node->value == text)) return slot;
    }
  }
  void grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    for (const Slot& slot : old)
      if (slot.node) probe(slot.hash, slot.node->value) = slot;
  }
};

TextInterning::TextInterning() : table_(new Table), outer_(current) { current = this; }

TextInterning::~TextInterning() {
  current = outer_;
  // The table's own reference goes; the values live on in the records that hold them.
  for (const Table::Slot& slot : table_->slots)
    if (slot.node && slot.node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      sparse_detail::destroyNode(slot.node);
  delete table_;
}

bool TextInterning::active() { return current != nullptr; }

TextNode* TextInterning::intern(std::string&& text) {
  if (!current) return nullptr;
  Table& table = *current->table_;
  const std::size_t hash = std::hash<std::string_view>{}(text);
  Table::Slot* slot = &table.probe(hash, text);
  if (slot->node) {
    slot->node->refs.fetch_add(1, std::memory_order_relaxed);
    return slot->node;
  }
  if (2 * (table.used + 1) > table.slots.size()) {
    table.grow();
    slot = &table.probe(hash, text);
  }
  auto* node = sparse_detail::makeNode<std::string>(std::move(text));
  node->refs.store(2, std::memory_order_relaxed);  // the table's and the caller's
  *slot = {hash, node};
  ++table.used;
  return node;
}

}  // namespace oblanto
