/*
 * Takes the dictionary and the configured width from the element once, then answers each question
 * through the drawing functions and turns their results into Qt types. An unreadable colour
 * becomes red, while absent points or an absent mode are passed on as none, which the caller must
 * check.
 */
#include "widgets/line/line_view_model.h"

namespace oblanto {

LineViewModel::LineViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                             QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  if (element().flingoData()) dictionary_ = element().flingoData()->dictionaryData;
  // Without parameters the configured width stays 0.
  if (element().params) configuredWidth_ = element().params->position.width;
}

std::optional<std::vector<QPointF>> LineViewModel::getPoints(QSizeF size) const {
  auto points = drawing::points(dictionary_, size.width(), size.height());
  // None is kept apart from an empty list of points.
  if (!points) return std::nullopt;
  std::vector<QPointF> out;
  out.reserve(points->size());
  for (const auto& p : *points) out.emplace_back(p.x, p.y);
  return out;
}

QColor LineViewModel::getColor() const {
  const auto c = drawing::color(dictionary_);
  if (!c) return QColor(Qt::red);
  return QColor(static_cast<int>(c->red), static_cast<int>(c->green), static_cast<int>(c->blue),
                static_cast<int>(c->alpha));
}

double LineViewModel::getWidth(double width) const {
  return drawing::strokeWidth(dictionary_, width, configuredWidth_);
}

std::optional<LineMode> LineViewModel::getMode() const { return drawing::mode(dictionary_); }

}  // namespace oblanto
