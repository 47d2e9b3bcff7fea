#pragma once

#include <QPointer>
#include <QStringList>

#include "components/component_view_model.h"
#include "menu/views/menu_list_model.h"

namespace oblanto {

// The "menubar" component: one row of text labels over what its configuration lists (this
// player's playlist or another player's menu). The menu is made once, when the view is first
// built and the component knows its slide.
class MenuBarViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::MenuListModel* settings READ settings NOTIFY settingsChanged)

 public:
  MenuBarViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                   QObject* parent = nullptr);
  MenuListModel* settings() const { return settings_; }
  Q_INVOKABLE void buildMenu();

 signals:
  void settingsChanged();

 private:
  QPointer<MenuListModel> settings_;
};

// The "listview" component: a list of rows with the columns its configuration names, over what
// it lists; the menu is made as the menu bar's is.
class ListViewViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::MenuListModel* settings READ settings NOTIFY settingsChanged)
  // The blocks a row shows, each once and in this order: "preview", "name", "duration"; the
  // columns "index" and "comment" add none.
  Q_PROPERTY(QStringList columns READ columns CONSTANT)

 public:
  ListViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                    QObject* parent = nullptr);
  MenuListModel* settings() const { return settings_; }
  QStringList columns() const { return columns_; }
  Q_INVOKABLE void buildMenu();

 signals:
  void settingsChanged();

 private:
  QPointer<MenuListModel> settings_;
  QStringList columns_;
};

}  // namespace oblanto
