/*
 * Makes the grid's menu as soon as a slide model is set and replaces it on later view builds.
 */
#include "menu/views/icon_view_view_model.h"

#include <utility>

#include "playback/slide_view_model.h"

namespace oblanto {

IconViewViewModel::IconViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {}

void IconViewViewModel::setSlideModel(SlideViewModel* slide) {
  ComponentViewModel::setSlideModel(slide);
  if (menu_ || slide == nullptr) return;
  makeMenu();
  untaken_ = true;
}

void IconViewViewModel::rebuildMenu() {
  // The flag is cleared whatever menu_ holds, so the early menu is reused at most once: the first
  // call returns here, the second makes a new one.
  if (std::exchange(untaken_, false) && menu_) return;
  makeMenu();
}

void IconViewViewModel::makeMenu() {
  if (menu_) menu_->deleteLater();
  const SlideViewModel* model = slide();
  menu_ = MenuListModel::forContent(element(), model != nullptr ? model->slide() : nullptr, control(), this);
  emit menuChanged();
}

}  // namespace oblanto
