#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "components/component_view_model.h"
#include "groups/drawing/model/line_drawing.h"

namespace oblanto {

// A drawing handed over by another player: its dictionary is fixed at creation and every answer
// is read from it again on each call.
class LineViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")

 public:
  LineViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, QObject* parent = nullptr);

  const std::optional<nlohmann::json>& dictionary() const { return dictionary_; }
  std::optional<std::vector<QPointF>> getPoints(QSizeF size) const;
  QColor getColor() const;
  double getWidth(double width) const;
  std::optional<LineMode> getMode() const;

 private:
  std::optional<nlohmann::json> dictionary_;
  double configuredWidth_ = 0;
};

}  // namespace oblanto
