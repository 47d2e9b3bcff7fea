#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tasks/default_task_operations.h"
#include "tasks/player_task_hooks.h"

namespace oblanto {

// The operations of the tasks that change the player's own settings: reconfiguration and the
// per-app settings and content.
class PlayerTaskOperations : public DefaultTaskOperations {
 public:
  PlayerTaskOperations(HBTaskHandler& handler, PlayerTaskHooks hooks)
      : DefaultTaskOperations(handler), hooks_(std::move(hooks)) {}

  using DefaultTaskOperations::visit;
  void visit(const PlayerReconfigurationTask& task) override;
  void visit(const UpdatePlayerAppSettingsTask& task) override;
  void visit(const RemovePlayerAppSettingsTask& task) override;
  void visit(const UpdateAppContentTask& task) override;

  // `stored` with the entry at the end of `path` removed; the dictionaries on the way stay.
  static nlohmann::json removeNestedKey(std::size_t index, nlohmann::json stored, const std::vector<std::string>& path);
  // `stored` with `update` merged in: nested dictionaries merge, every other value is replaced.
  static nlohmann::json mergeDictionaries(nlohmann::json stored, const nlohmann::json& update);

 protected:
  const PlayerTaskHooks& hooks() const { return hooks_; }

 private:
  void refreshAppData();

  PlayerTaskHooks hooks_;
};

}  // namespace oblanto
