// The menu bar and the list-view component on a private X server: a new headline is a new menu,
// whose row or list starts again at its beginning.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <string>

#include "menu/views/component_menu_view_models.h"
#include "menu/views/menu_list_model.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

using testing::spinUntil;

// Another player's menu: the answers come from the test. Its own request goes to a menu no player
// has, so no answer of a player interferes.
std::shared_ptr<ContentType> remoteMenu(const std::string& id, ComponentType kind) {
  auto content = testing::element(id, kind);
  DataSourceType source;
  source.type = DataSourceType::SourceType::remote;
  source.datatype = std::string("programs");
  source.remote = DataSourceType::RemoteType{"127.0.0.1", "no-such-menu-for-the-view-test"};
  content->data->setDatasource(source);
  content->data->setColumns(std::vector<Column>{Column{"", ColumnValue::name}});
  return content;
}

MenuInformation answer(const std::string& headline) {
  MenuInformation information{headline, {}};
  for (int i = 0; i < 40; ++i) {
    RemoteMenuItem item;
    item.name = "Entry " + std::to_string(i);
    item.id = "e" + std::to_string(i);
    information.items.push_back(item);
  }
  return information;
}

struct ViewCase {
  const char* name;
  ComponentType kind;
  const char* file;
  const char* scroller;  // the view's list of entries
  bool vertical;
  friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

class MenuHeadlineView : public testing::ComponentFixture, public ::testing::WithParamInterface<ViewCase> {
 protected:
  ~MenuHeadlineView() override {
    view_.reset();
    model_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<ComponentViewModel> model_;
  std::unique_ptr<testing::QmlViewShot> view_ = std::make_unique<testing::QmlViewShot>();
};

TEST_P(MenuHeadlineView, ANewHeadlineStartsTheMenuAgainAtItsBeginning) {
  const ViewCase& c = GetParam();
  auto content = remoteMenu("menu", c.kind);
  MenuListModel* (*settingsOf)(ComponentViewModel&);
  if (c.kind == ComponentType::menubar) {
    model_ = std::make_unique<MenuBarViewModel>(content, testing::refOf(*content), *control_);
    settingsOf = [](ComponentViewModel& m) { return static_cast<MenuBarViewModel&>(m).settings(); };
  } else {
    model_ = std::make_unique<ListViewViewModel>(content, testing::refOf(*content), *control_);
    settingsOf = [](ComponentViewModel& m) { return static_cast<ListViewViewModel&>(m).settings(); };
  }
  view_->show(c.file, {{"model", QVariant::fromValue<QObject*>(model_.get())}}, QSize(800, 400), Qt::white);
  MenuListModel* menu = settingsOf(*model_);
  ASSERT_NE(menu, nullptr);
  auto* list = view_->item()->findChild<QQuickItem*>(c.scroller);
  ASSERT_NE(list, nullptr);
  const char* offset = c.vertical ? "contentY" : "contentX";
  const char* origin = c.vertical ? "originY" : "originX";
  const char* before = c.vertical ? "topMargin" : "leftMargin";
  auto position = [&] { return list->property(offset).toDouble(); };
  auto beginning = [&] { return list->property(origin).toDouble() - list->property(before).toDouble(); };

  menu->takeAnswer(answer("Sport"));
  ASSERT_TRUE(spinUntil([&] { return list->property("count").toInt() == 40; }, 20000));
  const double start = beginning();
  // Scrolled on, as a drag leaves it.
  list->setProperty(offset, start + 300);
  QCoreApplication::processEvents();
  ASSERT_DOUBLE_EQ(position(), start + 300);

  // Another headline: another menu, from its beginning.
  menu->takeAnswer(answer("News"));
  EXPECT_TRUE(spinUntil([&] { return position() == beginning(); }, 20000)) << position() << " " << beginning();
}

INSTANTIATE_TEST_SUITE_P(Views, MenuHeadlineView,
                         ::testing::Values(ViewCase{"MenuBar", ComponentType::menubar,
                                                    "qml/menu/MenuBarComponentView.qml", "menuBarRow", false},
                                           ViewCase{"ListView", ComponentType::listview,
                                                    "qml/menu/ListViewComponentView.qml", "listRows", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oblanto
