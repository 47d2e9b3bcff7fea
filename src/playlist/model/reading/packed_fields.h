#pragma once

// The optional fields of a record that most of its instances leave absent, held together: a mask
// of the fields present and one array of their values in field order, each value in one 8-byte
// slot (a Sparse value's pointer, or a number). A record with two fields of forty set holds 16
// bytes here and a 16-byte array, where a slot per field took 8 bytes each whether set or not. The
// array comes from this thread's record pool when one lives, else from the heap, and grows to the
// next power of two (its size follows from the mask). Reads never write: a shared record is read
// from several threads.
//
//   PackedFields<Sparse<std::string>, float> fields;
//   fields.edit<0>() = "text";      // the field, made absent-valued when not held
//   if (const float* v = fields.find<1>()) ...

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "playlist/model/reading/record_pool.h"

namespace oblanto {

template <typename... Fields>
class PackedFields {
  static constexpr std::size_t kCount = sizeof...(Fields);
  static_assert(kCount > 0 && kCount < 64, "one bit a field, and the top bit says where the array came from");
  static_assert(((sizeof(Fields) <= 8 && alignof(Fields) <= 8) && ...), "a field's value fits one slot");
  static constexpr std::uint64_t kPooled = std::uint64_t{1} << 63;
  struct alignas(8) Slot {
    std::byte bytes[8];
  };

 public:
  template <std::size_t I>
  using Type = std::tuple_element_t<I, std::tuple<Fields...>>;

  PackedFields() noexcept = default;
  PackedFields(const PackedFields& other) : mask_(other.mask_ & ~kPooled) {
    if (count() == 0) return;
    adopt(allocate(capacityFor(count())));
    std::size_t made = 0;
    try {
      forEachHeld([&]<std::size_t I>() {
        new (&slots_[made]) Type<I>(*other.template at<I>());
        ++made;
      });
    } catch (...) {
      destroyFirst(made);
      throw;
    }
  }
  PackedFields(PackedFields&& other) noexcept
      : mask_(std::exchange(other.mask_, 0)), slots_(std::exchange(other.slots_, nullptr)) {}
  PackedFields& operator=(PackedFields other) noexcept {
    std::swap(mask_, other.mask_);
    std::swap(slots_, other.slots_);
    return *this;
  }
  ~PackedFields() { clear(); }

  // The field's value, or null when it is not held.
  template <std::size_t I>
  const Type<I>* find() const noexcept {
    return held(I) ? at<I>() : nullptr;
  }

  // The field's value for changing, made with its default value when it is not held.
  template <std::size_t I>
  Type<I>& edit() {
    if (held(I)) return *at<I>();
    const std::size_t n = count();
    const std::size_t place = rank(I);
    if (n == capacityFor(n) && !extendInPlace(n)) {
      const Array grown = allocate(capacityFor(n + 1));
      // Every field's value is one relocatable word (a pointer or a number): moved bytewise.
      if (n > 0) {
        std::memcpy(grown.at, slots_, place * sizeof(Slot));
        std::memcpy(grown.at + place + 1, slots_ + place, (n - place) * sizeof(Slot));
      }
      release({slots_, (mask_ & kPooled) != 0});
      adopt(grown);
    } else {
      std::memmove(slots_ + place + 1, slots_ + place, (n - place) * sizeof(Slot));
    }
    Type<I>* value = new (&slots_[place]) Type<I>();
    mask_ |= std::uint64_t{1} << I;
    return *value;
  }

  // Lets the field go; the array keeps its room.
  template <std::size_t I>
  void erase() noexcept {
    if (!held(I)) return;
    const std::size_t place = rank(I);
    at<I>()->~Type<I>();
    std::memmove(slots_ + place, slots_ + place + 1, (count() - place - 1) * sizeof(Slot));
    mask_ &= ~(std::uint64_t{1} << I);
  }

  // How many fields are held.
  std::size_t count() const noexcept { return bitsSet(mask_ & ~kPooled); }

 private:
  static_assert(((std::is_trivially_copyable_v<Fields> || sizeof(Fields) == sizeof(void*)) && ...),
                "a value is a number or one pointer that owns what it points to");

  // The bits set, in a few instructions inline: std::popcount is a call into the compiler's
  // library where the build may not assume the processor's instruction for it, and a decode
  // counts a record's fields on every field it sets.
  static constexpr std::size_t bitsSet(std::uint64_t bits) noexcept {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);
  }
  bool held(std::size_t i) const noexcept { return (mask_ >> i & 1u) != 0; }
  std::size_t rank(std::size_t i) const noexcept { return bitsSet(mask_ & ((std::uint64_t{1} << i) - 1)); }
  static std::size_t capacityFor(std::size_t n) noexcept { return n == 0 ? 0 : std::bit_ceil(n); }

  template <std::size_t I>
  const Type<I>* at() const noexcept {
    return std::launder(reinterpret_cast<const Type<I>*>(&slots_[rank(I)]));
  }
  template <std::size_t I>
  Type<I>* at() noexcept {
    return std::launder(reinterpret_cast<Type<I>*>(&slots_[rank(I)]));
  }

  // Calls body.template operator()<I>() for each field held, in field order.
  template <typename Body>
  void forEachHeld(Body&& body) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((held(I) ? body.template operator()<I>() : void()), ...); }
    (std::make_index_sequence<kCount>{});
  }

  // Destroys the values of the first `n` fields held and gives the array back.
  void destroyFirst(std::size_t n) noexcept {
    std::size_t place = 0;
    forEachHeld([&]<std::size_t I>() {
      if (place < n) std::launder(reinterpret_cast<Type<I>*>(&slots_[place]))->~Type<I>();
      ++place;
    });
    release({std::exchange(slots_, nullptr), (mask_ & kPooled) != 0});
    mask_ = 0;
  }
  void clear() noexcept {
    if (slots_) destroyFirst(count());
  }

  struct Array {
    Slot* at;
    bool pooled;
  };
  static Array allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(Slot);
    if (void* memory = RecordPool::allocate(bytes, alignof(Slot))) return {static_cast<Slot*>(memory), true};
    return {static_cast<Slot*>(::operator new (bytes, std::align_val_t{alignof(Slot)})), false};
  }
  static void release(Array array) noexcept {
    if (!array.at) return;
    if (array.pooled) RecordPool::release(array.at);
    else ::operator delete (array.at, std::align_val_t{alignof(Slot)});
  }
  // Room for the next field where the array lies: a record's fields are mostly set one after
  // another as it is decoded, each growing the array the pool gave last, which the pool then
  // extends instead of leaving the old array unused in its block.
  bool extendInPlace(std::size_t n) noexcept {
    if (n == 0 || (mask_ & kPooled) == 0) return false;
    return RecordPool::extend(slots_, n * sizeof(Slot), (capacityFor(n + 1) - n) * sizeof(Slot));
  }
  void adopt(Array array) noexcept {
    slots_ = array.at;
    mask_ = array.pooled ? mask_ | kPooled : mask_ & ~kPooled;
  }

  std::uint64_t mask_ = 0;  // bit i: field i is held; the top bit: the array is the pool's
  Slot* slots_ = nullptr;
};

}  // namespace oblanto
