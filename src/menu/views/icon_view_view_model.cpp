#include "menu/views/icon_view_view_model.h"

#include "playback/slide_view_model.h"

namespace oblanto {

IconViewViewModel::IconViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {}

void IconViewViewModel::rebuildMenu() {
  if (menu_) menu_->deleteLater();
  const SlideViewModel* model = slide();
  menu_ = MenuListModel::forContent(element(), model != nullptr ? model->slide() : nullptr, control(), this);
  emit menuChanged();
}

}  // namespace oblanto
