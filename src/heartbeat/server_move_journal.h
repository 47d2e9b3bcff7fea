#pragma once

// The move to another management server, kept so that a kill at any moment leaves a player that
// still verifies its server. The address ("serverHost") and the server key live in two files; a
// move writes the new pair and the old one together into this one file first, and only then puts
// the new pair in force. A player that finds the file at start puts its new pair in force again
// (both steps are idempotent). The file goes with the first verified answer of the new server.

#include <filesystem>
#include <optional>
#include <string>

namespace oblanto {

// A management server as the player trusts it: its base URL and its public key (PEM).
struct ServerPair {
  std::optional<std::string> serverHost;  // none: the built-in server
  std::optional<std::string> publicKey;   // none: no key was stored yet
  friend bool operator==(const ServerPair&, const ServerPair&) = default;
};

struct ServerMoveRecord {
  ServerPair from;
  ServerPair to;
};

class ServerMoveJournal {
 public:
  explicit ServerMoveJournal(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  // Writes both pairs atomically (mode 0600); false (logged) when that fails.
  bool record(const ServerMoveRecord& move) const;
  // The move under way, if any; a file that does not read is logged and counts as none.
  std::optional<ServerMoveRecord> pending() const;
  // The new server answered verifiably: the move is complete.
  void finish() const;

 private:
  std::filesystem::path file_;
};

}  // namespace oblanto
