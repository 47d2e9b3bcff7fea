#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace oblanto {

// Where a world-sync master puts its document. put() blocks; it is called on the upload thread,
// one call at a time.
class WorldSyncStore {
 public:
  virtual ~WorldSyncStore() = default;
  // Stores the document's text; the failure's text, none on success.
  virtual std::optional<std::string> put(const std::string& document) = 0;
};

// Makes the store at the master's world-sync set-up, or says why it cannot.
using WorldSyncStoreMaker = std::function<std::variant<std::shared_ptr<WorldSyncStore>, std::string>()>;

}  // namespace oblanto
