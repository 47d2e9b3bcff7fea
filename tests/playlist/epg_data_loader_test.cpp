// Guides fetched from python3 -m http.server on loopback into the guide store.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <set>

#include "playlist/epg_data_loader.h"
#include "playlist/model/epg_data.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::FolderHttpServer;
using testing::LogLines;
using testing::spinUntil;

const QString kFixtures = QStringLiteral(OBLANTO_FIXTURES_DIR "/epg");

std::vector<std::string> titles(const std::shared_ptr<const ChannelGuide>& guide) {
  std::vector<std::string> out;
  if (guide)
    for (const auto& p : guide->program) out.push_back(p.title);
  return out;
}

class EPGLoaderTest : public ::testing::Test {
 protected:
  // Loads what is registered and waits until every started address has answered.
  int load() {
    std::multiset<std::string> answered;
    const int started = loadEPGData(store_, [&](const std::string& url) { answered.insert(url); });
    EXPECT_TRUE(spinUntil([&] { return static_cast<int>(answered.size()) == started; }, 60000));
    return started;
  }

  FolderHttpServer server_{kFixtures};
  EPGData store_;
};

TEST_F(EPGLoaderTest, GuidesOfRegisteredChannels) {
  ASSERT_NE(server_.port(), 0);
  LogLines log;
  const std::string url = server_.url("guide.xml");
  // One id twice under one address, and one the document does not name.
  for (const char* id : {"one.example", "two.example", "one.example", "missing"}) store_.registerGuide(url, id);
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(titles(store_.epgData("one.example")),
            (std::vector<std::string>{"Evening Film", "Short Film", "Late News", "No Offset"}));
  ASSERT_TRUE(store_.epgData("one.example")->channel);
  EXPECT_EQ(store_.epgData("one.example")->channel->icon->src, "http://127.0.0.1/one.png");
  EXPECT_EQ(titles(store_.epgData("two.example")), (std::vector<std::string>{"Football"}));
  ASSERT_TRUE(store_.epgData("missing"));
  EXPECT_FALSE(store_.epgData("missing")->channel);
  EXPECT_TRUE(store_.epgData("missing")->program.empty());
  EXPECT_EQ(store_.epgData("never.registered"), nullptr);
  EXPECT_EQ(log.count("Added EPG Data for: one.example"), 1);
  EXPECT_EQ(log.count("Added EPG Data for: missing"), 1);
}

// One id under two addresses: the address that answers last gives the guide.
TEST_F(EPGLoaderTest, OneIdUnderTwoAddresses) {
  store_.registerGuide(server_.url("guide.xml"), "one.example");
  load();
  EXPECT_EQ(titles(store_.epgData("one.example")).front(), "Evening Film");
  store_.registerGuide(server_.url("guide2.xml"), "one.example");
  EXPECT_EQ(load(), 2);
  // Both answered; whichever came last holds the id.
  const auto now = titles(store_.epgData("one.example"));
  EXPECT_TRUE(now == std::vector<std::string>{"Second Source Film"} || now.front() == "Evening Film");
  // Alone, the second address replaces the guide.
  store_.clear();
  store_.registerGuide(server_.url("guide2.xml"), "one.example");
  load();
  EXPECT_EQ(titles(store_.epgData("one.example")), (std::vector<std::string>{"Second Source Film"}));
  EXPECT_EQ(store_.epgData("one.example")->channel->display_name->value, "Channel One (second source)");
}

// An HTML page (with 200 or 404) or an address that is not there keeps the guide it had, with
// one log line each.
TEST_F(EPGLoaderTest, NoGuideKeepsTheOldOne) {
  LogLines log;
  store_.registerGuide(server_.url("guide.xml"), "one.example");
  load();
  const auto before = store_.epgData("one.example");
  ASSERT_TRUE(before);
  store_.clear();
  store_.registerGuide(server_.url("notfound.html"), "one.example");
  store_.registerGuide(server_.url("no-such-guide.xml"), "one.example");
  EXPECT_EQ(load(), 2);
  EXPECT_EQ(store_.epgData("one.example"), before);
  EXPECT_EQ(log.count("is no guide document"), 1);
  EXPECT_EQ(log.count("not loaded"), 1);
  EXPECT_EQ(log.count("Added EPG Data"), 1);  // the first load's
}

// Cleared registrations fetch nothing; addresses that are no URL are skipped.
TEST_F(EPGLoaderTest, OnlyRegisteredAddresses) {
  store_.registerGuide(server_.url("guide.xml"), "one.example");
  store_.clear();
  EXPECT_EQ(load(), 0);
  store_.registerGuide("not a url", "one.example");
  store_.registerGuide("http://[broken", "one.example");
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(store_.epgData("one.example"), nullptr);
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
