#pragma once

#include <QPointer>

#include "components/component_view_model.h"
#include "menu/views/menu_list_model.h"

namespace oblanto {

// The "iconview" component: the menu grid over what its configuration lists of this player's own
// playlist, made anew each time its view is built.
class IconViewViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::MenuListModel* menu READ menu NOTIFY menuChanged)

 public:
  IconViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                    QObject* parent = nullptr);

  // Called by the view as it is built.
  Q_INVOKABLE void rebuildMenu();
  MenuListModel* menu() const { return menu_; }

 signals:
  void menuChanged();

 private:
  QPointer<MenuListModel> menu_;
};

}  // namespace oblanto
