/*
 * Keeps the shared payload dictionary behind a mutex. Values and keys are turned into valid UTF-8
 * on the way in, so a snapshot can be serialised: nlohmann's dump() throws on invalid bytes by
 * default.
 */
#include "core/payload/payload_store.h"

#include "base/text.h"

namespace oblanto {

PayloadStore& PayloadStore::shared() {
  static PayloadStore store;
  return store;
}

namespace {

// Monitoring values come from the system and its devices (names, versions, labels): whatever
// bytes they hold, the section carries valid UTF-8.
nlohmann::json withValidUtf8(nlohmann::json value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!isValidUtf8(text)) value = validUtf8(text);
  } else if (value.is_array()) {
    for (auto& element : value) element = withValidUtf8(std::move(element));
  } else if (value.is_object()) {
    // Rebuilt because keys cannot be changed in place; if two keys become the same text, the later
    // entry replaces the earlier.
    nlohmann::json object = nlohmann::json::object();
    for (auto& [key, entry] : value.items()) object[validUtf8(key)] = withValidUtf8(entry);
    value = std::move(object);
  }
  return value;
}

}  // namespace

void PayloadStore::write(const std::string& key, nlohmann::json value) {
  // Done before locking, so that other threads do not wait for the conversion.
  value = withValidUtf8(std::move(value));
  std::lock_guard lock(mutex_);
  payload_[validUtf8(key)] = std::move(value);
}

void PayloadStore::merge(const nlohmann::json& entries) {
  if (!entries.is_object()) return;
  const nlohmann::json valid = withValidUtf8(entries);
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : valid.items()) payload_[key] = value;
}

nlohmann::json PayloadStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return payload_;
}

void PayloadStore::clearExcept(std::initializer_list<std::string_view> kept) {
  // One lock covers picking and replacing, so no write falls between them and gets lost. Kept
  // names that are not present are not added.
  std::lock_guard lock(mutex_);
  nlohmann::json left = nlohmann::json::object();
  for (std::string_view key : kept) {
    auto it = payload_.find(std::string(key));
    if (it != payload_.end()) left[std::string(key)] = *it;
  }
  payload_ = std::move(left);
}

}  // namespace oblanto
