#pragma once

// An optional value of a playlist record held out of line: one pointer whatever T is, and no more
// while the value is absent, which is what most keys of most content elements are. Reads like
// std::optional<T> (has_value, *, ->, value_or, ==, reset, = value or std::nullopt) and converts
// to it. A record value belongs to its field: copies copy it, and it may be changed in place.
// A text is shared: copies share it, and an equal text made while a TextInterning lives on this
// thread shares the value of one made shortly before (a text that repeats through a group). So a
// text reads const only, even through a non-const record (a shared record is read from several
// threads, and a read must never write); it changes by assignment, or through edit(), which
// copies it first when it is shared.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "playlist/model/reading/record_pool.h"

namespace oblanto {

template <typename T>
class Sparse;

namespace sparse_detail {

// Only a text is shared, so only a text's node counts its holders; any other value has one, its
// field, and is freed without a locked operation.
struct SharedCount {
  std::atomic<std::uint32_t> refs{1};
};
struct SoleHolder {};

template <typename T>
struct Node : std::conditional_t<std::is_same_v<T, std::string>, SharedCount, SoleHolder> {
  template <typename... Args>
  explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}
  bool pooled = false;  // carved from a RecordPool, else from the heap
  T value;
};

// A node in this thread's record pool when one lives, else on the heap.
template <typename T, typename... Args>
Node<T>* makeNode(Args&&... args) {
  if constexpr (sizeof(Node<T>) <= RecordPool::kLargestRecord) {
    if (void* memory = RecordPool::allocate(sizeof(Node<T>), alignof(Node<T>))) {
      Node<T>* node;
      try {
        node = new (memory) Node<T>(std::forward<Args>(args)...);
      } catch (...) {
        RecordPool::release(memory);
        throw;
      }
      node->pooled = true;
      return node;
    }
  }
  return new Node<T>(std::forward<Args>(args)...);
}

template <typename T>
void destroyNode(Node<T>* node) noexcept {
  if (!node->pooled) {
    delete node;
    return;
  }
  node->~Node();
  RecordPool::release(node);
}

template <typename T>
struct IsOptionalLike : std::false_type {};
template <typename T>
struct IsOptionalLike<std::optional<T>> : std::true_type {};
template <typename T>
struct IsOptionalLike<Sparse<T>> : std::true_type {};
template <>
struct IsOptionalLike<std::nullopt_t> : std::true_type {};

template <typename U>
concept Plain = !IsOptionalLike<std::remove_cvref_t<U>>::value;

// A plain value a T compares with.
template <typename U, typename T>
concept ComparableTo = Plain<U> && requires(const T& t, const U& u) {
  { t == u } -> std::convertible_to<bool>;
};

// What a Sparse<T> is made from: a plain value a T is made of.
template <typename U, typename T>
concept ValueOf = Plain<U> && std::constructible_from<T, U&&>;

}  // namespace sparse_detail

// While it lives, a text made on this thread shares the value of an equal one made shortly before
// (a content group's decode: its repeated texts are held once, or a few times).
class TextInterning {
 public:
  TextInterning();
  ~TextInterning();
  TextInterning(const TextInterning&) = delete;
  TextInterning& operator=(const TextInterning&) = delete;

  // The shared node of `text`, one more reference taken; none when no interning is active. A text
  // read in place is looked up before it is copied, so one met again costs no copy.
  static sparse_detail::Node<std::string>* intern(std::string&& text);
  static sparse_detail::Node<std::string>* intern(std::string_view text);
  // Whether an interning lives on this thread.
  static bool active();

 private:
  struct Table;
  Table* table_;
  TextInterning* outer_;
};

template <typename T>
class Sparse {
  using Node = sparse_detail::Node<T>;
  static constexpr bool kShared = std::is_same_v<T, std::string>;

 public:
  using value_type = T;

  Sparse() noexcept = default;
  Sparse(std::nullopt_t) noexcept {}
  template <sparse_detail::ValueOf<T> U = T>
  Sparse(U&& value) : node_(makeFrom(std::forward<U>(value))) {}
  Sparse(const std::optional<T>& value) : node_(value ? make(T(*value)) : nullptr) {}
  Sparse(std::optional<T>&& value) : node_(value ? make(std::move(*value)) : nullptr) {}
  Sparse(const Sparse& other) : node_(other.node_) {
    if (!node_) return;
    if constexpr (kShared) node_->refs.fetch_add(1, std::memory_order_relaxed);
    else node_ = sparse_detail::makeNode<T>(other.node_->value);
  }
  Sparse(Sparse&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  Sparse& operator=(Sparse other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~Sparse() { release(node_); }

  bool has_value() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return node_ != nullptr; }

  const T& operator*() const noexcept { return node_->value; }
  const T* operator->() const noexcept { return &node_->value; }
  T& operator*() noexcept
    requires(!kShared)
  {
    return node_->value;
  }
  T* operator->() noexcept
    requires(!kShared)
  {
    return &node_->value;
  }
  const T& value() const {
    if (!node_) throw std::bad_optional_access();
    return node_->value;
  }
  // The value for changing in place; this record's own copy from now on.
  T& edit() {
    if (!node_) throw std::bad_optional_access();
    if constexpr (kShared) {
      if (node_->refs.load(std::memory_order_acquire) != 1) {
        Node* copy = sparse_detail::makeNode<T>(node_->value);
        release(std::exchange(node_, copy));
      }
    }
    return node_->value;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return node_ ? node_->value : static_cast<T>(std::forward<U>(fallback));
  }

  template <typename... Args>
  T& emplace(Args&&... args) {
    *this = Sparse(T(std::forward<Args>(args)...));
    return edit();
  }
  void reset() noexcept { release(std::exchange(node_, nullptr)); }

  operator std::optional<T>() const { return node_ ? std::optional<T>(node_->value) : std::nullopt; }

  friend bool operator==(const Sparse& a, const Sparse& b) {
    if (a.node_ == b.node_) return true;
    return a && b ? *a == *b : false;
  }
  friend bool operator==(const Sparse& a, std::nullopt_t) noexcept { return !a; }
  friend bool operator==(const Sparse& a, const std::optional<T>& b) { return a && b ? *a == *b : !a && !b; }
  // The left side is deduced, not converted: a Sparse made on the fly from a T would let this
  // comparison stand for T == U itself, whose constraint then depends on itself (a vector of
  // Sparses could not compare its iterators).
  template <std::derived_from<Sparse> Self, sparse_detail::ComparableTo<T> U>
  friend bool operator==(const Self& a, const U& b) {
    return a && *a == b;
  }

 private:
  template <typename U>
  static Node* makeFrom(U&& value) {
    if constexpr (kShared && std::is_convertible_v<const U&, std::string_view> &&
                  !std::is_same_v<std::remove_cvref_t<U>, std::string>) {
      // A text not yet held as a std::string: none is made when an equal one is shared.
      if (Node* shared = TextInterning::intern(std::string_view(value))) return shared;
    }
    return make(T(std::forward<U>(value)));
  }
  static Node* make(T&& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (Node* shared = TextInterning::intern(std::move(value))) return shared;
    }
    return sparse_detail::makeNode<T>(std::move(value));
  }
  static void release(Node* node) noexcept {
    if constexpr (kShared) {
      if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) sparse_detail::destroyNode(node);
    } else if (node) {
      sparse_detail::destroyNode(node);
    }
  }
  Node* node_ = nullptr;
};

}  // namespace oblanto
