#include "core/payload/payload_store.h"

namespace oblanto {

PayloadStore& PayloadStore::shared() {
  static PayloadStore store;
  return store;
}

void PayloadStore::write(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  payload_[key] = std::move(value);
}

void PayloadStore::merge(const nlohmann::json& entries) {
  if (!entries.is_object()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : entries.items()) payload_[key] = value;
}

nlohmann::json PayloadStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return payload_;
}

void PayloadStore::clearExcept(std::initializer_list<std::string_view> kept) {
  std::lock_guard lock(mutex_);
  nlohmann::json left = nlohmann::json::object();
  for (std::string_view key : kept) {
    auto it = payload_.find(std::string(key));
    if (it != payload_.end()) left[std::string(key)] = *it;
  }
  payload_ = std::move(left);
}

}  // namespace oblanto
