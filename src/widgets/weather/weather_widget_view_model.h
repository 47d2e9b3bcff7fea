#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/model/time_zone.h"
#include "components/component_view_model.h"
#include "platform/geocoder/geocoder.h"
#include "platform/location/hb_location_service.h"
#include "widgets/weather/model/weather_data.h"
#include "widgets/weather/model/weather_settings.h"

namespace oblanto {

enum class WeatherState { loading, loaded, error };

// What the weather load uses of the machine; the standard one is the player's.
struct WeatherLoadEnvironment {
  Geocoder* geocoder = nullptr;                             // any thread
  std::function<std::optional<LocationFix>()> ownPosition;  // main thread
  std::function<std::optional<std::string>()> ownLocality;  // main thread
  std::chrono::milliseconds timeout{60000};
  qint64 maxBytes = 1024 * 1024;

  // The offline city database and the player's location service.
  static WeatherLoadEnvironment standard();
};

// The weather component: the weather of the content's "city", or of the player's own position,
// fetched once when the model is made from the weather service that the settings
// "weatherServiceHost" and "weatherServiceToken" name, and the texts its looks show. The place is
// found off the main thread, the answer fetched on the widgets' network thread (60 s, one try,
// at most 1 MiB, a status outside 2xx a failure) and everything published on the main thread.
// A failed load ends in the error state and publishes no weather. The condition texts are in the
// player's own language (the system's). Looks with a clock or today's name follow a one-second
// tick while the component plays.
class WeatherWidgetViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  // The look of the current weather: the style number 1 ... 6, else 0 (no look).
  Q_PROPERTY(int look READ look CONSTANT)
  // "forecastHourly", "forecastDaily" or "currentWeather".
  Q_PROPERTY(QString forecast READ forecastName CONSTANT)
  // "loading", "loaded" or "error".
  Q_PROPERTY(QString weatherState READ weatherStateName NOTIFY weatherStateChanged)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY weatherChanged)
  Q_PROPERTY(bool hasCurrentWeather READ hasCurrentWeather NOTIFY weatherChanged)
  // The place name; empty while there is none.
  Q_PROPERTY(QString weatherCity READ weatherCityText NOTIFY weatherChanged)
  Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY weatherChanged)
  Q_PROPERTY(QString windSpeedText READ windSpeedText NOTIFY weatherChanged)
  Q_PROPERTY(QString humidityText READ humidityTextValue NOTIFY weatherChanged)
  Q_PROPERTY(QString conditionDescription READ conditionDescription NOTIFY weatherChanged)
  // The symbol of the current condition and the picture behind it; empty for none.
  Q_PROPERTY(QString conditionSymbol READ conditionSymbol NOTIFY weatherChanged)
  Q_PROPERTY(QString weatherIcon READ weatherIcon NOTIFY weatherChanged)
  // One entry per forecast day: label, symbol, hasValue, value and the gauge's four bounds
  // (minimunValue, maximimValue, minimunTrackValue, maximimTrackValue).
  Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)
  // The present moment in the player's time zone and the system locale, for the looks' clocks.
  Q_PROPERTY(QString weekdayText READ weekdayText NOTIFY timeChanged)            // "EEEE"
  Q_PROPERTY(QString dateText READ dateText NOTIFY timeChanged)                  // "MMM d, yyyy"
  Q_PROPERTY(QString shortDateText READ shortDateText NOTIFY timeChanged)        // "EE, MMM d, yyyy"
  Q_PROPERTY(QString hoursMinutesText READ hoursMinutesText NOTIFY timeChanged)  // "HH:mm"
  Q_PROPERTY(QString clockText READ clockText NOTIFY timeChanged)                // "HH:mm:ss"

 public:
  WeatherWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                         QObject* parent = nullptr);
  WeatherWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                         WeatherLoadEnvironment environment, QObject* parent = nullptr);
  ~WeatherWidgetViewModel() override;

  using ComponentViewModel::stop;
  void play() override;
  void stop(double seconds) override;

  const WeatherSettings& settings() const { return settings_; }
  std::int64_t style() const { return settings_.style; }
  int look() const { return settings_.style >= 1 && settings_.style <= 6 ? static_cast<int>(settings_.style) : 0; }
  ForecastType forecast() const { return settings_.forecast; }
  TempsType temp() const { return settings_.temp; }
  const std::string& language() const { return settings_.language; }
  const std::optional<WeatherData>& weatherResult() const { return weatherResult_; }
  WeatherState weatherState() const { return weatherState_; }
  const std::optional<std::string>& weatherCity() const { return weatherCity_; }

  // The picture of the current condition (a day or night picture name); none without one.
  std::optional<std::string> getWeatherIcon() const;
  std::string getFormattedTemperature(float temperature) const;
  std::optional<std::string> getFormattedWindSpeed() const;
  std::optional<std::string> getConditionDescription() const;
  std::optional<std::string> getFormattedDay(const DayForecast& day) const;
  std::optional<double> getCurrentTemperature(const DayForecast& day) const;

  QString forecastName() const;
  QString weatherStateName() const;
  bool hasResult() const { return weatherResult_.has_value(); }
  bool hasCurrentWeather() const { return weatherResult_ && weatherResult_->currentWeather; }
  QString weatherCityText() const;
  QString temperatureText() const;
  QString windSpeedText() const;
  QString humidityTextValue() const;
  QString conditionDescription() const;
  QString conditionSymbol() const;
  QString weatherIcon() const;
  QVariantList days() const { return days_; }
  QString weekdayText() const { return timeText("EEEE"); }
  QString dateText() const { return timeText("MMM d, yyyy"); }
  QString shortDateText() const { return timeText("EE, MMM d, yyyy"); }
  QString hoursMinutesText() const { return timeText("HH:mm"); }
  QString clockText() const { return timeText("HH:mm:ss"); }

  bool ticking() const { return tick_.has_value(); }

 signals:
  void weatherStateChanged();
  void weatherChanged();
  void daysChanged();
  void timeChanged();

 private:
  // The load, in order: the place, the request, the answer.
  void requestLocation();
  void placeFound(std::optional<GeoPlace> place);
  void answered(const std::string& placeName, std::optional<WeatherData> data, const std::string& error);
  void failed(const std::string& reason);
  void publish(WeatherData data, std::string city);
  void setState(WeatherState state);

  QString timeText(const char* pattern) const;
  void rebuildDays();
  void startTicking();
  void stopTicking();
  void tick();
  bool needsTick() const;

  WeatherLoadEnvironment environment_;
  WeatherSettings settings_;
  std::optional<WeatherData> weatherResult_;
  WeatherState weatherState_ = WeatherState::loading;
  std::optional<std::string> weatherCity_;
  QVariantList days_;
  LocalDateTime local_;
  std::optional<PlaybackTimers::Id> tick_;
};

}  // namespace oblanto
