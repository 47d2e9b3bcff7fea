#pragma once

// The monitoring section of the heartbeat: one process-wide dictionary of named values, and the
// delta mode that decides whether unchanged values are written again. Delta mode starts false;
// the heartbeat loop sets it true after a verified answer and false after a failure, so after a
// failure every value reaches the server again. Entries are replaced, never removed.

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <initializer_list>
#include <string>
#include <string_view>

namespace oblanto {

class PayloadStore {
 public:
  static PayloadStore& shared();

  void write(const std::string& key, nlohmann::json value);
  // Writes every entry of the object under its own key.
  void merge(const nlohmann::json& entries);
  // A copy of the whole dictionary (never a half-written entry).
  nlohmann::json snapshot() const;
  // Empties the dictionary except the named entries (the reset after a verified heartbeat).
  void clearExcept(std::initializer_list<std::string_view> kept);

  bool deltaMode() const { return deltaMode_.load(); }
  void setDeltaMode(bool delta) { deltaMode_.store(delta); }

 private:
  mutable std::mutex mutex_;
  nlohmann::json payload_ = nlohmann::json::object();
  std::atomic<bool> deltaMode_{false};
};

}  // namespace oblanto
