#pragma once

// The links and texts of a parsed pugixml document, read where the library keeps them. A decode
// follows some eighty of them per content element, and each one asked of the library is a call
// into the shared library (some make a second call to build the handle they answer), which cost
// more than the reading they serve. The library's records are read directly only once a probe
// document has shown that they are laid out as read here (see DomLinks::check); otherwise, with
// another build of the library, every read is asked of the library as before.

#include <pugixml.hpp>

#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace oblanto {

class DomLinks {
  static_assert(sizeof(pugi::xml_node) == sizeof(const void*) && std::is_trivially_copyable_v<pugi::xml_node> &&
                    sizeof(pugi::xml_attribute) == sizeof(const void*),
                "a pugixml handle is one pointer");

 private:
  // The records as this library's builds without compact mode lay them out.
  struct AttributeFields {
    std::uintptr_t header;
    const char* name;
    const char* value;
    const void* previous;
    const void* next;
  };
  struct NodeFields {
    std::uintptr_t header;  // the node's kind in its low four bits
    const char* name;
    const char* value;
    const void* parent;
    const void* firstChild;
    const void* previousSibling;
    const void* nextSibling;
    const void* firstAttribute;
  };
  static constexpr std::uintptr_t kTypeMask = 15;

  [[gnu::always_inline]] static const NodeFields* fields(pugi::xml_node node) {
    return static_cast<const NodeFields*>(std::bit_cast<const void*>(node));
  }
  [[gnu::always_inline]] static const AttributeFields* fields(pugi::xml_attribute attribute) {
    return static_cast<const AttributeFields*>(std::bit_cast<const void*>(attribute));
  }
  // Asking the handle itself whether it is empty is a call into the library too.
  template <typename Handle>
  [[gnu::always_inline]] static bool isSet(Handle handle) {
    return std::bit_cast<const void*>(handle) != nullptr;
  }
  template <typename Handle>
  [[gnu::always_inline]] static Handle handle(const void* record) {
    return std::bit_cast<Handle>(record);
  }
  [[gnu::always_inline]] static const char* textOr(const char* text) { return text ? text : ""; }

  static bool layoutMatches();
  static inline std::atomic<bool> direct_{false};

 public:
  // Checks the library's records once, before the first document is read; every later call
  // returns at once.
  static void check();
  // Whether the records are read directly (the check passed).
  static bool direct() { return direct_.load(std::memory_order_relaxed); }
  // Reads every document through the library's calls from now on, as with a build whose records
  // differ (or directly again, where they match): for the tests of both ways.
  static void readThroughCalls(bool throughCalls);

  [[gnu::always_inline]] static pugi::xml_attribute firstAttribute(pugi::xml_node node) {
    if (direct()) [[likely]]
      return handle<pugi::xml_attribute>(isSet(node) ? fields(node)->firstAttribute : nullptr);
    return node.first_attribute();
  }
  [[gnu::always_inline]] static pugi::xml_attribute nextAttribute(pugi::xml_attribute attribute) {
    if (direct()) [[likely]]
      return handle<pugi::xml_attribute>(isSet(attribute) ? fields(attribute)->next : nullptr);
    return attribute.next_attribute();
  }
  [[gnu::always_inline]] static pugi::xml_node firstChild(pugi::xml_node node) {
    if (direct()) [[likely]]
      return handle<pugi::xml_node>(isSet(node) ? fields(node)->firstChild : nullptr);
    return node.first_child();
  }
  [[gnu::always_inline]] static pugi::xml_node nextSibling(pugi::xml_node node) {
    if (direct()) [[likely]]
      return handle<pugi::xml_node>(isSet(node) ? fields(node)->nextSibling : nullptr);
    return node.next_sibling();
  }
  [[gnu::always_inline]] static pugi::xml_node_type type(pugi::xml_node node) {
    if (direct()) [[likely]]
      return isSet(node) ? static_cast<pugi::xml_node_type>(fields(node)->header & kTypeMask) : pugi::node_null;
    return node.type();
  }
  // Never null: "" where the library holds no text, as the library answers.
  [[gnu::always_inline]] static const char* name(pugi::xml_node node) {
    if (direct()) [[likely]]
      return textOr(isSet(node) ? fields(node)->name : nullptr);
    return node.name();
  }
  [[gnu::always_inline]] static const char* name(pugi::xml_attribute attribute) {
    if (direct()) [[likely]]
      return textOr(isSet(attribute) ? fields(attribute)->name : nullptr);
    return attribute.name();
  }
  [[gnu::always_inline]] static const char* value(pugi::xml_node node) {
    if (direct()) [[likely]]
      return textOr(isSet(node) ? fields(node)->value : nullptr);
    return node.value();
  }
  [[gnu::always_inline]] static const char* value(pugi::xml_attribute attribute) {
    if (direct()) [[likely]]
      return textOr(isSet(attribute) ? fields(attribute)->value : nullptr);
    return attribute.value();
  }
};

}  // namespace oblanto
