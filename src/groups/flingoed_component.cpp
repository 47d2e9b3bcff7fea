/*
 * Wraps one FlingoComponentsModel for the user interface, converting its standard strings and JSON
 * to Qt types on reading. Each setter compares first and signals after the model has changed, so
 * listeners read the new value and a binding that writes the same value back does not loop.
 */
#include "groups/flingoed_component.h"

#include <QJsonDocument>

namespace oblanto {

FlingoedComponent::FlingoedComponent(FlingoComponentsModel model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {}

QString FlingoedComponent::typeWord() const { return QString::fromUtf8(rawValue(model_.type).data()); }

QByteArray FlingoedComponent::data() const {
  if (!model_.data) return {};
  return QByteArray(model_.data->data(), static_cast<qsizetype>(model_.data->size()));
}

QVariantMap FlingoedComponent::dictionary() const {
  if (!model_.dictionary || !model_.dictionary->is_object()) return {};
  // By default dump throws on text that is not valid UTF-8; with replace, bad bytes become the
  // replacement character and the rest of the dictionary survives.
  const std::string text = model_.dictionary->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant().toMap();
}

void FlingoedComponent::setX(double v) { setPlacement(v, model_.y, model_.width, model_.height); }
void FlingoedComponent::setY(double v) { setPlacement(model_.x, v, model_.width, model_.height); }
void FlingoedComponent::setWidth(double v) { setPlacement(model_.x, model_.y, v, model_.height); }
void FlingoedComponent::setHeight(double v) { setPlacement(model_.x, model_.y, model_.width, v); }

// The four single setters come through here too. Moving and resizing in one call gives one signal,
// with no half-changed placement visible in between.
void FlingoedComponent::setPlacement(double x, double y, double width, double height) {
  if (x == model_.x && y == model_.y && width == model_.width && height == model_.height) return;
  model_.x = x;
  model_.y = y;
  model_.width = width;
  model_.height = height;
  emit placementChanged();
}

void FlingoedComponent::setMirrorX(double v) {
  // The model keeps the horizontal mirror value in mirrorWidth and the vertical one in
  // mirrorHeight.
  if (v == model_.mirrorWidth) return;
  model_.mirrorWidth = v;
  emit mirrorChanged();
}

void FlingoedComponent::setMirrorY(double v) {
  if (v == model_.mirrorHeight) return;
  model_.mirrorHeight = v;
  emit mirrorChanged();
}

void FlingoedComponent::setVolume(double v) {
  if (v == model_.volume) return;
  model_.volume = v;
  emit volumeChanged();
}

void FlingoedComponent::setPaused(bool paused) {
  if (paused == model_.isPaused) return;
  model_.isPaused = paused;
  emit pausedChanged();
}

}  // namespace oblanto
