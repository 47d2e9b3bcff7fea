/*
 * Feeds the slide view from one slide model that it does not own. Changing the model, or losing
 * it, first updates the component list and then emits a single signal on which the view reads the
 * background and transitions again. Those are worked out afresh on each read from the slide's
 * effects, contents and media folder, and give empty or default values without a slide. Calls in
 * the other direction, on showing and leaving, pass to the model while it exists.
 */
#include "components/slide_content.h"

#include "base/logging/log.h"
#include "components/model/media_file_name.h"
#include "components/model/slide_background.h"

namespace oblanto {
namespace {

// The one check for both a missing model and a model without a slide; the getters for the
// background go through it.
const PlayNode* sourceOf(const SlideViewModel* model) {
  if (model == nullptr || model->slide() == nullptr) return nullptr;
  return model->slide();
}

// The name in the folder, whether or not a file is there; never a path outside the folder.
std::optional<std::filesystem::path> pathIn(const std::optional<std::filesystem::path>& folder,
                                            const std::string& name) {
  if (!folder) return std::nullopt;
  // Checked before the join: ".." would climb out of the folder, and joining an absolute path
  // would replace the folder altogether.
  if (!isPlainMediaName(name)) {
    LOG_WARNING("Slide background: file name {} leaves its folder; not shown", name);
    return std::nullopt;
  }
  return *folder / name;
}

QUrl urlOf(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Unlike pathIn, this asks the disk. The error code overload does not throw on a file system
// error, so an unreadable place counts as no file.
std::optional<QUrl> fileIn(const std::optional<std::filesystem::path>& folder, const std::string& name) {
  const auto path = pathIn(folder, name);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  return urlOf(*path);
}

// The length is passed along because a string view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

SlideContent::SlideContent(QObject* parent) : QObject(parent) {}

void SlideContent::setSlide(SlideViewModel* model) {
  if (model == model_) return;
  // Without this, the end of a former model would run modelDestroyed and clear the model that
  // replaced it. The list's own connections have another receiver and are not touched.
  if (model_) disconnect(model_.data(), nullptr, this, nullptr);
  model_ = model;
  // The layer may drop the model while the view still plays its out-transition.
  if (model_) connect(model_.data(), &QObject::destroyed, this, &SlideContent::modelDestroyed);
  // The list is switched before the signal, so whoever handles slideChanged already finds the new
  // slide's rows.
  components_.follow(model_);
  emit slideChanged();
}

// The list listens only for component changes and its slide pointer empties silently, so it must
// be told here to drop its rows.
void SlideContent::modelDestroyed() {
  model_.clear();
  components_.follow(nullptr);
  emit slideChanged();
}

QString SlideContent::backgroundColor() const {
  const auto* source = sourceOf(model_);
  if (source == nullptr) return {};
  const SlideBackgroundChoice choice = chooseSlideBackground(source->slideEffects());
  if (choice.kind != SlideBackgroundChoice::Kind::color) return {};
  const HexColor& c = choice.color;
  // Alpha comes first, as Qt reads eight-digit colours. Each part is padded to two hex digits:
  // alpha 255, red 16, green 0 and blue 8 give "#ff100008".
  return QStringLiteral("#%1%2%3%4")
      .arg(c.alpha, 2, 16, QLatin1Char('0'))
      .arg(c.red, 2, 16, QLatin1Char('0'))
      .arg(c.green, 2, 16, QLatin1Char('0'))
      .arg(c.blue, 2, 16, QLatin1Char('0'));
}

QUrl SlideContent::backgroundImage() const {
  const auto* source = sourceOf(model_);
  if (source == nullptr) return {};
  const SlideBackgroundChoice choice = chooseSlideBackground(source->slideEffects());
  if (choice.kind != SlideBackgroundChoice::Kind::picture && choice.kind != SlideBackgroundChoice::Kind::hero)
    return {};
  // The effect's own file in the slide's media folder; a file name is never taken as a path
  // outside that folder.
  if (choice.kind == SlideBackgroundChoice::Kind::picture && choice.mediaFile) {
    // A refused name, a missing folder or a missing file does not end here but falls through to
    // the hero picture.
    if (auto url = fileIn(source->mediaFolder(), *choice.mediaFile)) return *url;
  }
  // Else the picture of the slide's first hero content.
  return heroPicture(model_);
}

// Reads the slide's contents in order and looks up each element by its id. Static, so it works for
// a model that is not the current one.
QUrl SlideContent::heroPicture(const SlideViewModel* model) {
  const auto* source = sourceOf(model);
  if (source == nullptr) return {};
  const PlayNode* slide = model->slide();
  // The first hero content naming a picture is the one: when its file is missing or unreadable the
  // view shows its stand-in, not the picture of a later hero content.
  for (std::size_t i = 0; i < slide->contentCount(); ++i) {
    const auto element = source->contentElement(slide->content(i).id);
    if (!element || !element->params || !element->params->ishero) continue;
    // A hero content that names no picture is passed over, and the search goes on to the next.
    if (!element->data || !element->data->mediaFile()) continue;
    const auto path = pathIn(source->mediaFolder(), *element->data->mediaFile());
    // A refused name or a missing folder gives an empty address and ends the search as well. The
    // disk is not asked, so an absent file still yields its address.
    return path ? urlOf(*path) : QUrl();
  }
  return {};
}

bool SlideContent::backgroundFromEffect() const {
  const auto* source = sourceOf(model_);
  return source != nullptr &&
         chooseSlideBackground(source->slideEffects()).kind == SlideBackgroundChoice::Kind::picture;
}

// Only a picture effect can bring a style; a colour, no background or the hero picture gives
// "herolight".
QString SlideContent::backgroundStyle() const {
  const auto* source = sourceOf(model_);
  if (source == nullptr) return QStringLiteral("herolight");
  const SlideBackgroundChoice choice = chooseSlideBackground(source->slideEffects());
  if (!choice.style) return QStringLiteral("herolight");
  return qtext(keywordOf(*choice.style));
}

// The flag tells the look whether the slide arrives (false) or leaves (true), which decides the
// edge it moves by.
TransitionLook SlideContent::transitionIn() const {
  return TransitionLook(model_ && model_->slide() ? model_->slide()->transitionIn() : std::nullopt, false);
}

TransitionLook SlideContent::transitionOut() const {
  return TransitionLook(model_ && model_->slide() ? model_->slide()->transitionOut() : std::nullopt, true);
}

// Pairs the leaving slide's out-transition with this slide's in-transition. Either may be absent:
// without a leaving content, or once its model is gone, the rule gets no out-transition.
QString SlideContent::handoverFrom(SlideContent* leaving) const {
  const SlideViewModel* old = leaving != nullptr ? leaving->slide() : nullptr;
  const auto out = old != nullptr && old->slide() ? old->slide()->transitionOut() : std::nullopt;
  const auto in = model_ && model_->slide() ? model_->slide()->transitionIn() : std::nullopt;
  return qtext(keywordOf(slideHandover(out, in)));
}

// The view can outlive the model, so a call after the model is gone does nothing.
void SlideContent::shown(double transitionDuration, double changeDuration) {
  if (model_) model_->shown(transitionDuration, changeDuration);
}

void SlideContent::left() {
  if (model_) model_->left();
}

}  // namespace oblanto
