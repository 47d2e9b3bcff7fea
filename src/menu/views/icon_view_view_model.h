#pragma once

#include <QPointer>

#include "components/component_view_model.h"
#include "menu/views/menu_list_model.h"

namespace oblanto {

// The "iconview" component: the menu grid over what its configuration lists, made anew each time
// its view is built. The first menu is made with the model, so that another player's menu is asked
// for as the slide is made rather than once its view is up; the first view takes that one.
class IconViewViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::MenuListModel* menu READ menu NOTIFY menuChanged)

 public:
  IconViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                    QObject* parent = nullptr);

  void setSlideModel(SlideViewModel* slide) override;
  // Called by the view as it is built.
  Q_INVOKABLE void rebuildMenu();
  MenuListModel* menu() const { return menu_; }

 signals:
  void menuChanged();

 private:
  void makeMenu();

  QPointer<MenuListModel> menu_;
  // The menu made with the model, until a view takes it.
  bool untaken_ = false;
};

}  // namespace oblanto
