/*
 * Loads the weather for one component and turns it into the texts and rows that views bind. The
 * constructor starts a chain of steps: find the place, ask the service, decode the answer,
 * publish. Slow steps run elsewhere and hand their result back through onMainThread, where a
 * QPointer check drops it if the model is gone. A separate path is the one-second tick, which
 * refreshes local_ and, on a new minute, the forecast rows. Both paths meet in rebuildDays(),
 * which combines the stored weather with the present time.
 */
#include "widgets/weather/weather_widget_view_model.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/uuid.h"
#include "core/bounded_fetch.h"
#include "core/main_thread.h"
#include "platform/geocoder/offline_geocoder.h"
#include "playback/play_control.h"
#include "widgets/weather/model/range_gauge.h"
#include "widgets/weather/model/weather_conditions.h"
#include "widgets/weather/model/weather_formats.h"

namespace oblanto {
namespace {

using namespace std::chrono;

QString qs(const std::string& s) { return QString::fromStdString(s); }
// An absent text becomes a null QString, which views see as an empty one.
QString qs(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }

// Runs `job` on the main thread after the caller returns.
void onMainThread(std::function<void()> job) {
  // The application object lives on the main thread, so a call queued to it runs there from the
  // event loop, even when the caller is on that thread already.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The request's URL under the service's base URL, or why there is none.
std::optional<QUrl> serviceUrl(const std::string& host, const std::string& path, const std::string& dataSets,
                               std::string& error) {
  QString text = qs(host).trimmed();
  if (!text.contains(QStringLiteral("://"))) text = QStringLiteral("https://") + text;
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) {
    error = "the weather service host is not a URL";
    return std::nullopt;
  }
  const QString scheme = url.scheme().toLower();
  // The request carries the token in a header, and plain http would send it unencrypted over the
  // network, so http is accepted for loopback hosts alone.
  if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && isLoopbackHost(url.host()))) {
    error = "the weather service host must be an https address (http only on this machine)";
    return std::nullopt;
  }
  // Trailing slashes go so that the join makes no double slash: a base path of "/api/" and a
  // request path of "/v1/x" give "/api/v1/x".
  QString base = url.path();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  url.setPath(base + qs(path));
  // Replaces a query that the host setting may have brought along; the next line drops its
  // fragment in the same way.
  url.setQuery(QStringLiteral("dataSets=") + qs(dataSets));
  url.setFragment(QString());
  // Checked again because the new path can spoil a URL that was valid: with a host present, a path
  // must begin with a slash.
  if (!url.isValid()) {
    error = "the request is not a URL";
    return std::nullopt;
  }
  return url;
}

}  // namespace

WeatherLoadEnvironment WeatherLoadEnvironment::standard() {
  WeatherLoadEnvironment env;
  env.geocoder = &offlineGeocoder();
  env.ownPosition = [] { return HBLocationService::shared().lastLocation(); };
  env.ownLocality = [] { return HBLocationService::shared().getCurrentLocality(); };
  return env;
}

WeatherWidgetViewModel::WeatherWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                               PlayControl& control, QObject* parent)
    : WeatherWidgetViewModel(std::move(content), std::move(ref), control, WeatherLoadEnvironment::standard(), parent) {}

// The settings come first because needsTick() and requestLocation() depend on them. A look that
// needs the tick starts ticking here, before play() is called.
WeatherWidgetViewModel::WeatherWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                               PlayControl& control, WeatherLoadEnvironment environment,
                                               QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent), environment_(std::move(environment)) {
  settings_ = weatherSettings(element().metadata());
  if (settings_.rejectedLanguage)
    LOG_WARNING("Weather: the language \"{}\" is not a language tag; en-US stands in", *settings_.rejectedLanguage);
  // Set before the tick starts, so that the clock texts have a real time at once, also in looks
  // that never tick, and the first tick() compares with a real moment.
  local_ = this->control().timeZone().toLocal(this->control().timers().now());
  if (needsTick()) startTicking();
  requestLocation();
}

// The timer's callback holds a bare `this`, so it must be cancelled before the model goes.
WeatherWidgetViewModel::~WeatherWidgetViewModel() { stopTicking(); }

// Brings the tick back after a stop(). For a model still ticking since its construction it changes
// nothing, as startTicking() returns early.
void WeatherWidgetViewModel::play() {
  ComponentViewModel::play();
  runOnMainSync([this] {
    if (needsTick()) startTicking();
  });
}

// The tick ends right away; `seconds` matters only to the base class.
void WeatherWidgetViewModel::stop(double seconds) {
  ComponentViewModel::stop(seconds);
  runOnMainSync([this] { stopTicking(); });
}

// --- the load ---

void WeatherWidgetViewModel::requestLocation() {
  // The pointer is tested only inside the jobs on the main thread. The worker itself touches no
  // member, just its own copies of the geocoder pointer and the city.
  QPointer<WeatherWidgetViewModel> self(this);
  Geocoder* geocoder = environment_.geocoder;
  const std::string city = settings_.city;
  // An empty place text names no place: the own position stands in.
  if (city.empty() || geocoder == nullptr) {
    // Queued although no lookup is needed, so that placeFound() never runs inside the constructor
    // and its owner can connect to the signals before the state changes.
    onMainThread([self] {
      if (self) self->placeFound(std::nullopt);
    });
    return;
  }
  QThreadPool::globalInstance()->start([self, geocoder, city] {
    // When no place comes back, placeFound() receives nullopt and takes the own position, just as
    // for an empty city.
    std::optional<GeoPlace> place = geocoder->geocode(city);
    onMainThread([self, place = std::move(place)] {
      if (self) self->placeFound(place);
    });
  });
}

// Second step of the load. It settles the coordinates and the name to show, then builds the
// request; each way out before the fetch leaves the model in the error state.
void WeatherWidgetViewModel::placeFound(std::optional<GeoPlace> place) {
  double latitude = 0, longitude = 0;
  std::string placeName;
  if (place) {
    latitude = place->latitude;
    longitude = place->longitude;
    // Without a locality from the geocoder, the name is shown as the settings spell it.
    placeName = place->locality.value_or(settings_.city);
  } else {
    // Either function of the environment may be unset: with no ownPosition there is no place and
    // the load ends, while with no ownLocality just the name stays empty.
    const auto own = environment_.ownPosition ? environment_.ownPosition() : std::nullopt;
    if (!own) {
      setState(WeatherState::error);
      return;
    }
    latitude = own->latitude;
    longitude = own->longitude;
    placeName = environment_.ownLocality ? environment_.ownLocality().value_or("") : "";
  }

  // Read at the time of the load, so a later change of these settings does not reach a model that
  // has already asked.
  const auto host = settings::weatherServiceHost.get();
  const auto token = settings::weatherServiceToken.get();
  if (!host || host->empty()) return failed("no weather service host is set (weatherServiceHost)");
  if (!token || token->empty()) return failed("no weather service token is set (weatherServiceToken)");
  std::string error;
  const auto url = serviceUrl(*host, weatherRequestPath(settings_.language, latitude, longitude),
                              weatherDataSets(settings_.forecast), error);
  if (!url) return failed(error);

  FetchLimits limits;
  limits.timeout = environment_.timeout;
  limits.maxBytes = environment_.maxBytes;
  limits.maxRedirects = 5;
  const FetchHeaders headers{{QByteArrayLiteral("Authorization"), "Bearer " + QByteArray::fromStdString(*token)}};
  QPointer<WeatherWidgetViewModel> self(this);
  // Decodes inside the callback and posts just the outcome, so that the members are changed on the
  // main thread alone. The place name travels along to be published together with its weather.
  boundedFetch(widgetNetworkThread(), *url, headers, limits, [self, placeName](FetchResult result) {
    std::optional<WeatherData> data;
    std::string error;
    if (!result.body) {
      // With a status the reason reads like "HTTP 404"; status 0 means there is none to report,
      // and the fetch's own error text is used.
      error = result.status != 0 ? "HTTP " + std::to_string(result.status) : result.error.toStdString();
    } else {
      LOG_VERBOSE("Weather Data {} bytes", result.body->size());
      WeatherDecoding decoded = decodeWeatherData(result.body->toStdString());
      if (decoded.data) {
        data = std::move(decoded.data);
      } else {
        error = decoded.error;
      }
    }
    onMainThread([self, placeName, data = std::move(data), error]() mutable {
      if (self) self->answered(placeName, std::move(data), error);
    });
  });
}

void WeatherWidgetViewModel::answered(const std::string& placeName, std::optional<WeatherData> data,
                                      const std::string& error) {
  if (!data) return failed(error);
  publish(std::move(*data), placeName);
}

// The weather shown stays as it was: a failure publishes the error state alone.
void WeatherWidgetViewModel::failed(const std::string& reason) {
  LOG_ERROR("Weather error: {}.", reason);
  setState(WeatherState::error);
}

// The order matters. Weather and city are both stored before weatherChanged, which covers both;
// rebuildDays() reads the stored weather; and the state comes last, so that a view reacting to
// "loaded" finds the rows already in place.
void WeatherWidgetViewModel::publish(WeatherData data, std::string city) {
  weatherResult_ = std::move(data);
  weatherCity_ = std::move(city);
  emit weatherChanged();
  rebuildDays();
  setState(WeatherState::loaded);
}

void WeatherWidgetViewModel::setState(WeatherState state) {
  // A state set twice is announced once.
  if (weatherState_ == state) return;
  weatherState_ = state;
  emit weatherStateChanged();
}

// --- formats ---

std::optional<std::string> WeatherWidgetViewModel::getWeatherIcon() const {
  // This check must come before the dereferences below: both the result and its current weather
  // are optional.
  if (!hasCurrentWeather()) return std::nullopt;
  const CurrentWeather& c = *weatherResult_->currentWeather;
  return weatherConditionPicture(c.conditionCode, c.daylight);
}

std::string WeatherWidgetViewModel::getFormattedTemperature(float temperature) const {
  LOG_VERBOSE("{}", temperature);
  return formattedTemperature(temperature, settings_.temp);
}

std::optional<std::string> WeatherWidgetViewModel::getFormattedWindSpeed() const {
  if (!hasCurrentWeather()) return std::nullopt;
  const float speed = weatherResult_->currentWeather->windSpeed;
  LOG_VERBOSE("{}", speed);
  return formattedWindSpeed(speed, settings_.temp);
}

std::optional<std::string> WeatherWidgetViewModel::getConditionDescription() const {
  if (!hasCurrentWeather()) return std::nullopt;
  // The player's own languages, not the component's "language", which names the service's.
  std::vector<std::string> languages;
  // Passed on in the user's order of preference.
  for (const QString& tag : QLocale().uiLanguages()) languages.push_back(tag.toStdString());
  return weatherConditionDescription(weatherResult_->currentWeather->conditionCode, languages);
}

std::optional<std::string> WeatherWidgetViewModel::getFormattedDay(const DayForecast& day) const {
  // The label depends on the present moment as well as on the day, which is why rebuildDays() runs
  // again on a new minute.
  return formattedDay(day, control().timers().now(), control().timeZone(), settings_.language);
}

std::optional<double> WeatherWidgetViewModel::getCurrentTemperature(const DayForecast& day) const {
  if (!weatherResult_) return std::nullopt;
  return currentTemperature(*weatherResult_, day, control().timers().now());
}

QString WeatherWidgetViewModel::forecastName() const { return qs(std::string(rawValue(settings_.forecast))); }

QString WeatherWidgetViewModel::weatherStateName() const {
  switch (weatherState_) {
    case WeatherState::loading: return QStringLiteral("loading");
    case WeatherState::loaded: return QStringLiteral("loaded");
    case WeatherState::error: return QStringLiteral("error");
  }
  // Reached only for a value outside the enum. The switch has no default, so compilers can warn
  // when a new state is not handled.
  return QStringLiteral("loading");
}

QString WeatherWidgetViewModel::weatherCityText() const { return qs(weatherCity_); }

QString WeatherWidgetViewModel::temperatureText() const {
  return hasCurrentWeather() ? qs(getFormattedTemperature(weatherResult_->currentWeather->temperature)) : QString();
}

QString WeatherWidgetViewModel::windSpeedText() const { return qs(getFormattedWindSpeed()); }

QString WeatherWidgetViewModel::humidityTextValue() const {
  return hasCurrentWeather() ? qs(humidityText(weatherResult_->currentWeather->humidity)) : QString();
}

QString WeatherWidgetViewModel::conditionDescription() const { return qs(getConditionDescription()); }

QString WeatherWidgetViewModel::conditionSymbol() const {
  if (!hasCurrentWeather()) return {};
  return qs(getSFSymbolName(weatherResult_->currentWeather->conditionCode));
}

QString WeatherWidgetViewModel::weatherIcon() const { return qs(getWeatherIcon()); }

QString WeatherWidgetViewModel::timeText(const char* pattern) const {
  // Formats the stored local_, not a fresh time, so the texts read after one timeChanged all show
  // the same moment.
  return qs(formattedLocalTime(local_, pattern, QLocale::system().bcp47Name().toStdString()));
}

// Builds the rows anew from the stored weather and replaces days_ only if something visible
// changed. Without a daily forecast the list is empty.
void WeatherWidgetViewModel::rebuildDays() {
  QVariantList rows;
  if (weatherResult_ && weatherResult_->forecastDaily) {
    const auto& list = weatherResult_->forecastDaily->days;
    // One span is taken from the whole list, so the rows share the same outer bounds and their
    // gauges can be compared, while the track bounds are each day's own. The span is read only
    // inside the loop, that is, when there is at least one day.
    const auto span = forecastSpan(list);
    for (const DayForecast& day : list) {
      const auto value = getCurrentTemperature(day);
      rows.append(QVariantMap{{QStringLiteral("id"), qs(makeUuidV4())},
                              {QStringLiteral("label"), qs(getFormattedDay(day))},
                              {QStringLiteral("symbol"), qs(getSFSymbolName(day.conditionCode))},
                              {QStringLiteral("hasValue"), value.has_value()},
                              {QStringLiteral("value"), value.value_or(0.0)},
                              {QStringLiteral("minimunValue"), span->minimum},
                              {QStringLiteral("maximimValue"), span->maximum},
                              {QStringLiteral("minimunTrackValue"), static_cast<double>(day.temperatureMin)},
                              {QStringLiteral("maximimTrackValue"), static_cast<double>(day.temperatureMax)}});
    }
  }
  // Each rebuild gives its rows fresh ids, so a plain comparison would always find a difference.
  // The copies compared here leave the ids out.
  auto withoutIds = [](QVariantList list) {
    for (QVariant& row : list) {
      QVariantMap m = row.toMap();
      m.remove(QStringLiteral("id"));
      row = m;
    }
    return list;
  };
  // Keeps the old rows with their old ids, so views are not made to rebuild their items each
  // minute for equal content.
  if (withoutIds(rows) == withoutIds(days_)) return;
  days_ = std::move(rows);
  emit daysChanged();
}

// --- the tick ---

bool WeatherWidgetViewModel::needsTick() const {
  // Daily rows have labels and values that depend on the time. For the current weather the tick
  // serves styles 2 to 5; with style 1 or 6 it never starts.
  if (settings_.forecast == ForecastType::forecastDaily) return true;
  return settings_.forecast == ForecastType::currentWeather && settings_.style >= 2 && settings_.style <= 5;
}

void WeatherWidgetViewModel::startTicking() {
  // A set tick_ means a timer is pending; a second tick() would start a second chain of timers
  // beside it.
  if (tick_) return;
  tick();
}

void WeatherWidgetViewModel::stopTicking() {
  if (tick_) control().timers().cancel(*tick_);
  tick_.reset();
}

// Takes over the present time, announces what changed and sets a timer for the next second. Each
// call starts one timer, whose callback calls tick() again.
void WeatherWidgetViewModel::tick() {
  const TimePoint now = control().timers().now();
  const LocalDateTime local = control().timeZone().toLocal(now);
  // The hour and day count too: a jump of exactly one hour, as at a clock change, leaves the
  // minute as it was.
  const bool newMinute = local.minute != local_.minute || local.hour != local_.hour || local.day != local_.day;
  const bool changed = local.second != local_.second || newMinute || local.month != local_.month;
  // Stored before the signal, because the text getters read local_ when views respond to it.
  local_ = local;
  if (changed) emit timeChanged();
  if (newMinute) rebuildDays();
  // Aims at the next full second plus 5 ms, measured afresh each time so that delays do not add
  // up. At 12:00:07.300 the wait is 700 + 5 ms, and the tick comes at 12:00:08.005; exactly on a
  // second it is 1005 ms. The extra 5 ms keep a slightly early timer from seeing the old second
  // again.
  const TimePoint due = floor<seconds>(now) + seconds(1);
  tick_ = control().timers().start(ceil<milliseconds>(due - now) + milliseconds(5), [this] {
    // This timer has fired, so its id must not be cancelled later; tick() stores the id of the
    // next one.
    tick_.reset();
    tick();
  });
}

}  // namespace oblanto
