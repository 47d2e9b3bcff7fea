#pragma once

#include "components/component_view_model.h"

namespace oblanto {

// Stands in for a kind whose component is not built yet: it says so once in the log and plays
// like a shape (the slide's timing ends it after its duration).
class PlaceholderViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
 public:
  PlaceholderViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       QObject* parent = nullptr);
};

}  // namespace oblanto
