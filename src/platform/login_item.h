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

}  // namespace oblanto
