#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace oblanto {

// How many wrong tokens one caller may send: after kMaxFailures within kWindow its requests
// that need the token are refused (429) for kBlock, whatever they carry, so the token cannot be
// guessed by trying. Callers are their addresses; at most kMaxCallers are remembered. Any thread.
class TokenGuessLimit {
 public:
  using Time = std::chrono::steady_clock::time_point;
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::chrono::seconds kBlock{60};
  static constexpr std::size_t kMaxCallers = 4096;

  bool blocked(const std::string& caller, Time now);
  void failed(const std::string& caller, Time now);

 private:
  struct Record {
    std::deque<Time> failures;
    std::optional<Time> blockedUntil;
  };
  void forgetOld(Time now);

  std::mutex mutex_;
  std::unordered_map<std::string, Record> callers_;
};

}  // namespace oblanto
