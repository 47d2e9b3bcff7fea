#include "components/slide_content.h"

#include <QtQml/qqml.h>

#include "components/model/content_element_node.h"
#include "components/model/slide_background.h"

namespace oblanto {

SlideContent::SlideContent(QObject* parent) : QObject(parent) {}

void SlideContent::setSlide(QObject* slide) {
  auto* model = qobject_cast<SlideViewModel*>(slide);
  if (model == model_) return;
  if (model_) disconnect(model_.data(), nullptr, this, nullptr);
  model_ = model;
  if (model_) connect(model_.data(), &SlideViewModel::componentModelsChanged, this, &SlideContent::componentsChanged);
  emit slideChanged();
  emit componentsChanged();
}

QList<QObject*> SlideContent::components() const {
  QList<QObject*> out;
  if (!model_) return out;
  for (PlaybackComponent* c : model_->componentModels())
    if (auto* object = dynamic_cast<QObject*>(c)) out.push_back(object);
  return out;
}

QString SlideContent::backgroundColor() const {
  if (!model_ || model_->slide() == nullptr) return {};
  const auto* source = dynamic_cast<const ContentElementSource*>(model_->slide());
  if (source == nullptr) return {};
  const SlideBackgroundChoice choice = chooseSlideBackground(source->slideEffects());
  if (choice.kind != SlideBackgroundChoice::Kind::color) return {};
  const HexColor& c = choice.color;
  return QStringLiteral("#%1%2%3%4")
      .arg(c.alpha, 2, 16, QLatin1Char('0'))
      .arg(c.red, 2, 16, QLatin1Char('0'))
      .arg(c.green, 2, 16, QLatin1Char('0'))
      .arg(c.blue, 2, 16, QLatin1Char('0'));
}

void SlideContent::shown(double transitionDuration) {
  if (model_) model_->shown(transitionDuration);
}

void SlideContent::left() {
  if (model_) model_->left();
}

void SlideContent::registerType() { qmlRegisterType<SlideContent>("Oblanto.ComponentModels", 1, 0, "SlideContent"); }

}  // namespace oblanto
