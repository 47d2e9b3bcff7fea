/*
 * Warns once per component kind in the whole process: the static set is shared by the instances,
 * and the mutex guards it when models are built on several threads.
 */
#include "components/placeholder_view_model.h"

#include <mutex>
#include <set>

#include "base/logging/log.h"

namespace oblanto {

PlaceholderViewModel::PlaceholderViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                           PlayControl& control, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard lock(mutex);
  // The insert reports true only for a kind not yet in the set.
  if (logged.insert(kind()).second) LOG_WARNING("Component kind {} is not supported yet; it shows nothing", kind());
}

}  // namespace oblanto
