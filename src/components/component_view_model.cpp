#include "components/component_view_model.h"

#include <algorithm>
#include <cmath>

#include "components/model/templated_text.h"
#include "core/logging/log.h"
#include "core/main_thread.h"
#include "playback/model/template_data.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {

ComponentViewModel::ComponentViewModel(std::shared_ptr<playlist::ContentType> content, ContentRef ref,
                                       PlayControl& control, QObject* parent)
    : QObject(parent), content_(std::move(content)), ref_(std::move(ref)), control_(control) {
  startDate_ = control_.timers().now();
  if (content_->params) {
    const auto& p = *content_->params;
    position_.x = p.position.x;
    position_.y = p.position.y;
    position_.width = p.position.width;
    position_.height = p.position.height;
    // The z of the stored position is not copied: the slide stacks by list order.
    if (p.time.durationtype == "absolute") duration_ = p.time.duration;
  }
  if (content_->data && content_->data->startpaused.value_or(false)) paused_ = pausedAtStart_ = true;
  for (const auto& e : content_->effects) {
    if (e.type() == "alphablending") {
      if (e.value) {
        try {
          opacity_ = std::clamp(std::stod(*e.value), 0.0, 1.0);
        } catch (const std::exception&) {
        }
      }
    }
  }
  // The content's own timing decides when the slide shows it; until then it is hidden.
  visible_ = false;
}

ComponentViewModel::~ComponentViewModel() = default;

void ComponentViewModel::setSlideModel(SlideViewModel* slide) {
  slide_ = slide;
  if (!duration_ && slide != nullptr && std::isfinite(slide->duration())) {
    const double delay = content_->params ? content_->params->time.delay : 0.0;
    duration_ = slide->duration() - delay;
  }
  updateButtonState();
}

nlohmann::json ComponentViewModel::mustacheData() const {
  nlohmann::json data = control_.mustacheData();
  if (!data.is_object()) data = nlohmann::json::object();
  deepMerge(data, slide_ ? slide_->mustacheData() : nlohmann::json::object());
  nlohmann::json rfid = nlohmann::json::object();
  for (const auto& [key, value] : content_->rfidList.mustacheData) rfid[key] = value;
  deepMerge(data, rfid);
  return data;
}

void ComponentViewModel::updateButtonState() {
  const std::string& link = content_->button.linktag;
  if (link.empty()) return;
  const std::string text = link.find("{{") != std::string::npos ? link : "{{" + link + "}}";
  const nlohmann::json data = mustacheData();
  std::string value;
  if (auto rendered = renderTemplate(text, data)) {
    value = *rendered;
  } else if (auto it = data.find(link); it != data.end() && it->is_string()) {
    value = it->get<std::string>();
  }
  if (value == content_->button.state) {
    if (!visible_) play();
  } else if (visible_) {
    stop();
  }
}

void ComponentViewModel::play() {
  runOnMainSync([this] {
    const auto& in = content_->transition.in;
    setVisible(true, in.duration.value_or(0));
    setPaused(false);
  });
}

void ComponentViewModel::resume() {
  runOnMainSync([this] { setPaused(false); });
}

void ComponentViewModel::pause(bool) {
  runOnMainSync([this] { setPaused(true); });
}

void ComponentViewModel::stop() {
  const auto& out = content_->transition.out;
  double seconds = out.duration.value_or(0);
  if (out.type && *out.type == playlist::animationType::noAnimation) seconds = 0;
  stop(seconds);
}

void ComponentViewModel::stop(double seconds) {
  runOnMainSync([this, seconds] {
    LOG_INFO("Stopping Component: {}", ref_.name);
    setPaused(true);
    setVisible(false, std::max(0.0, seconds));
  });
}

void ComponentViewModel::clearError() {
  if (!error_) return;
  error_ = false;
  emit errorChanged();
}

void ComponentViewModel::reportError() {
  if (error_) return;
  error_ = true;
  emit errorChanged();
}

void ComponentViewModel::setZ(double z) {
  if (position_.z == z) return;
  position_.z = z;
  emit positionChanged();
}

void ComponentViewModel::setPositionState(const PositionState& p) {
  position_ = p;
  emit positionChanged();
}

void ComponentViewModel::bringToFront() {
  if (!slide_) return;
  std::vector<ComponentViewModel*> models;
  for (PlaybackComponent* c : slide_->componentModels())
    if (auto* m = dynamic_cast<ComponentViewModel*>(c)) models.push_back(m);
  if (models.empty()) return;
  double highest = 0;
  for (auto* m : models) highest = std::max(highest, m->z());
  const double own = z();
  for (auto* m : models)
    if (m != this && m->z() > own) m->setZ(m->z() - 1);
  setZ(highest == 0 ? static_cast<double>(models.size()) : highest);
}

void ComponentViewModel::setPaused(bool v) {
  if (paused_ == v) return;
  paused_ = v;
  emit pausedChanged();
}

void ComponentViewModel::setVisible(bool v, double fade) {
  if (visible_ == v && fadeDuration_ == fade) return;
  visible_ = v;
  fadeDuration_ = fade;
  emit visibleChanged();
}

}  // namespace oblanto
