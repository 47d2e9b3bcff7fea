// The VIOOH client against the fake exchange and nginx: the manifest, the cache and its clean-up,
// bids, matching and proofs of play.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include "programmatic/viooh_local_file.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "viooh_fixture.h"

namespace oblanto::testing {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

std::string hexDigest(const std::string& bytes, QCryptographicHash::Algorithm a) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), a).toHex().toStdString();
}

VioohBiddingResponse answer(std::optional<std::string> id, std::optional<std::string> location) {
  VioohBiddingResponse bid;
  bid.id = std::move(id);
  bid.fileLocation = std::move(location);
  return bid;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VioohApps : public VioohFixtureOf<QtPlaybackTimers> {
 protected:
  // A manifest over the given files: key → path (and optional members).
  json manifest(const json& files) {
    return {{"data", {{"id", "m"}, {"type", "creatives"}, {"attributes", {{"files", files}}}}}};
  }

  void serveManifest(const json& body) { exchange_.control({{"manifest", {{"status", 200}, {"body", body}}}}); }

  // A client made and run to the end of its refresh.
  std::shared_ptr<VioohApp> refreshed(const json& viooh) {
    auto app = makeApp(viooh);
    EXPECT_TRUE(pumpUntil([&] { return app->refreshed(); })) << "the refresh never ended";
    return app;
  }

  void creative(const std::string& path, const std::string& bytes) { nginx_.write(path, bytes); }
  std::string c(const std::string& path) { return nginx_.url(path); }
};

TEST_F(VioohApps, StoresTheManifestsCreativesOneAtATimeAndKeepsThemForTheNextClient) {
  const std::string big(3 * 1024 * 1024, 'x');  // 3 MB at 8 MB/s: each download takes a while
  for (int i = 0; i < 3; ++i) creative("/c/f" + std::to_string(i) + ".png", big + char('0' + i));
  serveManifest(
      manifest({{"k0", {{"path", c("/c/f0.png")}}},
                {"k1", {{"path", c("/c/f1.png")}, {"checksum", hexDigest(big + '1', QCryptographicHash::Md5)}}},
                {"k2", {{"path", c("/c/f2.png")}, {"checksum", "abc"}}}}));
  auto app = makeApp(vioohSettings(exchange_));
  // Never two downloads at once: at most one temporary file at any moment.
  int maxTemporaries = 0;
  pumpUntil([&] {
    int temporaries = 0;
    std::error_code ec;
    if (std::filesystem::exists(folder()))
      for (auto it = std::filesystem::recursive_directory_iterator(folder(), ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".tmp-") != std::string::npos) ++temporaries;
    maxTemporaries = std::max(maxTemporaries, temporaries);
    return app->refreshed();
  });
  EXPECT_EQ(maxTemporaries, 1);
  EXPECT_THAT(storedFiles(), ElementsAre("127.0.0.1/c/f0.png", "127.0.0.1/c/f1.png", "127.0.0.1/c/f2.png"));
  EXPECT_EQ(fileText(folder() / "127.0.0.1/c/f1.png"), big + '1');
  const auto& files = *app->creatives()->attributes;
  EXPECT_EQ(files.at("k0")->type, MediaTypeEnum::IMAGE);  // nginx's Content-Type
  EXPECT_EQ(files.at("k0")->localPath, folder() / "127.0.0.1/c/f0.png");
  const auto manifestRequests = exchange_.requests("/manifest/");
  ASSERT_EQ(manifestRequests.size(), 1u);
  EXPECT_EQ(manifestRequests[0]["path"], "/manifest/v1/manifests/M1/creatives");
  EXPECT_EQ(manifestRequests[0]["headers"]["Content-Type"], "application/json");

  // A second client over the same folder fetches nothing but the manifest.
  const auto fetched = nginx_.requests("/c/").size();
  auto second = refreshed(vioohSettings(exchange_));
  EXPECT_EQ(nginx_.requests("/c/").size(), fetched);
  EXPECT_EQ(second->creatives()->attributes->at("k2")->type, MediaTypeEnum::IMAGE);  // by its extension
}

// A creative whose answer ended short of its announced length (its bytes look whole, its length
// says 1,000) is not stored; the whole one beside it is.
TEST_F(VioohApps, ACreativeCutShortOfItsLengthIsNotStored) {
  TempDir cutFolder;
  RedirectingHttpServer cutServer(QString::fromStdString(cutFolder.path().string()));
  ASSERT_NE(cutServer.port(), 0);
  creative("/c/whole.png", "whole");
  serveManifest(manifest({{"cut", {{"path", cutServer.url("cut.png")}}}, {"whole", {{"path", c("/c/whole.png")}}}}));
  refreshed(vioohSettings(exchange_));
  EXPECT_THAT(storedFiles(), ElementsAre("127.0.0.1/c/whole.png"));
}

TEST_F(VioohApps, ANewManifestRemovesWhatItNoLongerListsButNeverALinkOrItsTarget) {
  creative("/c/a.jpg", "A");
  creative("/c/b.jpg", "B");
  serveManifest(manifest({{"a", {{"path", c("/c/a.jpg")}}}, {"b", {{"path", c("/c/b.jpg")}}}}));
  refreshed(vioohSettings(exchange_));
  ASSERT_EQ(storedFiles().size(), 2u);
  // A link placed in the folder, to a file outside it and to a folder outside it.
  const auto outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside / "inner");
  std::ofstream(outside / "precious.txt") << "keep";
  std::ofstream(outside / "inner" / "deep.txt") << "keep";
  std::filesystem::create_symlink(outside / "precious.txt", folder() / "127.0.0.1" / "link.txt");
  std::filesystem::create_symlink(outside / "inner", folder() / "127.0.0.1" / "linked-folder");

  serveManifest(manifest({{"a", {{"path", c("/c/a.jpg")}}}}));
  refreshed(vioohSettings(exchange_));
  EXPECT_THAT(storedFiles(), ElementsAre("127.0.0.1/c/a.jpg"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder() / "127.0.0.1" / "link.txt"));
  EXPECT_EQ(fileText(outside / "precious.txt"), "keep");
  EXPECT_EQ(fileText(outside / "inner" / "deep.txt"), "keep");

  // A manifest without files leaves nothing stored; a failed one keeps everything.
  exchange_.control({{"manifest", {{"status", 500}}}});
  refreshed(vioohSettings(exchange_));
  EXPECT_THAT(storedFiles(), ElementsAre("127.0.0.1/c/a.jpg"));
  serveManifest({{"data", {{"attributes", json::object()}}}});
  refreshed(vioohSettings(exchange_));
  EXPECT_TRUE(storedFiles().empty());
}

TEST_F(VioohApps, ChecksumsTimesAndQueriesDecideWhatIsFetched) {
  creative("/c/v.mp4", "video-1");
  creative("/c/q.png", "picture");
  creative("/c/bad.png", "tampered");
  serveManifest(manifest(
      {{"v", {{"path", c("/c/v.mp4")}, {"checksum", hexDigest("video-1", QCryptographicHash::Sha256)}, {"time", "t1"}}},
       {"q1", {{"path", c("/c/q.png?size=1")}}},
       {"q2", {{"path", c("/c/q.png?size=2")}}},
       {"bad", {{"path", c("/c/bad.png")}, {"checksum", hexDigest("original", QCryptographicHash::Md5)}}}}));
  LogLines log;
  refreshed(vioohSettings(exchange_));
  // The URLs that differ only in their query have files of their own; the wrong checksum was
  // fetched twice and stored never.
  const auto stored = storedFiles();
  EXPECT_EQ(stored.size(), 3u) << ::testing::PrintToString(stored);
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                          [](const std::string& s) { return s.find("/q~") != std::string::npos; }),
            2);
  EXPECT_EQ(nginx_.requests("/c/bad.png").size(), 2u);
  EXPECT_EQ(log.count("does not match its checksum"), 2);
  EXPECT_FALSE(std::filesystem::exists(folder() / "127.0.0.1/c/bad.png"));

  // A stored file changed on the disk, and a changed time, fetch again; the same time does not.
  std::ofstream(folder() / "127.0.0.1/c/v.mp4") << "rotted";
  refreshed(vioohSettings(exchange_));
  EXPECT_EQ(fileText(folder() / "127.0.0.1/c/v.mp4"), "video-1");
  const auto videoFetches = nginx_.requests("/c/v.mp4").size();
  EXPECT_EQ(videoFetches, 2u);
  refreshed(vioohSettings(exchange_));
  EXPECT_EQ(nginx_.requests("/c/v.mp4").size(), videoFetches);
  serveManifest(manifest({{"v", {{"path", c("/c/v.mp4")}, {"time", "t2"}}}}));
  refreshed(vioohSettings(exchange_));
  EXPECT_EQ(nginx_.requests("/c/v.mp4").size(), videoFetches + 1);
}

TEST_F(VioohApps, HostileManifestsStoreNothingOutsideTheFolder) {
  creative("/c/ok.png", "fine");
  struct Case {
    const char* name;
    json control;
    const char* logged;
  };
  const std::string huge(50 * 1024 * 1024, ' ');
  json many = json::object();
  for (int i = 0; i < 100000; ++i)
    many["k" + std::to_string(i)] = {{"path", "https://cdn.example/" + std::to_string(i)}};
  const std::string port = std::to_string(nginx_.port());
  const Case cases[] = {
      {"not JSON", {{"manifest", {{"status", 200}, {"raw", "<html>"}}}}, "failed to request todays creatives from"},
      {"a number for a text",
       {{"manifest", {{"status", 200}, {"body", manifest({{"a", {{"path", 7}}}})}}}},
       "\"path\" is not a text"},
      {"100,000 files", {{"manifest", {{"status", 200}, {"body", manifest(many)}}}}, "more than 10000 files"},
      {"a 50 MB body", {{"manifest", {{"status", 200}, {"raw", "{\"data\":" + huge + "}"}}}}, "larger than"},
      {"hostile paths",
       {{"manifest",
         {{"status", 200},
          {"body", manifest({{"dots", {{"path", "http://127.0.0.1:" + port + "/c/../../../etc/x.png"}}},
                             {"escaped", {{"path", "http://127.0.0.1:" + port + "/c/%2e%2e/%2e%2e/x.png"}}},
                             {"nohost", {{"path", "http:///c/ok.png"}}},
                             {"dothost", {{"path", "http://../c/ok.png"}}},
                             {"file", {{"path", "file:///etc/passwd"}}},
                             {"data", {{"path", "data:image/png;base64,AAAA"}}},
                             {"relative", {{"path", "c/ok.png"}}},
                             {"good", {{"path", "http://127.0.0.1:" + port + "/c/ok.png"}}}})}}}},
       "is not stored: its URL is not an http or https URL"},
  };
  for (const auto& c : cases) {
    LogLines log;
    exchange_.control(c.control);
    refreshed(vioohSettings(exchange_));
    EXPECT_GE(log.count(c.logged), 1) << c.name << "\n" << log.text();
  }
  EXPECT_THAT(storedFiles(), ElementsAre("127.0.0.1/c/ok.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "etc"));
}

TEST_F(VioohApps, SettingsWithoutIdentityOrWithHostileTemplatesAskNothing) {
  LogLines log;
  auto settings = vioohSettings(exchange_);
  settings.erase("assetId");
  auto off = refreshed(settings);
  EXPECT_FALSE(off->enabled());
  EXPECT_EQ(log.count("VIOOH: no bids are sent: the settings lack assetId"), 1);
  EXPECT_FALSE(VioohSettings::from("not an object", json::object()).enabled());
  // The hosts come from the managed configuration, with the exchange's paths; a member that is
  // no text counts as missing.
  const auto managed =
      VioohSettings::from({{"assetId", 5}, {"market", "DE"}}, {{"viooh.manifestBase", "https://m.example/"},
                                                               {"viooh", {{"biddingBase", "https://b.example"}}},
                                                               {"viooh.eventsBase", "https://e.example"}});
  EXPECT_EQ(
      managed.baseURL,
      "https://m.example/manifest/v1/manifests/{{advertising.viooh.market}}/{{advertising.viooh.assetid}}/creatives");
  EXPECT_EQ(managed.biddingUrl, "https://b.example/v1/players/creative");
  EXPECT_EQ(managed.proofOfPlayURL, "https://e.example/v1/events/pops/{{advertising.viooh.market}}");
  EXPECT_FALSE(managed.assetId);
  EXPECT_EQ(managed.market, "DE");
  EXPECT_FALSE(VioohSettings::from(json::object(), json::object()).biddingUrl);
  bool answered = false;
  off->bid(std::nullopt, 7000, json::object(), [&](auto bid) { answered = !bid; });
  EXPECT_TRUE(answered);

  // Template data may fill the path, never the host.
  auto hostile = vioohSettings(exchange_);
  hostile["biddingUrl"] = "http://{{x}}/v1/players/creative";
  auto app = refreshed(hostile);
  std::optional<bool> none;
  app->bid(std::nullopt, 7000, {{"x", "evil.example/"}}, [&](auto bid) { none = !bid; });
  ASSERT_TRUE(pumpUntil([&] { return none.has_value(); }));
  EXPECT_GE(log.count("Viooh bid on ad failed because url is invalid; http://{{x}}/v1/players/creative"), 1);
  EXPECT_TRUE(exchange_.bids().empty());
  // The keys appear in no log line.
  EXPECT_EQ(log.count("bid-key-1"), 0);
  EXPECT_EQ(log.count("pop-key-2"), 0);
}

// A manifest URL that is no template ends the refresh before its request: nothing is asked, and
// the clean-up, which would remove empty folders, does not run.
TEST_F(VioohApps, AManifestUrlThatIsNoTemplateStopsTheRefreshBeforeTheRequest) {
  std::filesystem::create_directories(folder() / "127.0.0.1" / "empty");
  LogLines log;
  auto settings = vioohSettings(exchange_);
  settings["adserverURL"] = exchange_.url("/manifest/v1/{{#open}}/creatives");
  auto app = makeApp(settings);
  EXPECT_EQ(log.count("VIOOH: the manifest URL is refused: it is no template that renders"), 1) << log.text();
  // A bid through the same client has gone out and come back meanwhile.
  std::optional<bool> answered;
  app->bid(std::nullopt, 7000, json::object(), [&](auto bid) { answered = !bid; });
  ASSERT_TRUE(pumpUntil([&] { return answered.has_value(); }));
  EXPECT_EQ(exchange_.bids().size(), 1u);
  EXPECT_TRUE(exchange_.requests("/manifest/").empty());
  EXPECT_FALSE(app->refreshed());
  EXPECT_TRUE(std::filesystem::is_directory(folder() / "127.0.0.1" / "empty"));
}

// The manifest needs no key: a client whose settings lack what bids or proofs of play need still
// stores the day's creatives, and sends neither bid nor proof of play (nor those kept earlier)
// without it. The exchange's test identity, set on purpose, is an asset id like any other.
TEST_F(VioohApps, TheManifestNeedsNoKeyBidsAndProofsOfPlayNeedTheirs) {
  struct Case {
    const char* name;
    std::vector<std::string> erased;
    std::optional<std::string> assetId;  // set when given
    std::string lacksForBids;            // empty: bids and proofs of play go
    std::string lacksForProofsOfPlay;
  };
  const Case cases[] = {
      {"no keys", {"biddingApiKey", "proofOfPlayApiKey"}, std::nullopt, "biddingApiKey", "proofOfPlayApiKey"},
      {"no asset id", {"assetId"}, std::nullopt, "assetId", "assetId"},
      {"an empty asset id", {}, "", "assetId", "assetId"},
      {"the exchange's test identity", {}, "MO_INTEGRATIONS_TEST_A", "", ""},
  };
  // A proof of play an earlier client kept: it waits for a client with the key.
  VioohPendingPops kept;
  VioohPendingPop earlier;
  earlier.url = exchange_.url("/v1/events/pops/M1");
  earlier.body.asset_uuid = earlier.body.digital_player_uuid = "ASSET-7";
  earlier.body.duration_millis = 1234;
  earlier.keptAt = timers_.now();
  kept.add(earlier);
  std::filesystem::create_directories(folder());
  std::ofstream(folder() / kVioohPendingPopsFile) << kept.toJson();
  int day = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    const std::string file = "/c/day" + std::to_string(day++) + ".png";
    creative(file, "D");
    exchange_.control(
        {{"manifest", {{"status", 200}, {"body", manifest({{"day", {{"path", this->c(file)}}}})}}},
         {"bids", json::array({{{"status", 200}, {"body", {{"id", "day"}, {"fileLocation", this->c(file)}}}}})},
         {"pop", {{"status", 200}, {"body", {{"status", "OK"}}}}}});
    auto settings = vioohSettings(exchange_);
    for (const auto& e : c.erased) settings.erase(e);
    if (c.assetId) settings["assetId"] = *c.assetId;
    const auto manifests = exchange_.requests("/manifest/").size();
    const auto bids = exchange_.bids().size();
    const auto pops = exchange_.proofsOfPlay().size();
    auto app = refreshed(settings);
    EXPECT_EQ(exchange_.requests("/manifest/").size(), manifests + 1);
    EXPECT_THAT(storedFiles(), ::testing::Contains("127.0.0.1" + file));

    std::optional<std::optional<VioohBiddingResponse>> won;
    app->bid(std::nullopt, 7000, json::object(), [&](auto bid) { won = bid; });
    ASSERT_TRUE(pumpUntil([&] { return won.has_value(); }));
    int proved = 0;
    QObject::connect(app.get(), &VioohApp::proofOfPlayDone, [&] { ++proved; });
    app->proofOfPlay(answer("day", std::nullopt), timers_.now(), 5000, json::object());
    if (!c.lacksForBids.empty()) {
      EXPECT_FALSE(*won);
      EXPECT_EQ(log.count("VIOOH: no bids are sent: the settings lack " + c.lacksForBids), 1) << log.text();
      EXPECT_EQ(log.count("Viooh bid on ad failed because the settings lack " + c.lacksForBids), 1) << log.text();
      EXPECT_EQ(log.count("Viooh proof of play not sent because the settings lack " + c.lacksForProofsOfPlay), 1)
          << log.text();
      EXPECT_EQ(exchange_.bids().size(), bids);
      EXPECT_EQ(exchange_.proofsOfPlay().size(), pops);
      continue;
    }
    ASSERT_TRUE(*won);
    EXPECT_TRUE(app->enabled());
    // This play's proof, and the one kept before.
    ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == pops + 2; }));
    ASSERT_EQ(exchange_.bids().size(), bids + 1);
    EXPECT_EQ(json::parse(exchange_.bids().back()["body"].get<std::string>())["asset_uuid"], "MO_INTEGRATIONS_TEST_A");
    std::vector<json> sent;
    for (const auto& pop : exchange_.proofsOfPlay()) sent.push_back(json::parse(pop["body"].get<std::string>())[0]);
    EXPECT_EQ(sent.size(), 2u) << "none before this client";
    EXPECT_THAT(sent,
                ::testing::Contains(::testing::Truly([](const json& r) { return r["duration_millis"] == 1234; })));
    EXPECT_THAT(sent, ::testing::Contains(::testing::Truly([](const json& r) {
                  return r["duration_millis"] == 5000 && r["asset_uuid"] == "MO_INTEGRATIONS_TEST_A";
                })));
  }
}

// One table of (manifest record state, bid answer) → (URL, local or not, downloads queued).
TEST_F(VioohApps, BidAnswersMatchTheManifest) {
  creative("/c/stored.png", "S");
  creative("/c/later.png", "L");
  creative("/c/bidonly.png", "B");
  serveManifest(
      manifest({{"stored", {{"path", c("/c/stored.png")}}}, {"unstored", {{"path", "http://127.0.0.1:1/never.png"}}}}));
  auto app = refreshed(vioohSettings(exchange_));
  struct Case {
    const char* name;
    VioohBiddingResponse bid;
    std::optional<std::string> url;  // none: no URL; "local:<rel>" for a stored file
    bool local;
    std::size_t fetchesAfter;  // nginx requests of the bid's location once the jobs ran
  };
  const Case cases[] = {
      {"known and stored", answer("stored", c("/c/other.png")), "local:127.0.0.1/c/stored.png", true, 0},
      {"known, not stored", answer("unstored", c("/c/later.png")), c("/c/later.png"), false, 1},
      {"new to the manifest", answer("newid", c("/c/bidonly.png")), c("/c/bidonly.png"), false, 1},
      {"no id", answer(std::nullopt, c("/c/bidonly.png")), std::nullopt, false, 0},
      {"no location", answer("x1", std::nullopt), std::nullopt, false, 0},
      {"a file location", answer("x2", "file:///etc/passwd"), std::nullopt, false, 0},
  };
  for (const auto& c : cases) {
    const VioohCreative made = app->creative(c.bid);
    if (!c.url) {
      EXPECT_FALSE(made.url) << c.name;
      continue;
    }
    ASSERT_TRUE(made.url) << c.name;
    if (c.url->rfind("local:", 0) == 0) {
      EXPECT_EQ(made.url->toLocalFile().toStdString(), (folder() / c.url->substr(6)).string()) << c.name;
    } else {
      EXPECT_EQ(made.url->toString().toStdString(), *c.url) << c.name;
    }
    EXPECT_EQ(made.local, c.local) << c.name;
    ASSERT_TRUE(pumpUntil([&] { return app->pendingJobs() == 0; })) << c.name;
    if (c.bid.fileLocation) {
      const std::string path = QUrl(QString::fromStdString(*c.bid.fileLocation)).path().toStdString();
      // nginx writes a request's line after its answer has gone: the line may come after the job.
      if (c.fetchesAfter > 0) pumpUntil([&] { return nginx_.requests(path).size() >= c.fetchesAfter; });
      EXPECT_EQ(nginx_.requests(path).size(), c.fetchesAfter) << c.name;
    }
  }
  // The new record joined the manifest under the bid's id, and plays from the disk now.
  EXPECT_TRUE(app->creatives()->attributes->count("newid"));
  const VioohCreative again = app->creative(answer("newid", c("/c/bidonly.png")));
  EXPECT_TRUE(again.local);
  EXPECT_EQ(again.record->type, MediaTypeEnum::IMAGE);
}

TEST_F(VioohApps, BidsAndProofsOfPlayCarryTheirKeysAndShapes) {
  exchange_.control({{"bids",
                      {{{"status", 200}, {"body", {{"id", "c1"}, {"fileLocation", c("/c/x.png")}, {"dealId", "D"}}}},
                       {{"status", 204}},
                       {{"status", 500}},
                       {{"status", 200}, {"raw", "<html>"}, {"type", "text/html"}}}}});
  auto app = refreshed(vioohSettings(exchange_));
  LogLines log;
  std::vector<std::optional<VioohBiddingResponse>> answers;
  for (int i = 0; i < 4; ++i) {
    app->bid(std::nullopt, 7000, json::object(), [&](auto bid) { answers.push_back(bid); });
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == std::size_t(i + 1); }));
  }
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(answers[0]->dealId, "D");
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(answers[2]);
  EXPECT_FALSE(answers[3]);
  EXPECT_EQ(log.count("with statuscode 204"), 1);
  EXPECT_EQ(log.count("with statuscode 500"), 1);
  EXPECT_EQ(log.count("failed with error: the body is not JSON"), 1);
  const auto bids = exchange_.bids();
  ASSERT_EQ(bids.size(), 4u);
  for (const auto& b : bids) {
    EXPECT_EQ(b["check"], "ok") << b.dump();
    EXPECT_EQ(b["headers"]["x-adclient-auth"], "bid-key-1");
    EXPECT_EQ(json::parse(b["body"].get<std::string>())["playDurationMillis"], 7000);
  }

  const TimePoint shown = TimePoint(std::chrono::milliseconds(1773147909042));
  app->proofOfPlay(*answers[0], shown, 7900, templateData(vioohSettings(exchange_)));
  ASSERT_TRUE(pumpUntil([&] { return exchange_.proofsOfPlay().size() == 1; }));
  const auto pop = exchange_.proofsOfPlay()[0];
  EXPECT_EQ(pop["check"], "ok") << pop.dump();
  EXPECT_EQ(pop["path"], "/v1/events/pops/M1");
  EXPECT_EQ(pop["headers"]["X-VIOOH-API-KEY"], "pop-key-2");
  const json record = json::parse(pop["body"].get<std::string>())[0];
  EXPECT_EQ(record["timestamp"], "2026-03-10T13:05:09.042Z");
  EXPECT_EQ(record["duration_millis"], 7900);
  EXPECT_EQ(record["creative_uuid"], "c1");
  EXPECT_EQ(record["campaign_ref"], "D");
  EXPECT_EQ(record["play_id"], "Missing ID");
  EXPECT_EQ(log.count("bid-key-1") + log.count("pop-key-2"), 0);
}

TEST_F(VioohApps, RefusedProofsOfPlayAreDroppedFailedOnesKeptAndSentWhenTheExchangeIsBack) {
  VioohApp::Environment env;
  env.firstRetry = std::chrono::milliseconds(300);
  env.lastRetry = std::chrono::milliseconds(1200);
  env.proofOfPlayTimeout = std::chrono::milliseconds(3000);
  auto app = makeApp(vioohSettings(exchange_), env);
  ASSERT_TRUE(pumpUntil([&] { return app->refreshed(); }));
  LogLines log;
  VioohBiddingResponse bid = answer("c1", std::nullopt);
  bid.dealId = "D";
  bid.transactionID = "T";
  // 4xx: logged and dropped; 204: logged as given; 202 with another status: logged.
  struct Answer {
    json pop;
    const char* logged;
  };
  const Answer answers[] = {
      {{{"status", 400}}, "with statuscode 400"},
      {{{"status", 204}}, "proof of play responded with 204, should send an OK"},
      {{{"status", 202}, {"body", {{"status", "QUEUED"}}}},
       "proof of play was answered with QUEUED with message: none"},
  };
  for (const auto& a : answers) {
    exchange_.control({{"pop", a.pop}});
    const auto before = exchange_.proofsOfPlay().size();
    int done = 0;
    auto c = QObject::connect(app.get(), &VioohApp::proofOfPlayDone, [&] { ++done; });
    app->proofOfPlay(bid, timers_.now(), 5000, json::object());
    ASSERT_TRUE(pumpUntil([&] { return done == 1; }));
    QObject::disconnect(c);
    EXPECT_EQ(exchange_.proofsOfPlay().size(), before + 1);
    EXPECT_EQ(log.count(a.logged), 1) << log.text();
  }
  EXPECT_EQ(app->pendingProofsOfPlay().size(), 0u);

  // 500, then the exchange down: both kept on the disk, retried with a backoff.
  exchange_.control({{"pop", {{"status", 503}}}});
  app->proofOfPlay(bid, timers_.now(), 1000, json::object());
  ASSERT_TRUE(pumpUntil([&] { return app->pendingProofsOfPlay().size() == 1; }));
  exchange_.stop();
  app->proofOfPlay(bid, timers_.now(), 2000, json::object());
  ASSERT_TRUE(pumpUntil([&] { return app->pendingProofsOfPlay().size() == 2; }));
  const auto kept = VioohPendingPops::fromJson(fileText(folder() / kVioohPendingPopsFile));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.entries()[1].body.duration_millis, 2000);

  // A player restart: a new client reads them and sends them once the exchange is back.
  app.reset();
  exchange_.control({{"pop", {{"status", 200}, {"body", {{"status", "OK"}}}}}});
  const auto before = exchange_.proofsOfPlay().size();
  auto restarted = makeApp(vioohSettings(exchange_), env);
  spinFor(1000);  // a retry or two while it is down
  exchange_.start();
  ASSERT_TRUE(pumpUntil(
      [&] { return restarted->pendingProofsOfPlay().empty() && exchange_.proofsOfPlay().size() >= before + 2; }));
  const auto sent = exchange_.proofsOfPlay();
  EXPECT_EQ(json::parse(sent[sent.size() - 2]["body"].get<std::string>())[0]["duration_millis"], 1000);
  EXPECT_EQ(json::parse(sent.back()["body"].get<std::string>())[0]["duration_millis"], 2000);
  EXPECT_EQ(sent.back()["headers"]["X-VIOOH-API-KEY"], "pop-key-2");
  EXPECT_EQ(fileText(folder() / kVioohPendingPopsFile).find("pop-key-2"), std::string::npos);
}

// A VIOOH folder that cannot be made (a file stands where the data folder belongs): proofs of
// play the exchange failed are kept in memory, and once it answers again each is sent and leaves
// the queue, the second after the first.
TEST_F(VioohApps, WithoutAFolderFailedProofsOfPlayAreKeptInMemoryAndSentWhenTheExchangeIsBack) {
  const auto blocked = dir_.path() / "blocked";
  std::filesystem::create_directories(blocked);
  std::ofstream(blocked / "data") << "not a folder";
  ScopedEnv home("OBLANTO_HOME", blocked.string());
  ASSERT_FALSE(vioohDirectory());
  VioohApp::Environment env;
  env.timers = &timers_;
  const json data = templateData(vioohSettings(exchange_));
  env.templateData = [data] { return data; };
  env.timeZone = [] { return TimeZone::utc(); };
  env.firstRetry = std::chrono::milliseconds(300);
  env.lastRetry = std::chrono::milliseconds(1200);
  env.proofOfPlayTimeout = std::chrono::milliseconds(3000);
  auto app = std::make_shared<VioohApp>(VioohSettings::from(vioohSettings(exchange_), json::object()), env);
  ASSERT_TRUE(pumpUntil([&] { return app->refreshed(); }));
  VioohBiddingResponse bid = answer("c1", std::nullopt);
  exchange_.control({{"pop", {{"status", 503}}}});
  // Kept in the order of their answers: the second goes once the first is kept.
  app->proofOfPlay(bid, timers_.now(), 1000, json::object());
  ASSERT_TRUE(pumpUntil([&] { return app->pendingProofsOfPlay().size() == 1; }));
  app->proofOfPlay(bid, timers_.now(), 2000, json::object());
  ASSERT_TRUE(pumpUntil([&] { return app->pendingProofsOfPlay().size() == 2; }));
  exchange_.control({{"pop", {{"status", 200}, {"body", {{"status", "OK"}}}}}});
  ASSERT_TRUE(pumpUntil([&] { return app->pendingProofsOfPlay().empty(); }));
  // The exchange logs a request before it answers: the last two are the answered ones.
  const auto sent = exchange_.proofsOfPlay();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(json::parse(sent[sent.size() - 2]["body"].get<std::string>())[0]["duration_millis"], 1000);
  EXPECT_EQ(json::parse(sent.back()["body"].get<std::string>())[0]["duration_millis"], 2000);
  EXPECT_FALSE(std::filesystem::exists(blocked / "data" / "external"));
}

TEST_F(VioohApps, AHugeCreativeStopsAtItsBoundAndLeavesNothing) {
  // 2 GB announced: refused at the header, or when the bytes pass the bound.
  std::filesystem::create_directories(nginx_.www() / "c");
  {
    std::ofstream big(nginx_.www() / "c" / "big.mp4", std::ios::binary);
    big.seekp(2LL * 1024 * 1024 * 1024 - 1);
    big.put('\0');
  }
  creative("/c/small.mp4", std::string(3 * 1024 * 1024, 'v'));
  serveManifest(manifest({{"big", {{"path", c("/c/big.mp4")}}}, {"small", {{"path", c("/c/small.mp4")}}}}));
  LogLines log;
  VioohApp::Environment env;
  env.maxCreativeBytes = 1024 * 1024;  // the same rule as 512 MiB, on a small file
  auto app = makeApp(vioohSettings(exchange_), env);
  ASSERT_TRUE(pumpUntil([&] { return app->refreshed(); }));
  EXPECT_TRUE(storedFiles().empty());
  EXPECT_EQ(log.count("is not stored: it is larger than 1048576 bytes"), 2);
  // Both were stopped early: far less than the files went out.
  long long sent = 0;
  for (const auto& r : nginx_.requests("/c/")) sent += r.bytes;
  EXPECT_LT(sent, 64LL * 1024 * 1024);
}

}  // namespace
}  // namespace oblanto::testing
