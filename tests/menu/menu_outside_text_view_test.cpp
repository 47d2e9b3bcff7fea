// The menus' texts from content and from other players drawn on a private X server as written:
// names, comments, durations, headlines, channel names and the info bar's names line that look
// like markup keep their tags as letters, and a name that is a picture as rich text makes no
// request to the picture's address.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <string>

#include "menu/views/channel_menu_model.h"
#include "menu/views/component_menu_view_models.h"
#include "menu/views/infobar_view_model.h"
#include "menu/views/menu_list_model.h"
#include "menu_player.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/markup_text_probe.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

using testing::spinUntil;

// Another player's menu: its answer comes from the test, its own request goes to a menu no
// player has.
std::shared_ptr<ContentType> remoteMenu(ComponentType kind) {
  auto content = testing::element("menu", kind);
  DataSourceType source;
  source.type = DataSourceType::SourceType::remote;
  source.datatype = std::string("programs");
  source.remote = DataSourceType::RemoteType{"127.0.0.1", "no-such-menu-for-the-view-test"};
  content->data->setDatasource(source);
  content->data->setColumns(std::vector<Column>{Column{"", ColumnValue::name}, Column{"", ColumnValue::duration}});
  return content;
}

// An answer whose headline and whose one entry's name, comment and duration are all `text`.
MenuInformation answerOf(const QString& text) {
  RemoteMenuItem item;
  item.name = item.comment = item.duration = text.toStdString();
  item.id = "e0";
  return MenuInformation{text.toStdString(), {item}};
}

class MenuOutsideTextView : public ::testing::Test {
 protected:
  ~MenuOutsideTextView() override { clear(); }
  void clear() {
    view.reset();
    models.clear();
    player.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<testing::MenuPlayer> player;
  std::vector<std::shared_ptr<QObject>> models;
  std::unique_ptr<testing::QmlViewShot> view;
};

TEST_F(MenuOutsideTextView, TextsThatLookLikeMarkupAreDrawnAsWrittenAndFetchNothing) {
  testing::PictureListener listener;
  struct ViewCase {
    const char* name;
    int texts;  // how many of the view's texts show the outside text
    std::function<void(const QString&)> show;
  };
  auto answered = [this](ComponentType kind, const char* file, QSize size) {
    return [this, kind, file, size](const QString& text) {
      player = std::make_unique<testing::MenuPlayer>();
      auto content = remoteMenu(kind);
      MenuListModel* menu = nullptr;
      std::shared_ptr<QObject> model;
      std::function<MenuListModel*()> settings;
      if (kind == ComponentType::menubar) {
        auto bar = std::make_shared<MenuBarViewModel>(content, testing::refOf(*content), player->c());
        settings = [bar = bar.get()] { return bar->settings(); };
        model = bar;
      } else {
        auto rows = std::make_shared<ListViewViewModel>(content, testing::refOf(*content), player->c());
        settings = [rows = rows.get()] { return rows->settings(); };
        model = rows;
      }
      models.push_back(model);
      view->show(file, {{"model", QVariant::fromValue<QObject*>(model.get())}}, size, Qt::black);
      // The menu is made once the view shows.
      menu = settings();
      ASSERT_NE(menu, nullptr);
      menu->takeAnswer(answerOf(text));
    };
  };
  const ViewCase views[] = {
      {"menu bar label", 1, answered(ComponentType::menubar, "qml/menu/MenuBarComponentView.qml", QSize(1600, 80))},
      // The headline, the row's name, its comment and its duration.
      {"list view", 4, answered(ComponentType::listview, "qml/menu/ListViewComponentView.qml", QSize(1600, 600))},
      {"grid headline and card", 2,
       [this](const QString& text) {
         player = std::make_unique<testing::MenuPlayer>();
         auto content = remoteMenu(ComponentType::listview);
         auto rows = std::make_shared<ListViewViewModel>(content, testing::refOf(*content), player->c());
         models.push_back(rows);
         rows->buildMenu();
         view->show("qml/menu/MenuForeground.qml", {{"menu", QVariant::fromValue<QObject*>(rows->settings())}},
                    QSize(1600, 900), Qt::black);
         rows->settings()->takeAnswer(answerOf(text));
       }},
      {"channel overview", 1,
       [this](const QString& text) {
         player = std::make_unique<testing::MenuPlayer>([text](std::unique_ptr<testing::TreeNode>& root) {
           testing::nodeOf(root, "ch2").setName(text.toStdString());
         });
         auto overview = std::make_shared<ChannelMenuModel>(*player->c().findGroup("ch1"), player->c());
         models.push_back(overview);
         view->show("qml/menu/ChannelOverview.qml", {{"channelMenu", QVariant::fromValue<QObject*>(overview.get())}},
                    QSize(1600, 100), Qt::black);
       }},
      // The names line: channel, programme and slide.
      {"info bar names", 1,
       [this](const QString& text) {
         player = std::make_unique<testing::MenuPlayer>([text](std::unique_ptr<testing::TreeNode>& root) {
           testing::nodeOf(root, "p1").setName(text.toStdString());
         });
         InfobarSources sources;
         sources.serialNumber = [] { return std::string("SERIAL"); };
         sources.computerName = [] { return std::string("Lobby"); };
         sources.ipAddress = [] { return std::string("10.1.2.3"); };
         sources.wifiRSSI = [] { return std::optional<int>(); };
         sources.network = [] { return InfobarNetwork::wiredEthernet; };
         auto bar = std::make_shared<InfobarViewModel>(player->c(), std::move(sources));
         models.push_back(bar);
         player->c().frontStates().setInfobarVisible(true);
         view->show("qml/menu/InfobarView.qml", {{"model", QVariant::fromValue<QObject*>(bar.get())}},
                    QSize(1920, 1080), Qt::black);
       }},
  };
  const QString texts[] = {testing::kBoldMarkup, listener.pictureMarkup()};
  for (const ViewCase& v : views) {
    for (const QString& text : texts) {
      SCOPED_TRACE(std::string(v.name) + ": " + text.toStdString());
      view = std::make_unique<testing::QmlViewShot>();
      v.show(text);
      ASSERT_NE(view->item(), nullptr);
      std::vector<QQuickItem*> shown;
      EXPECT_TRUE(spinUntil(
          [&] { return static_cast<int>((shown = testing::textsHolding(view->item(), text)).size()) >= v.texts; },
          20000))
          << shown.size() << " texts show it";
      view->grab();
      for (QQuickItem* item : shown) EXPECT_TRUE(testing::drawnAsWritten(item)) << item->objectName().toStdString();
      EXPECT_FALSE(listener.asked(text == testing::kBoldMarkup ? 0 : 2000)) << "the view asked for the picture";
      clear();
    }
  }
}

}  // namespace
}  // namespace oblanto
