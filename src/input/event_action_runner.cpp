/*
 * Carries out the actions tied to an input or playback event. handleActions() goes through them in
 * order, and handle() picks the method for each. Parameters are checked right away and a bad one
 * throws, while the effect itself waits for the action's delay. Effects on components wait on the
 * play control's timers and hold the control weakly, as it may be gone by then; network and serial
 * work goes to io_ together with its delay. No delayed job holds the runner itself.
 */
#include "input/event_action_runner.h"

#include <QPointer>
#include <QUrl>

#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/number_text.h"
#include "base/settings/settings.h"
#include "input/event_action_io.h"
#include "input/model/event_action_dispatch.h"
#include "input/model/event_handling_error.h"
#include "input/model/request_url.h"
#include "input/model/rs232_params.h"
#include "input/serial_port_catalog.h"
#include "playback/main_play_control.h"
#include "playback/play_control.h"
#include "playback/playback_component.h"
#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

using K = EventHandlingError::Kind;

// The reference points into the action, so callers copy the id before they hand it to a timer. The
// throw comes before any timer starts, so an action without a target has no effect at all.
const std::string& targetIdOf(const EventAction& action) {
  if (!action.target.id) throw EventHandlingError(K::noTargetId, action);
  return *action.target.id;
}

// A whole number text with sign, fraction and exponent; anything else, or no finite value, is 0.
double durationOf(const std::map<std::string, std::string>& params) {
  const auto it = params.find("duration");
  if (it == params.end()) return 0;
  const std::optional<double> value = parseFloat64(it->second);
  return value && std::isfinite(*value) ? *value : 0;
}

// Plays the element with the id, else the component; false when neither is found or the element
// would not start.
bool playTarget(PlayControl& control, const std::string& id, bool manual) {
  // An element wins over a component with the same id. Only the element learns whether the play
  // was manual.
  if (const PlayNode* element = control.findGroup(id)) return control.play(element, PlaylistLevel::slide, manual);
  if (PlaybackComponent* component = control.findComponentModel(id)) {
    component->play();
    return true;
  }
  return false;
}

}  // namespace

std::chrono::milliseconds delayOf(const EventAction& action) {
  // Seconds to milliseconds: 1.5 gives 1500. A negative, infinite or NaN delay gives 0, so the
  // action runs at once, while two years are cut to 31536000000 ms.
  const double ms = action.delay * 1000.0;
  if (!std::isfinite(ms) || ms <= 0) return std::chrono::milliseconds(0);
  // Longer than a year is as good as never, and keeps the count in range.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, 365.0 * 24 * 3600 * 1000)));
}

EventActionRunner::EventActionRunner(EventActionIo& io, const SerialPortCatalog& ports) : io_(io), ports_(ports) {}

void EventActionRunner::handleActions(const EventListenerItem& item, PlayControl& control) {
  const EventListener::EventType event = item.listener.event;
  for (const EventAction& action : item.actions) {
    try {
      handle(action, event, control);
    } catch (const EventHandlingError& error) {
      // Caught inside the loop, so one bad action does not keep those after it from running.
      LOG_ERROR("Error trying to handle event action: {}", error.text());
    }
  }
  // Every other event starts the touch timeout, even when the item has no actions or they failed,
  // and without waiting for their delays.
  if (event == EventListener::EventType::start || event == EventListener::EventType::stop) return;
  control.startTouchTimeoutTimer();
}

void EventActionRunner::handle(const EventAction& action, EventListener::EventType event, PlayControl& control) {
  const auto handler = handlerOf(action);
  // An action that no handler matches is skipped without a log line.
  if (!handler) return;
  using H = EventActionHandler;
  switch (*handler) {
    case H::sendTCP: return handleSendTCPMethodType(action);
    case H::sendUDP: return handleSendUDPMethodType(action);
    case H::sendRS232: return handleSendRS232MethodType(action);
    case H::startScene: return handleStartSceneMethodType(action);
    case H::deviceAction: return handleDeviceActionMethodType(action);
    case H::button: return handleButtonMethodType(action, control);
    case H::play: return handlePlayMethodType(action, event, control);
    case H::show: return handleShowMethodType(action, control);
    case H::hide: return handleHideMethodType(action, control);
    case H::request: return handleRequestMethodType(action, control);
    case H::pause: return handlePauseMethodType(action, control);
    case H::resume: return handleResumeMethodType(action, control);
  }
}

void EventActionRunner::handleButtonMethodType(const EventAction& action, PlayControl& control) {
  // Only the main play control takes button states; on any other control the action does nothing.
  if (dynamic_cast<MainPlayControl*>(&control) == nullptr) return;
  nlohmann::json values = nlohmann::json::object();
  // All parameters go into one object and so into a single setState() call. They are captured by
  // value, as they stood at the event.
  for (const auto& [name, value] : paramsDictionary(action.method.params)) values[name] = value;
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [weak, values] {
    if (weak) weak->setState(values);
  });
}

void EventActionRunner::handlePlayMethodType(const EventAction& action, EventListener::EventType event,
                                             PlayControl& control) {
  LOG_INFO("got play event action");
  const std::string id = targetIdOf(action);
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [weak, id, event] {
    if (!weak) {
      LOG_ERROR("error trying to play component with id: {}", id);
      return;
    }
    PlayControl& c = *weak;
    // Start and stop events come from playback itself; whatever else leads here counts as manual
    // and is given the trigger TOUCH below.
    const bool manual = event != EventListener::EventType::start && event != EventListener::EventType::stop;
    c.current().setTrigger(event == EventListener::EventType::start  ? TRIGGER::STARTEVENT
                           : event == EventListener::EventType::stop ? TRIGGER::STOPEVENT
                                                                     : TRIGGER::TOUCH);
    // Noted before playTarget(), which may change the shown slide. It enters the manual history
    // only when the play was manual and succeeded, so a failed play leaves no entry.
    const SlideViewModel* shown = c.current().observableMainSlide().model();
    const PlayNode* previous = shown != nullptr ? shown->slide() : nullptr;
    if (!playTarget(c, id, manual)) {
      LOG_ERROR("error trying to play component with id: {}", id);
      return;
    }
    if (manual) c.addToManualPlayHistory(previous);
  });
}

void EventActionRunner::handleShowMethodType(const EventAction& action, PlayControl& control) {
  LOG_INFO("got show event action");
  const std::string id = targetIdOf(action);
  const auto params = paramsDictionary(action.method.params);
  const auto flag = params.find("replaceUrlWithCode");
  // Only the exact text "true" switches this on; "True" or "1" leave it off.
  const bool replace = flag != params.end() && flag->second == "true";
  std::optional<std::string> code;
  // Read at the event and not after the delay, so a scan made in between does not change what is
  // shown. A value that is not a string counts as no scan.
  if (auto it = control.mustacheData().find("lastScan"); it != control.mustacheData().end() && it->is_string())
    code = it->get<std::string>();
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [webPageCode = webPageCode_, weak, id, code, replace] {
    if (!weak) {
      LOG_ERROR("error trying to play component with id: {}", id);
      return;
    }
    if (code && webPageCode) {
      // Given to the component before it is played below, so the code is there when it starts. An
      // id that names only an element skips this step and is still played.
      if (PlaybackComponent* component = weak->findComponentModel(id)) webPageCode(*component, *code, replace);
    }
    // Never manual, even when a touch led here, and unlike the play action it adds nothing to the
    // manual history.
    if (!playTarget(*weak, id, false)) LOG_ERROR("error trying to play component with id: {}", id);
  });
}

void EventActionRunner::handleHideMethodType(const EventAction& action, PlayControl& control) {
  const std::string id = targetIdOf(action);
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [weak, id] {
    // Looks for components only, so the id of an element ends in the error below.
    PlaybackComponent* component = weak ? weak->findComponentModel(id) : nullptr;
    if (component == nullptr) {
      LOG_ERROR("error trying to stop component with id: {}", id);
      return;
    }
    component->stop();
    LOG_VERBOSE("stopped component with id: {}", id);
  });
}

namespace {

// Shared by the resume action and the timed end of a pause. The component is looked up only now,
// since it may have gone or been replaced during the delay.
void resumeJob(const QPointer<PlayControl>& weak, const std::string& id) {
  PlaybackComponent* component = weak ? weak->findComponentModel(id) : nullptr;
  if (component == nullptr) {
    LOG_ERROR("error trying to resume component with id: {}", id);
    return;
  }
  component->resume();
}

}  // namespace

void EventActionRunner::handlePauseMethodType(const EventAction& action, PlayControl& control) {
  const std::string id = targetIdOf(action);
  const double duration = durationOf(paramsDictionary(action.method.params));
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [weak, id, duration] {
    PlaybackComponent* component = weak ? weak->findComponentModel(id) : nullptr;
    if (component == nullptr) {
      LOG_ERROR("error trying to pause component with id: {}", id);
      return;
    }
    component->pause(true);
    // No duration, or one that does not parse, leaves the component paused until something else
    // resumes it. A negative one gets past this check and becomes a delay of 0, so the component
    // resumes almost at once.
    if (duration == 0) return;
    // Serves only to pass the duration through delayOf() with its limits. The time counts from the
    // pause: a delay of 2 and a duration of 5 pause after 2 s and resume 7 s after the event.
    EventAction later;
    later.delay = duration;
    weak->timers().start(delayOf(later), [weak, id] { resumeJob(weak, id); });
  });
}

void EventActionRunner::handleResumeMethodType(const EventAction& action, PlayControl& control) {
  const std::string id = targetIdOf(action);
  QPointer<PlayControl> weak(&control);
  control.timers().start(delayOf(action), [weak, id] { resumeJob(weak, id); });
}

void EventActionRunner::handleRequestMethodType(const EventAction& action, PlayControl& control) {
  LOG_INFO("got request event action");
  const auto& params = action.method.params;
  if (!params || !params->param || params->param->empty()) throw EventHandlingError(K::noRequestUrl, action);
  // The URL is the value of the first parameter, whatever its name; further ones are ignored.
  std::string text = params->param->front().value;
  if (text == "HomeKitView") return;
  // Normalized before the placeholders are filled, so the filled-in values do not go through this
  // step. They are taken at the event, not after the delay.
  normalizeRequestURL(text);
  text = fillRequestURL(text, control.mustacheData());
  const QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
  // The parser is tolerant, so the host is checked as well: a text such as "foo/bar" parses as a
  // relative URL but names no server.
  if (!url.isValid() || url.host().isEmpty()) throw EventHandlingError(K::invalidRequestUrl, text);
  io_.request(url, delayOf(action));
}

void EventActionRunner::handleSendTCPMethodType(const EventAction& action) {
  LOG_INFO("got send tcp event action");
  // The delay runs in io_ and not on the control's timers, so the send still happens when the
  // control is gone by then.
  io_.sendTCP(readNetworkSend(action), delayOf(action));
}

void EventActionRunner::handleSendUDPMethodType(const EventAction& action) {
  LOG_INFO("got send udp event action");
  io_.sendUDP(readNetworkSend(action), delayOf(action));
}

void EventActionRunner::handleSendRS232MethodType(const EventAction& action) {
  LOG_INFO("got send rs232 event action");
  const auto& params = action.method.params;
  if (!params || !params->param || params->param->empty()) throw EventHandlingError(K::missingParams, action);
  const RS232Params read = readRS232Params(*params->param);
  // Logged before the data is checked, so the notes also appear for an action that is then
  // refused.
  for (const std::string& line : read.infoLines) LOG_INFO("{}", line);
  if (read.dataText.empty()) throw EventHandlingError(K::missingParams, action);
  ActionBytes bytes = dataFromString(read.dataText);
  // Only a port of the catalogue is ever opened: a path naming anything else picks none.
  std::optional<std::string> port;
  if (!read.portPath.empty()) {
    if (auto entry = ports_.find(read.portPath)) port = entry->path;
  }
  // A path that is empty or not in the catalogue does not fail yet. The fallback chooses with the
  // catalogue's paths and the two port settings at hand, and only when it finds none either is the
  // error thrown, with the path first asked for.
  if (!port) {
    std::vector<std::string> listed;
    for (const SerialPortEntry& entry : ports_.ports()) listed.push_back(entry.path);
    port = fallbackRS232Port(listed, settings::RFIDReaderPort.get(), settings::serialInputPort.get());
  }
  if (!port) throw EventHandlingError(K::serialPortError, read.portPath);
  // The rate is not checked against the supported speeds here; the worker does that after the
  // delay and logs an unsupported one without writing.
  io_.writeRS232(*port, rs232Rate(read.rateText), std::move(bytes), delayOf(action));
}

namespace {

// Starts no scene and controls no device: it cloud-logs the first notice that applies, be it the
// disabled setting, the missing name or, with both in order, that HomeKit is not available.
void reportHomeKit(const EventAction& action) {
  if (!settings::homeKitEnabled.get()) {
    DDLogCloud("HomeKit is disabled", LogLevel::notice);
    return;
  }
  const auto params = paramsDictionary(action.method.params);
  const auto name = params.find("name");
  if (name == params.end() || name->second.empty()) {
    DDLogCloud("HomeKit: No scene specified in call", LogLevel::notice);
    return;
  }
  DDLogCloud("HomeKit: Not available on MacOS or AppStore", LogLevel::notice);
}

}  // namespace

void EventActionRunner::handleStartSceneMethodType(const EventAction& action) { reportHomeKit(action); }

void EventActionRunner::handleDeviceActionMethodType(const EventAction& action) { reportHomeKit(action); }

}  // namespace oblanto
