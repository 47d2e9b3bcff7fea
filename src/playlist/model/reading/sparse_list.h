#pragma once

// A list field of a record that most of its instances leave empty: one pointer (a Sparse vector,
// sparse.h), and no more while the list is empty, where a std::vector took 24 bytes in every
// record. Reads like a std::vector (begin, end, size, empty, [], front, back, push_back, clear,
// ==) and converts to a const std::vector<T>& for callers that take one.
// Copies copy the entries.
//
//   SparseList<MetaType> metadata;
//   metadata.push_back(meta);
//   for (const MetaType& m : metadata) ...

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "playlist/model/reading/sparse.h"

namespace oblanto {

template <typename T>
class SparseList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  SparseList() noexcept = default;
  SparseList(std::vector<T> entries) { assign(std::move(entries)); }
  SparseList(std::initializer_list<T> entries) : SparseList(std::vector<T>(entries)) {}

  const std::vector<T>& vector() const noexcept { return entries_ ? *entries_ : none(); }
  operator const std::vector<T>&() const noexcept { return vector(); }

  bool empty() const noexcept { return !entries_; }
  size_type size() const noexcept { return entries_ ? entries_->size() : 0; }

  iterator begin() noexcept { return entries_ ? entries_->data() : nullptr; }
  iterator end() noexcept { return entries_ ? entries_->data() + entries_->size() : nullptr; }
  const_iterator begin() const noexcept { return entries_ ? entries_->data() : nullptr; }
  const_iterator end() const noexcept { return entries_ ? entries_->data() + entries_->size() : nullptr; }

  T& operator[](size_type i) noexcept { return (*entries_)[i]; }
  const T& operator[](size_type i) const noexcept { return (*entries_)[i]; }
  T& front() noexcept { return entries_->front(); }
  const T& front() const noexcept { return entries_->front(); }
  T& back() noexcept { return entries_->back(); }
  const T& back() const noexcept { return entries_->back(); }

  // The standard container's name, so that code filling a list reads as it did with one.
  // NOLINTNEXTLINE(readability-identifier-naming)
  void push_back(const T& entry) { held().push_back(entry); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  void push_back(T&& entry) { held().push_back(std::move(entry)); }
  void clear() noexcept { entries_.reset(); }

  friend bool operator==(const SparseList& a, const SparseList& b) { return a.vector() == b.vector(); }
  friend bool operator==(const SparseList& a, const std::vector<T>& b) { return a.vector() == b; }

 private:
  void assign(std::vector<T>&& entries) {
    if (entries.empty()) entries_.reset();
    else entries_ = std::move(entries);
  }
  std::vector<T>& held() {
    if (!entries_) entries_.emplace();
    return *entries_;
  }
  static const std::vector<T>& none() noexcept {
    static const std::vector<T> empty;
    return empty;
  }

  Sparse<std::vector<T>> entries_;  // none: empty
};

}  // namespace oblanto
