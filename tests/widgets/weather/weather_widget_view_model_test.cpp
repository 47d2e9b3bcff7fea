// The weather component against the fake weather service (tests/widgets/weather/fake_weather_server.py)
// on loopback, with places from the real offline city database: the exact request, every way it
// can fail, and the condition text in the player's own language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/settings/settings.h"
#include "platform/geocoder/offline_geocoder.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "widgets/weather/weather_widget_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

// One constant feeds both sides: it is passed to the fake service on its command line and stored
// in the player's settings, so the two match unless a test changes the setting. The middle part,
// "test-only-token", is plain text that a test can search for in the log.
constexpr const char* kToken = "eyJhbGciOiJFUzI1NiJ9.test-only-token.c2lnbmF0dXJl";

// The fake service on a free loopback port; what it does is set with mode().
class FakeWeatherService {
 public:
  // The service learns both file paths from its command line. Tests steer it through the mode file
  // while it runs and read back what it received from the requests file. The -u flag turns off
  // Python's output buffering.
  explicit FakeWeatherService(const std::filesystem::path& folder)
      : modeFile_(folder / "mode"),
        requests_(folder / "requests.jsonl"),
        server_({"-u", QStringLiteral(OBLANTO_SOURCE_DIR "/tests/widgets/weather/fake_weather_server.py"), "--token",
                 kToken, "--mode-file", QString::fromStdString(modeFile_.string()), "--requests",
                 QString::fromStdString(requests_.string()), "--slow", "1"}) {}

  int port() const { return server_.port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // The temporary stream truncates the file, writes the word without a newline and closes at the
  // end of the statement, so the new mode is on disk before the caller goes on to start a load.
  void mode(const std::string& m) { std::ofstream(modeFile_) << m; }
  // Reads the whole file anew on each call, one JSON object per line, so the result holds every
  // request logged since the test began and the newest is back(). A file that does not exist yet
  // gives an empty vector; a line that is not valid JSON throws.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(requests_);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  // Must stay declared before server_: members are initialised in this order, and the server's
  // arguments are built from both paths.
  std::filesystem::path modeFile_, requests_;
  testing::LocalHttpServer server_;
};

// Each test builds a view model with weather(), waits until settled() is true, then checks the
// model, the log lines and the requests the service recorded. Settings and the default locale are
// shared by the whole process, so the constructor sets them afresh for each test.
class Weather : public testing::ComponentFixture {
 protected:
  // dir_ belongs to the base class and therefore exists before service_ puts its files there.
  Weather() : service_(dir_.path()) {
    settings::weatherServiceHost.set(service_.base());
    settings::weatherServiceToken.set(std::string(kToken));
    // The condition texts follow the player's language: English here whatever the machine's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  ~Weather() override { QLocale::setDefault(QLocale::system()); }

  // The lambdas capture the fixture and read ownPosition_ when they are called, so a test can set
  // the position at any time before the load. Models must not outlive the fixture.
  WeatherLoadEnvironment environment() {
    WeatherLoadEnvironment env;
    env.geocoder = &offlineGeocoder();
    env.ownPosition = [this] { return ownPosition_; };
    env.ownLocality = [this]() -> std::optional<std::string> {
      if (!ownPosition_) return std::nullopt;
      return offlineGeocoder().reverseGeocode(ownPosition_->latitude, ownPosition_->longitude);
    };
    // The "silent" case expects this value in its log line, "within 3 s", so the two have to
    // change together.
    env.timeout = 3s;
    return env;
  }

  // Turns name and value pairs into the component's metadata, as in {"city", "Berlin"}. Loading
  // starts with the construction of the model, so modes, settings and the position have to be in
  // place before this call.
  std::shared_ptr<WeatherWidgetViewModel> weather(std::initializer_list<std::pair<const char*, const char*>> entries) {
    auto c = testing::element("weather", ComponentType::weather);
    // MetaType takes the value first and the name second, the reverse of the pairs.
    for (const auto& [name, value] : entries)
      c->editMetadata().push_back(MetaType{std::string(value), name, std::string()});
    return std::make_shared<WeatherWidgetViewModel>(c, testing::refOf(*c), *control_, environment());
  }
  // True for loaded and for error alike, so a test still has to check which of them was reached.
  static bool settled(const WeatherWidgetViewModel& m) { return m.weatherState() != WeatherState::loading; }

  FakeWeatherService service_;
  std::optional<LocationFix> ownPosition_;
};

TEST_F(Weather, AsksTheServiceExactlyForBerlin) {
  ASSERT_NE(service_.port(), 0);
  testing::LogLines log;
  auto m = weather({{"city", "Berlin"}, {"forecast", "forecastDaily"}});
  // Still loading right after construction: the result can only arrive once the event loop runs,
  // which happens in the wait below.
  EXPECT_EQ(m->weatherState(), WeatherState::loading);
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  ASSERT_EQ(m->weatherState(), WeatherState::loaded) << log.text();
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // No "language" entry was given, so the path carries en-US; the coordinates are those the
  // offline city database has for Berlin.
  EXPECT_EQ(requests[0]["path"], "/api/v1/weather/en-US/52.52437/13.41053");
  EXPECT_EQ(requests[0]["query"], "dataSets=forecastDaily,currentWeather");
  EXPECT_EQ(requests[0]["authorization"], std::string("Bearer ") + kToken);
  EXPECT_EQ(m->weatherCity(), "Berlin");
  EXPECT_EQ(m->temperatureText(), QStringLiteral(" 22\u00B0C"));
  EXPECT_EQ(m->conditionDescription(), QStringLiteral("Mostly Cloudy"));
  EXPECT_EQ(m->weatherIcon(), QStringLiteral("day_clouds"));
  EXPECT_EQ(m->windSpeedText(), QStringLiteral(" 12 km/h"));
  EXPECT_EQ(m->days().size(), 5);
  // The token is in no log line.
  EXPECT_EQ(log.count("test-only-token"), 0);
  EXPECT_EQ(log.count("Weather error"), 0);
}

TEST_F(Weather, EachFailureEndsInTheErrorWithOneLogLine) {
  ASSERT_NE(service_.port(), 0);
  const struct {
    const char* mode;
    const char* line;
  } cases[] = {
      {"401", "Weather error: HTTP 401."},
      {"500", "Weather error: HTTP 500."},
      {"silent", "Weather error: no complete answer within 3 s."},
      {"huge", "Weather error: the answer is larger than 1 MiB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    service_.mode(c.mode);
    // Created anew in each pass and before the model, so the counts below cover this one load.
    testing::LogLines log;
    auto m = weather({{"city", "Berlin"}});
    ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 30000));
    EXPECT_EQ(m->weatherState(), WeatherState::error);
    EXPECT_FALSE(m->weatherResult());
    EXPECT_FALSE(m->weatherCity());
    EXPECT_EQ(log.count(c.line), 1) << log.text();
    // The first count checks the wording, this one the total: a second message, for instance from
    // a repeated attempt, would fail here.
    EXPECT_EQ(log.count("Weather error"), 1) << log.text();
  }
  // A wrong token is turned away by the service.
  service_.mode("ok");
  // The mode is back to "ok", so the 401 below comes from the token and not from the "401" mode.
  settings::weatherServiceToken.set(std::string("not-the-token"));
  testing::LogLines log;
  auto m = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(m->weatherState(), WeatherState::error);
  EXPECT_EQ(log.count("Weather error: HTTP 401."), 1) << log.text();
}

TEST_F(Weather, AnEmptyAnswerIsLoadedWithNothingToShow) {
  service_.mode("empty");
  auto m = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(m->weatherState(), WeatherState::loaded);
  // The result exists even though it holds no data; after an error there is none. This is what
  // tells an empty answer from a failed one.
  ASSERT_TRUE(m->weatherResult());
  EXPECT_FALSE(m->hasCurrentWeather());
  EXPECT_FALSE(m->getFormattedWindSpeed());
  EXPECT_FALSE(m->getConditionDescription());
  EXPECT_FALSE(m->getWeatherIcon());
  EXPECT_TRUE(m->days().isEmpty());
}

// A load that fails after a good one of the same request shows the error, not the earlier answer.
TEST_F(Weather, AFailedLoadAfterAGoodOneShowsNoWeather) {
  ASSERT_NE(service_.port(), 0);
  auto first = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*first); }, 60000));
  ASSERT_EQ(first->weatherState(), WeatherState::loaded);

  service_.mode("500");
  seconds(30 * 60);
  testing::LogLines log;
  auto again = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*again); }, 60000));
  EXPECT_EQ(again->weatherState(), WeatherState::error);
  EXPECT_FALSE(again->weatherResult());
  EXPECT_FALSE(again->weatherCity());
  EXPECT_TRUE(again->temperatureText().isEmpty());
  EXPECT_EQ(log.count("Weather error: HTTP 500."), 1) << log.text();
  EXPECT_EQ(log.count("Weather error"), 1) << log.text();
}

// The condition text is in the player's own language, the first of its languages the catalogue
// has, English for others; the component's "language" names the service's language only.
TEST_F(Weather, TheConditionTextIsInThePlayersLanguage) {
  ASSERT_NE(service_.port(), 0);
  // French is none of the languages expected below, so a text that followed this entry would fail
  // every case.
  auto m = weather({{"city", "Berlin"}, {"language", "fr-FR"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  ASSERT_EQ(m->weatherState(), WeatherState::loaded);
  const struct {
    QLocale locale;
    const char* text;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "Mostly Cloudy"},
      {QLocale(QLocale::German, QLocale::Austria), "Überwiegend bewölkt"},
      {QLocale(QLocale::Spanish, QLocale::Spain), "Mayormente nublado"},
      {QLocale(QLocale::Italian, QLocale::Italy), "Prevalentemente nuvoloso"},
      {QLocale(QLocale::Japanese, QLocale::Japan), "Mostly Cloudy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // The model is loaded once and only the default locale changes, so the text has to be looked
    // up on each call. German for Austria finds the German text, Japanese falls back to English.
    QLocale::setDefault(c.locale);
    EXPECT_EQ(m->conditionDescription(), QString::fromUtf8(c.text));
  }
}

TEST_F(Weather, WithoutHostOrTokenNothingIsAsked) {
  // Exactly one setting is missing in each pass: pass 0 clears the host while the token is set,
  // pass 1 restores the host and clears the token.
  for (int missing = 0; missing < 2; ++missing) {
    SCOPED_TRACE(missing);
    if (missing == 0) settings::weatherServiceHost.set(std::nullopt);
    if (missing == 1) {
      settings::weatherServiceHost.set(service_.base());
      settings::weatherServiceToken.set(std::nullopt);
    }
    testing::LogLines log;
    auto m = weather({{"city", "Berlin"}});
    ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
    EXPECT_EQ(m->weatherState(), WeatherState::error);
    EXPECT_EQ(log.count("Weather error: "), 1) << log.text();
  }
  // Plain http goes to this machine only.
  settings::weatherServiceToken.set(std::string(kToken));
  // The token was restored first, which leaves the address as the only reason for the error.
  settings::weatherServiceHost.set(std::string("http://weather.example.com"));
  testing::LogLines log;
  auto m = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(m->weatherState(), WeatherState::error);
  EXPECT_EQ(log.count("must be an https address"), 1) << log.text();
  // The request file covers the whole test, so this holds for all three loads above.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Weather, TheOwnPositionWhenTheCityNamesNoPlace) {
  ASSERT_NE(service_.port(), 0);
  // No city, no position: the error without a log line.
  {
    testing::LogLines log;
    auto m = weather({});
    ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
    EXPECT_EQ(m->weatherState(), WeatherState::error);
    EXPECT_EQ(log.count("Weather error"), 0) << log.text();
  }
  ownPosition_ = LocationFix{48.1173, 11.5167};
  // An empty city and one the database does not know both fall back to the position. The name
  // shown then comes from reverse geocoding: 48.1173, 11.5167 gives Munich.
  for (const char* city : {"", "Xyzzyq"}) {
    SCOPED_TRACE(city);
    auto m = weather({{"city", city}, {"language", "de-DE"}});
    ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
    ASSERT_EQ(m->weatherState(), WeatherState::loaded);
    EXPECT_EQ(m->weatherCity(), "Munich");
    EXPECT_EQ(service_.requests().back()["path"], "/api/v1/weather/de-DE/48.1173/11.5167");
  }
  // A language that is no tag does not reach the path.
  testing::LogLines log;
  // Put into the path as it stands, this text would add segments and begin a query. The load goes
  // on with en-US instead. The own position is still set, yet the path has Berlin's coordinates: a
  // city that is found comes first.
  auto m = weather({{"city", "Berlin"}, {"language", "x/../../other?"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(service_.requests().back()["path"], "/api/v1/weather/en-US/52.52437/13.41053");
  EXPECT_EQ(log.count("is not a language tag"), 1);
}

// Counterpart of the "silent" case: under the same 3 s limit, an answer that is late but complete
// counts as loaded.
TEST_F(Weather, ASlowAnswerWithinTheTimeOutIsLoaded) {
  service_.mode("slow");
  auto m = weather({{"city", "Berlin"}});
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(m->weatherState(), WeatherState::loaded);
}

TEST_F(Weather, TheFactoryMakesItForTheKind) {
  auto c = testing::element("weather", ComponentType::weather);
  c->editMetadata().push_back(MetaType{std::string("Berlin"), "city", std::string()});
  // This model does not go through weather() and so does not get environment(); it still reaches
  // the fake service through the host and token settings made by the fixture.
  auto made = factory_.make(c, testing::refOf(*c), *control_, nullptr);
  // The cast gives null for any other type, and the assertion stops the test before m is used. The
  // pointer only borrows the object, which made keeps alive.
  auto* m = dynamic_cast<WeatherWidgetViewModel*>(made.get());
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(spinUntil([&] { return settled(*m); }, 60000));
  EXPECT_EQ(m->weatherState(), WeatherState::loaded);
}

}  // namespace
}  // namespace oblanto
