/*
 * Connects the menu bar and list components to a menu model built from their configured element.
 * Construction leaves the menu unset; buildMenu makes it on demand and announces it, while the
 * list's columns are settled in its constructor.
 */
#include "menu/views/component_menu_view_models.h"

#include <algorithm>

#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

// Without a slide model the menu is made with a null slide. The component is passed as the menu's
// parent.
MenuListModel* menuOf(ComponentViewModel& model) {
  const SlideViewModel* slide = model.slide();
  return MenuListModel::forContent(model.element(), slide != nullptr ? slide->slide() : nullptr, model.control(),
                                   &model);
}

}  // namespace

MenuBarViewModel::MenuBarViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                   QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {}

void MenuBarViewModel::buildMenu() {
  if (settings_) return;
  settings_ = menuOf(*this);
  emit settingsChanged();
}

ListViewViewModel::ListViewViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  // Read through element(), since content was moved into the base class.
  const DataType* data = element().data.get();
  const auto has = [data](ColumnValue kind) {
    if (data == nullptr || !data->columns()) return false;
    return std::any_of(data->columns()->begin(), data->columns()->end(),
                       [kind](const Column& column) { return column.value == kind; });
  };
  // Tested in a fixed order, so a configuration of name, preview, name gives "preview", "name".
  if (has(ColumnValue::preview)) columns_ << QStringLiteral("preview");
  if (has(ColumnValue::name)) columns_ << QStringLiteral("name");
  if (has(ColumnValue::duration)) columns_ << QStringLiteral("duration");
}

}  // namespace oblanto

namespace oblanto {

void ListViewViewModel::buildMenu() {
  // Later calls keep the existing menu; settings_ turns null if that menu is destroyed, and the
  // next call then makes another.
  if (settings_) return;
  settings_ = menuOf(*this);
  emit settingsChanged();
}

}  // namespace oblanto
