#pragma once

#include <string>

namespace oblanto {

// The player's own entry among the programs started at log-in.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() const = 0;
  // False with a description in `error` when the entry could not be removed.
  virtual bool unregister(std::string& error) = 0;
};

// The player is started by its service unit, never as a log-in item; a lock file keeps a second
// player from starting (InstanceLock).
class NullLoginItem final : public LoginItem {
 public:
  bool isEnabled() const override { return false; }
  bool unregister(std::string&) override { return true; }
};

}  // namespace oblanto
