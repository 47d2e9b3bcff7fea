// The menu bar and the list-view component on a private X server: a new headline is a new menu,
// whose row or list starts again at its beginning; with the channel overview, pressed and moved by
// the X server's mouse (xdotool): a press that moves 10 points or more, whichever way, is a drag
// and taps nothing, one that moves less is a tap on the entry under it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "menu/views/channel_menu_model.h"
#include "menu/views/component_menu_view_models.h"
#include "menu/views/menu_list_model.h"
#include "menu_player.h"
#include "support/command_output.h"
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

// A press at `from`, moved in eight steps by `by`, released there; in the view's own points.
void pressAndMove(QQuickItem& view, QPointF from, QPointF by) {
  const QPoint a = view.mapToGlobal(from).toPoint();
  const QPoint b = view.mapToGlobal(from + by).toPoint();
  std::string cmd = "xdotool mousemove --sync " + std::to_string(a.x()) + " " + std::to_string(a.y()) + " mousedown 1";
  for (int i = 1; i <= 8; ++i) {
    cmd += " sleep 0.03 mousemove " + std::to_string(a.x() + (b.x() - a.x()) * i / 8) + " " +
           std::to_string(a.y() + (b.y() - a.y()) * i / 8);
  }
  cmd += " sleep 0.05 mouseup 1";
  testing::commandOutput(cmd + " 2>&1");
}

// The centre of a list's entry, in the view's points.
QPointF centreOfEntry(QQuickItem& view, QQuickItem& list, int index) {
  QQuickItem* entry = nullptr;
  QMetaObject::invokeMethod(&list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
  if (entry == nullptr) return {};
  return entry->mapToItem(&view, QPointF(entry->width() / 2, entry->height() / 2));
}

// The item below `root` in the drawn tree named `name` (a repeater's items have no object parent).
QQuickItem* drawnItem(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* below = drawnItem(child, name)) return below;
  }
  return nullptr;
}

// Taps and drags on the views over a player whose interface sounds are written down.
class MenuTapOrDragView : public ::testing::Test {
 protected:
  ~MenuTapOrDragView() override {
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  long menuSounds() const { return std::count(player.sounds.begin(), player.sounds.end(), "menu"); }

  testing::MenuPlayer player;
  std::unique_ptr<testing::QmlViewShot> view;
};

TEST_F(MenuTapOrDragView, TenPointsInAnyDirectionMakeADragThatTapsNothing) {
  struct Move {
    const char* name;
    QPointF by;
    bool tap;
  };
  const Move moves[] = {
      {"still", {0, 0}, true},
      {"6 right and 6 up", {6, -6}, true},
      {"8 right and 8 down (11.3)", {8, 8}, false},
      {"7 left and 8 up (10.6)", {-7, -8}, false},
      {"12 down", {0, 12}, false},
      {"12 left", {-12, 0}, false},
  };
  // Each view made anew for a move; `tapped` says whether its tap action ran.
  struct Shown {
    std::shared_ptr<QObject> model;
    QPointF entry;
    std::function<bool()> tapped;
  };
  struct ViewCase {
    const char* name;
    std::function<Shown()> show;
  };
  auto component = [this](ComponentType kind, const char* file, const char* list) {
    return [this, kind, file, list]() -> Shown {
      auto content = remoteMenu("menu", kind);
      std::shared_ptr<QObject> model;
      MenuListModel* menu = nullptr;
      if (kind == ComponentType::menubar) {
        auto bar = std::make_shared<MenuBarViewModel>(content, testing::refOf(*content), player.c());
        model = bar;
        view->show(file, {{"model", QVariant::fromValue<QObject*>(bar.get())}}, QSize(800, 80), Qt::black);
        menu = bar->settings();
      } else {
        auto rows = std::make_shared<ListViewViewModel>(content, testing::refOf(*content), player.c());
        model = rows;
        view->show(file, {{"model", QVariant::fromValue<QObject*>(rows.get())}}, QSize(800, 400), Qt::black);
        menu = rows->settings();
      }
      if (menu == nullptr) return {};
      menu->takeAnswer(answer("Programmes"));
      auto* scroller = view->item()->findChild<QQuickItem*>(list);
      if (scroller == nullptr || !spinUntil([&] { return scroller->property("count").toInt() == 40; }, 20000))
        return {};
      QPointF entry;
      spinUntil([&] { return !(entry = centreOfEntry(*view->item(), *scroller, 0)).isNull(); }, 10000);
      const long before = menuSounds();
      return {model, entry, [this, before] {
                // The tap runs on the next turn of the event loop.
                return spinUntil([&] { return menuSounds() > before; }, 1500);
              }};
    };
  };
  const ViewCase views[] = {
      {"menu bar", component(ComponentType::menubar, "qml/menu/MenuBarComponentView.qml", "menuBarRow")},
      {"list view", component(ComponentType::listview, "qml/menu/ListViewComponentView.qml", "listRows")},
      {"channel overview",
       [this]() -> Shown {
         auto overview = std::make_shared<ChannelMenuModel>(*player.c().findGroup("ch1"), player.c());
         view->show("qml/menu/ChannelOverview.qml", {{"channelMenu", QVariant::fromValue<QObject*>(overview.get())}},
                    QSize(800, 100), Qt::black);
         EXPECT_EQ(overview->selectedIndex(), 0);
         EXPECT_EQ(overview->channelNames().size(), 2);
         // The second label, ch2.
         QQuickItem* label = nullptr;
         spinUntil([&] { return (label = drawnItem(view->item(), QStringLiteral("channelLabel1"))) != nullptr; },
                   10000);
         if (label == nullptr) {
           ADD_FAILURE() << "no second label";
           return {};
         }
         const QPointF entry = label->mapToItem(view->item(), QPointF(label->width() / 2, label->height() / 2));
         return {overview, entry,
                 [overview] { return spinUntil([&] { return overview->selectedIndex() == 1; }, 1500); }};
       }},
  };
  for (const ViewCase& v : views) {
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(v.name) + ", " + m.name);
      view = std::make_unique<testing::QmlViewShot>();
      const Shown shown = v.show();
      ASSERT_NE(shown.tapped, nullptr);
      ASSERT_TRUE(QRectF(0, 0, view->item()->width(), view->item()->height()).contains(shown.entry))
          << shown.entry.x() << ", " << shown.entry.y();
      pressAndMove(*view->item(), shown.entry, m.by);
      EXPECT_EQ(shown.tapped(), m.tap);
      view.reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

}  // namespace
}  // namespace oblanto
