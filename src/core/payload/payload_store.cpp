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

}  // namespace oblanto
