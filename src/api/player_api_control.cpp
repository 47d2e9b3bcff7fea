/*
 * Carries out the API routes' requests on the playback controller. onMain blocks the calling
 * thread until its body has run on the main thread, or throws; bodies hand results back through
 * captured locals. later queues work that the answer does not wait for. select turns a selector
 * into component models, and its absent result sends a request to the whole player. The hub,
 * receiver, saver, sleeper and plan are optional, so each is tested before use, and a request
 * without its part gives an empty, false or explanatory answer.
 */
#include "api/player_api_control.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "api/model/request_dispatch.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "components/component_view_model.h"
#include "components/media_probe.h"
#include "components/model/component_command.h"
#include "components/volume_view_model.h"
#include "content/model/media_type.h"
#include "core/image/jpeg_encoding.h"
#include "core/image/video_frame.h"
#include "core/volume/volume_state.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_receiver.h"
#include "input/hid_backend.h"
#include "input/hid_device.h"
#include "menu/model/menu_settings.h"
#include "playback/main_play_control.h"
#include "playlist/model/content/component_type.h"

namespace oblanto {
namespace {

// home leaves the switch by break, so the return after it also covers a value outside the
// enumerators.
PlayType playTypeOf(PlayRequest::By by) {
  switch (by) {
    case PlayRequest::By::id: return PlayType::id;
    case PlayRequest::By::rfid: return PlayType::rfid;
    case PlayRequest::By::name: return PlayType::name;
    case PlayRequest::By::home: break;
  }
  return PlayType::home;
}

// A component's level moved to `level`, at once or over `fade` seconds from where its output is.
void applyComponentLevel(VolumeViewModel& model, float level, double fade) {
  // A level of 1.3 becomes 1.0, and a fade of -2 is taken as 2 seconds.
  model.setVolume(std::clamp(level, 0.0f, 1.0f), std::abs(fade));
}

// Two things count as set: the mark that setOpacity leaves on the model, and an "alphablending"
// effect with a value on the element. Without either, opacity reports none, not the model's
// default.
bool opacityWasSet(const ComponentViewModel& model) {
  if (model.property("oblantoApiOpacity").toBool()) return true;
  for (const auto& effect : model.element().effects())
    if (effect.type() == "alphablending" && effect.value) return true;
  return false;
}

}  // namespace

// volumeState_ is a plain reference with no null check before its use, so the controller's volume
// state has to outlive this object. control_ is tested before each use instead.
PlayerApiControl::PlayerApiControl(MainPlayControl& control, std::unique_ptr<HidBackend> hid)
    : control_(&control), volumeState_(control.volumeState()), hid_(hid ? std::move(hid) : makeHidapiBackend()) {}

// Runs wholly on the caller's thread; the playback controller is not involved. The device object
// lives for this one report.
UsbReportOutcome PlayerApiControl::writeUsbReport(std::int64_t vendor, std::int64_t product, const std::string& hex) {
  HIDDevice device(vendor, product, *hid_);
  switch (device.sendHex(hex)) {
    case HIDDevice::Outcome::sent: return UsbReportOutcome::sent;
    case HIDDevice::Outcome::invalidHex: return UsbReportOutcome::invalidHex;
    case HIDDevice::Outcome::noDevice: return UsbReportOutcome::noDevice;
    case HIDDevice::Outcome::writeFailed: return UsbReportOutcome::writeFailed;
  }
  // Reached only with a value outside the enumerators; it counts as a failed write.
  return UsbReportOutcome::writeFailed;
}

PlayerApiControl::~PlayerApiControl() = default;

// Works in two steps: the main thread copies what the answer needs out of the nodes, then the
// caller's thread opens the picture files, so slow file access does not hold up playback. None
// means that no group has the target as id or name.
std::optional<MenuInformation> PlayerApiControl::menuInformation(const std::string& target, PlaylistLevel level) {
  std::optional<MenuInformation> information;
  // Runs parallel to information->items: both get one entry per element, so index i names the same
  // element in the second step.
  std::vector<std::optional<std::filesystem::path>> previews;
  onMain([&](MainPlayControl& control) {
    const PlayNode* node = control.findGroup(target);
    // The id is tried first, so a target that is one group's id and another's name means the
    // former.
    if (node == nullptr) node = control.findGroupByName(target);
    if (node == nullptr) return;
    information.emplace();
    information->headline = node->name();
    for (const PlayNode* element : MenuSettings::visibleElements(*node, level, control.playlists())) {
      RemoteMenuItem item;
      item.comment = element->comment();
      item.duration = element->calculated();
      item.name = element->name();
      item.id = element->id();
      information->items.push_back(std::move(item));
      previews.push_back(element->previewPicture());
    }
  });
  if (!information) return information;
  for (std::size_t i = 0; i < previews.size(); ++i) {
    const auto ratio =
        previews[i] ? pictureFileAspectRatio(QString::fromStdString(previews[i]->string())) : std::nullopt;
    // As this player's own menus draw it: 16/9 without a usable picture.
    information->items[i].aspectRatio = ratio && std::isfinite(*ratio) && *ratio > 0 ? *ratio : kDefaultMenuAspectRatio;
  }
  return information;
}

// Takes ids only, not names as menuInformation does. None stands both for an unknown id and for a
// node without a preview picture.
std::optional<std::filesystem::path> PlayerApiControl::previewFile(const std::string& id) {
  std::optional<std::filesystem::path> file;
  onMain([&](MainPlayControl& control) {
    if (const PlayNode* node = control.findGroup(id)) file = node->previewPicture();
  });
  return file;
}

// The caller can tell two misses apart: libraryLoaded stays false when there is no library yet,
// and is true with an empty record when the library does not have the file.
MediaLookup PlayerApiControl::mediaFile(const std::string& content, const std::string& media) {
  std::shared_ptr<const MediaType> library;
  // The shared pointer keeps this library alive for the lookup on the caller's thread, even if the
  // player changes to another meanwhile.
  onMain([&](MainPlayControl& control) { library = control.current().mediaLibrary; });
  MediaLookup lookup;
  if (!library) return lookup;
  lookup.libraryLoaded = true;
  // getMediaFile takes the media first, the reverse of this method's order. Both are strings, so a
  // swap would still compile.
  if (const auto record = library->getMediaFile(media, content))
    lookup.record = MediaFileRecord{record->path, record->filename, record->mediatype == MediaTypeEnum::IMAGE};
  return lookup;
}

// None if there is no GUI application, no frame could be read or the encoding failed; the caller
// cannot tell which.
std::optional<std::string> PlayerApiControl::videoStill(const std::filesystem::path& file, double seconds) {
  // A frame becomes a picture only with a GUI application object.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  const auto image = imageFromVideo(QUrl::fromLocalFile(QString::fromStdString(file.string())), seconds);
  if (!image) return std::nullopt;
  const auto jpeg = jpegData(*image, 1.0);
  if (!jpeg) return std::nullopt;
  // The string is a container for the binary JPEG data, not text.
  return jpeg->toStdString();
}

// A screen gives one entry, or two when its endpoint has another address than its ip. Entries
// shared by several screens are not merged.
std::vector<std::string> PlayerApiControl::flingoScreenAddresses() {
  std::vector<std::string> addresses;
  if (!flingoHub_) return addresses;
  onMain([&](MainPlayControl&) {
    for (const ScreenModel& screen : flingoHub_->flingoScreens()) {
      addresses.push_back(screen.ip);
      if (screen.endpoint && screen.endpoint->address != screen.ip) addresses.push_back(screen.endpoint->address);
    }
  });
  return addresses;
}

// False means that nothing was selected and the earlier selection stands: there is no hub, or the
// address is not listed and the caller did not allow unlisted ones.
bool PlayerApiControl::selectFlingoScreen(const std::string& ip, bool unlisted) {
  if (!flingoHub_) return false;
  bool selected = false;
  onMain([&](MainPlayControl&) {
    // A reference into the hub's own list, used only within this body on the main thread.
    const auto& screens = flingoHub_->flingoScreens();
    const auto found = std::find_if(screens.begin(), screens.end(), [&](const ScreenModel& s) { return s.ip == ip; });
    if (found != screens.end()) {
      flingoHub_->setSelectedFlingoScreen(*found);
      selected = true;
    } else if (unlisted) {
      // Only the address: no endpoint, so the screen is called over HTTP alone.
      ScreenModel screen;
      screen.ip = ip;
      flingoHub_->setSelectedFlingoScreen(std::move(screen));
      selected = true;
    }
  });
  return selected;
}

void PlayerApiControl::selectFlingoContainer(const std::string& name) {
  if (!flingoHub_) return;
  onMain([&](MainPlayControl&) { flingoHub_->setSelectedFlingoContainer(name); });
}

void PlayerApiControl::openFlingoTargets() {
  if (!flingoHub_) return;
  onMain([&](MainPlayControl&) { flingoHub_->setFlingoSettingsEnabled(true); });
}

// Bodies write into the locals of the waiting method by reference, so main_.call must not run one
// after it has returned false.
void PlayerApiControl::onMain(const std::function<void(MainPlayControl&)>& body) {
  bool gone = false;
  const bool ran = main_.call(
      [&] {
        // The controller may have been destroyed since this object was made; the QPointer is null
        // then.
        if (control_) {
          body(*control_);
        } else {
          gone = true;
        }
      },
      kMainThreadWait);
  // Both failures are thrown here, on the calling thread: the body did not run in time, or it ran
  // into a missing controller. Results in the caller's locals are therefore used only after a
  // complete run.
  if (!ran || gone) throw MainThreadUnavailable();
}

// The body runs after the request may have ended, so it must capture by value. A failure in it
// cannot reach the answer.
void PlayerApiControl::later(std::function<void(MainPlayControl&)> body) {
  // Captures a copy of the QPointer, not this, so the task does not depend on this object and does
  // nothing once the controller is gone.
  main_.post([control = control_, body = std::move(body)] {
    if (control) body(*control);
  });
}

// None means the whole player, while an empty list means that nothing matched. Callers must keep
// the two apart: if an unknown id gave none, a stop meant for one component would stop everything.
// The pointers are for use within the same main-thread body.
std::optional<std::vector<PlaybackComponent*>> PlayerApiControl::select(MainPlayControl& control,
                                                                        const ComponentSelector& selector) {
  switch (selector.by) {
    case ComponentSelector::By::wholePlayer: return std::nullopt;
    case ComponentSelector::By::id: {
      std::vector<PlaybackComponent*> models;
      if (PlaybackComponent* model = control.findComponentModel(selector.text)) models.push_back(model);
      return models;
    }
    case ComponentSelector::By::type: {
      std::vector<PlaybackComponent*> models;
      // A word that is no component type matches nothing, without a look at the models.
      if (!keywordCase<ComponentType>(selector.text)) return models;
      for (PlaybackComponent* model : control.currentComponentModels())
        if (model->kind() == selector.text) models.push_back(model);
      return models;
    }
  }
  return std::nullopt;
}

// Returns whether something was started. A group is looked for first, and a component only if no
// group has the key.
bool PlayerApiControl::play(const PlayRequest& request) {
  bool played = false;
  onMain([&](MainPlayControl& control) {
    // Set before the start, so that the trigger is already in place while play runs.
    control.current().setTrigger(Trigger::webservicePlay(playTypeOf(request.by), request.host));
    switch (request.by) {
      case PlayRequest::By::home:
        control.play();
        played = true;
        return;
      case PlayRequest::By::rfid: played = control.play(request.key, PlaylistLevel::slide, true); break;
      case PlayRequest::By::id:
      case PlayRequest::By::name: {
        const PlayNode* group =
            request.by == PlayRequest::By::id ? control.findGroup(request.key) : control.findGroupByName(request.key);
        if (group) {
          played = control.play(group, PlaylistLevel::slide, true);
        } else if (PlaybackComponent* model = control.findComponentModel(request.key)) {
          // Reached by id and by name requests alike. A group that was found but did not play does
          // not lead here.
          model->play();
          played = true;
        }
        break;
      }
    }
    // Nothing started, so the trigger set above must not stay behind as the cause of a start that
    // never happened.
    if (!played) control.current().setTrigger(Trigger(TriggerKind::NONE));
  });
  return played;
}

// Named components stop before the answer, whereas the stop of the whole player is queued and the
// answer does not wait for it. An empty list still counts as named components and stops nothing.
void PlayerApiControl::stop(const ComponentSelector& selector, const std::string& host) {
  onMain([&](MainPlayControl& control) {
    if (auto models = select(control, selector)) {
      for (PlaybackComponent* model : *models) model->stop();
      return;
    }
    const Trigger trigger = Trigger::webserviceStop(host);
    // The trigger is recorded at once, and the same one goes to the queued stop.
    control.current().setTrigger(trigger);
    later([trigger](MainPlayControl& c) { c.stop(trigger); });
  });
}

void PlayerApiControl::pause(const ComponentSelector& selector) {
  onMain([&](MainPlayControl& control) {
    // An unknown id gives an empty list and so pauses nothing; only an absent list reaches the
    // player itself.
    if (auto models = select(control, selector)) {
      for (PlaybackComponent* model : *models) model->pause(true);
    } else {
      control.pause();
    }
  });
}

void PlayerApiControl::resume(const ComponentSelector& selector) {
  onMain([&](MainPlayControl& control) {
    if (auto models = select(control, selector)) {
      for (PlaybackComponent* model : *models) model->resume();
    } else {
      control.resume();
    }
  });
}

// The slide is noted now and the step is queued. If two calls both note slide A and the first has
// moved on to B before the second runs, the second finds B and does nothing, so one slide is not
// skipped by accident.
void PlayerApiControl::skip(const std::string& host) {
  onMain([&](MainPlayControl& control) {
    control.current().setTrigger(Trigger::webservicePlay(PlayType::next, host));
    const SlideViewModel* shown = control.current().observableMainSlide().model();
    // Without a shown slide there is nothing to step from, and nothing is queued.
    if (!shown || !shown->slide()) return;
    later([slide = shown->slide()](MainPlayControl& c) {
      // The slide may have gone meanwhile: step only from the one still shown.
      const SlideViewModel* now = c.current().observableMainSlide().model();
      if (now && now->slide() == slide) c.playNextSlide(slide, PlaylistLevel::slide, false, true);
    });
  });
}

void PlayerApiControl::previous(const std::string& host) {
  onMain([&](MainPlayControl& control) {
    control.current().setTrigger(Trigger::webservicePlay(PlayType::prev, host));
    // Unlike skip, this notes no slide: every queued call steps back from whatever is current when
    // it runs.
    later([](MainPlayControl& c) { c.playPreviousSlide(PlaylistLevel::slide, false, true); });
  });
}

void PlayerApiControl::skipTo(const ComponentSelector& selector, double seconds) {
  onMain([&](MainPlayControl& control) {
    // For the whole player value_or gives an empty list, so nothing is moved. It returns a vector
    // of its own; looping over *select(...) could refer into an optional already destroyed.
    for (PlaybackComponent* model : select(control, selector).value_or(std::vector<PlaybackComponent*>{}))
      if (auto* component = dynamic_cast<ComponentViewModel*>(model)) component->skip(seconds);
  });
}

// Takes no selector: the step goes to each current component of kind "video" that is a
// ComponentViewModel.
void PlayerApiControl::videoSkip(double step) {
  onMain([&](MainPlayControl& control) {
    for (PlaybackComponent* model : control.currentComponentModels())
      if (model->kind() == "video")
        if (auto* component = dynamic_cast<ComponentViewModel*>(model)) component->forward(step);
  });
}

// The identifier is set whatever the rule says. The rule then tells a slave how to behave, and has
// no effect on a master or a player without a sync controller.
void PlayerApiControl::sync(const std::string& id, const std::optional<std::string>& rule) {
  onMain([&](MainPlayControl& control) {
    control.setDynamicSyncIdentifier(id);
    LOG_INFO("sync identifier set to {}", loggable(id));
    SyncController* sync = control.syncController();
    // False without a controller too, so each use of sync below that is guarded by slave has a
    // valid pointer.
    const bool slave = sync != nullptr && !sync->isMaster();
    if (slave && settings::sync_world.get()) {
      // An empty id names no group to follow, so the slave is told to stay without a master before
      // the refresh.
      if (id.empty()) sync->stayWithoutMaster();
      sync->refreshWorldSync();
    }
    if (!rule) return;
    if (*rule == "leave") {
      // Answered before the slave plays its own programme.
      if (slave)
        later([](MainPlayControl& c) {
          // Asked again because the controller or its role may have changed since the task was
          // queued.
          if (SyncController* s = c.syncController(); s != nullptr && !s->isMaster()) s->leaveMaster();
        });
    } else if (*rule == "stay") {
      if (slave) sync->stayWithoutMaster();
    } else {
      // An unknown rule is only reported; the identifier set above stays in force.
      DDLogCloud("unknown rule of behavior for sync webservice call: " + loggable(*rule), LogLevel::notice);
    }
  });
}

void PlayerApiControl::syncOff() {
  onMain([](MainPlayControl& control) {
    // The flag comes before the restart, so that the restart already runs with it in place. The
    // same order holds in syncOn.
    control.setManuelSyncOff(true);
    control.restartSync();
  });
}

void PlayerApiControl::syncOn() {
  onMain([](MainPlayControl& control) {
    // Without a manual switch-off there is nothing to undo, and a running sync is not restarted
    // needlessly.
    if (!control.manuelSyncOff()) return;
    control.setManuelSyncOff(false);
    control.restartSync();
  });
}

void PlayerApiControl::scheduler() {
  // Waits only until the check is queued, not for the check itself. Going through onMain lets an
  // unreachable main thread or a missing controller reach the caller as an exception.
  onMain([this](MainPlayControl&) {
    later([](MainPlayControl& control) {
      if (control.playlists().empty()) return;
      // Set before the check and also without a scheduler, but not while no playlists are loaded.
      control.current().setSchedulerState(SCHEDULER_STATE::ACTIVE);
      if (Scheduler* scheduler = control.scheduler()) scheduler->checkSchedules();
    });
  });
}

void PlayerApiControl::setState(const nlohmann::json& values) {
  onMain([&](MainPlayControl& control) { control.setState(values); });
}

// Does not use the main thread. True means that the sleeper was called, not that the machine went
// to sleep.
bool PlayerApiControl::sleep() {
  if (!sleeper_) {
    LOG_INFO("sleep: Task is not available on this player yet");
    return false;
  }
  // The power commands log their own outcome; the answer does not wait for it.
  sleeper_();
  return true;
}

// Named components that are no VolumeViewModel are passed over without an error. A negative fade
// counts by its size.
void PlayerApiControl::setVolume(const ComponentSelector& selector, float level, double fade) {
  onMain([&](MainPlayControl& control) {
    auto models = select(control, selector);
    if (!models) {
      control.volumeState().setVolume(level, std::chrono::duration<double>(std::abs(fade)));
      return;
    }
    for (PlaybackComponent* model : *models)
      if (auto* sounding = dynamic_cast<VolumeViewModel*>(model)) applyComponentLevel(*sounding, level, fade);
  });
}

// The step may be negative. Each component starts from its own volume, so differences between them
// remain until one reaches a limit.
void PlayerApiControl::changeVolume(const ComponentSelector& selector, float step, double fade) {
  onMain([&](MainPlayControl& control) {
    auto models = select(control, selector);
    if (!models) {
      // From 0.95 a step of 0.1 gives 1.05, which the clamp cuts to 1.0; from 0.05 a step of -0.1
      // ends at 0.
      const float level = settings::volumeLevel.get() + step;
      control.volumeState().setVolume(std::clamp(level, 0.0f, 1.0f), std::chrono::duration<double>(std::abs(fade)));
      return;
    }
    for (PlaybackComponent* model : *models)
      if (auto* sounding = dynamic_cast<VolumeViewModel*>(model))
        applyComponentLevel(*sounding, sounding->volume() + step, fade);
  });
}

// For a type with several components the answer is the level of the first one that can sound. None
// if nothing matched or no match can sound.
std::optional<float> PlayerApiControl::volume(const ComponentSelector& selector) {
  // The player's level is published for every thread: no wait for the main thread.
  if (selector.by == ComponentSelector::By::wholePlayer) return volumeState_.volumeLevel();
  std::optional<float> level;
  onMain([&](MainPlayControl& control) {
    for (PlaybackComponent* model : select(control, selector).value_or(std::vector<PlaybackComponent*>{})) {
      if (auto* sounding = dynamic_cast<VolumeViewModel*>(model)) {
        level = sounding->volume();
        // Leaves only the body, not the method; the level is returned after onMain.
        return;
      }
    }
  });
  return level;
}

void PlayerApiControl::showNotification(const NotificationRecord& record) {
  // The record is copied into the task, since the caller's may be gone when it runs.
  later([record](MainPlayControl& control) {
    control.notificationModel().show(record.headline, record.text, record.duration, record.sound);
    // A sound of another name plays nothing.
    const auto& playSound = control.environment().playSound;
    if (record.sound && playSound) playSound(*record.sound, settings::volumeLevel.get());
  });
}

void PlayerApiControl::rotate(double angle) {
  later([angle](MainPlayControl& control) {
    PlayerState& player = control.player();
    // Rotation is relative and read when the task runs, so queued turns add up: 270 plus 180 gives
    // 450, stored as 90. fmod keeps the sign, so -390 becomes -30.
    player.setRotation(std::fmod(player.rotation() + angle, 360.0));
  });
}

void PlayerApiControl::setOpacity(const std::string& id, float opacity) {
  onMain([&](MainPlayControl& control) {
    auto* model = dynamic_cast<ComponentViewModel*>(control.findComponentModel(id));
    if (!model) return;
    // The mark is set before the answer and the change itself is queued, so a query in between
    // gets the model's present opacity, not none.
    model->setProperty("oblantoApiOpacity", true);
    // The QPointer turns null if the component goes before the task runs, as on a change of slide.
    later([target = QPointer<ComponentViewModel>(model), opacity](MainPlayControl&) {
      if (target) target->setAlphablending(opacity);
    });
  });
}

// None for an unknown id, for a model that is no ComponentViewModel and for an opacity that was
// not set.
std::optional<float> PlayerApiControl::opacity(const std::string& id) {
  std::optional<float> value;
  onMain([&](MainPlayControl& control) {
    auto* model = dynamic_cast<ComponentViewModel*>(control.findComponentModel(id));
    if (model && opacityWasSet(*model)) value = static_cast<float>(model->opacity());
  });
  return value;
}

std::vector<std::string> PlayerApiControl::adPlan(std::int64_t number, bool single) {
  if (!adPlan_) return {};
  std::vector<std::string> lines;
  // The plan is built on the main thread while the caller waits, within the time limit of onMain.
  onMain([&](MainPlayControl&) { lines = adPlan_(number, single); });
  return lines;
}

// Returned text means failure and none means saved, so a missing saver has to answer with text.
// Runs on the caller's thread.
std::optional<std::string> PlayerApiControl::saveArrangement() {
  if (arrangementSaver_) return arrangementSaver_();
  return std::string("the display arrangement is not available on this player yet");
}

// None means that nothing was placed: there is no receiver, or it made no record from the query.
std::optional<FlingoPlacement> PlayerApiControl::flingo(const nlohmann::json& query, const std::string& sender) {
  if (!flingoReceiver_) return std::nullopt;
  std::optional<FlingoPlacement> placed;
  onMain([&](MainPlayControl&) {
    auto made = flingoReceiver_->makeRecord(query, QHostAddress(QString::fromStdString(sender)));
    if (!made.record) {
      // A query without a source is left out of the log; other refusals are logged with their
      // sender.
      if (made.refusal && *made.refusal != FlingoRefusal::noSource)
        LOG_WARNING("Flingo: a hand-over from {} was refused: {}", sender, describe(*made.refusal));
      return;
    }
    std::optional<std::string> container;
    // "name" goes before "container", but only as a string: with a numeric "name" and a string
    // "container", the container counts.
    if (auto it = query.find("name"); it != query.end() && it->is_string()) container = it->get<std::string>();
    else if (auto c = query.find("container"); c != query.end() && c->is_string()) container = c->get<std::string>();
    bool add = false;
    // Accepts true or the number 1. The string "1" or the number 2 leaves it false.
    if (auto it = query.find("add"); it != query.end())
      add = it->is_boolean() ? it->get<bool>() : (it->is_number() && it->get<double>() == 1.0);
    // Copied because the next call moves the original away, while the answer below still needs its
    // id, position, size and mirroring.
    const FlingoData record = *made.record;
    FlingoPlacement p;
    p.inContainer = flingoReceiver_->playFlingo(std::move(*made.record), add, container);
    p.id = record.id;
    p.x = record.x;
    p.y = record.y;
    p.width = record.width;
    p.height = record.height;
    p.mirrorX = record.mirror.x;
    p.mirrorY = record.mirror.y;
    placed = std::move(p);
  });
  return placed;
}

nlohmann::json PlayerApiControl::flingoContainers() {
  nlohmann::json out = nlohmann::json::object();
  if (!flingoReceiver_) return out;
  onMain([&](MainPlayControl&) { out = flingoReceiver_->containers(); });
  return out;
}

// The result says whether the layer exists, not whether the command had an effect on it.
bool PlayerApiControl::controlFlingo(const std::string& id, const std::string& task, std::optional<double> number,
                                     const std::optional<nlohmann::json>& object) {
  if (!flingoReceiver_) return false;
  bool found = false;
  onMain([&](MainPlayControl&) {
    if (ComponentViewModel* layer = flingoReceiver_->findLayer(id)) {
      found = true;
      layer->handle(ComponentCommand::parse(task, number, object));
    }
  });
  return found;
}

void PlayerApiControl::clearFlingoContainers(const std::string& ids) {
  // Without a receiver there is nothing to clear, so the call returns without waiting for the main
  // thread.
  if (flingoReceiver_) onMain([&](MainPlayControl&) { flingoReceiver_->clearContainers(ids); });
}

void PlayerApiControl::clearFlingos(bool force) {
  if (flingoReceiver_) onMain([&](MainPlayControl&) { flingoReceiver_->clearFlingos(force); });
}

void PlayerApiControl::identifyScreen(std::int64_t number) {
  // Queued, so the answer does not wait until the number is shown.
  later([number](MainPlayControl& control) { control.frontStates().setIdentification(number); });
}

void PlayerApiControl::setFlingoBlur(bool on) {
  onMain([on](MainPlayControl& control) { ComponentServices::of(control).flingos().setBlurEnabled(on); });
}

void PlayerApiControl::setFlingoBackground(const std::string& name) {
  // A reference to the caller's string is enough here, because onMain waits for the body; with
  // later it would have to be a copy.
  onMain([&name](MainPlayControl& control) {
    ComponentServices::of(control).flingos().setBackground(QString::fromStdString(name));
  });
}

// Writes the setting directly on the caller's thread, so unlike the two methods before it this
// does not depend on the main thread being reachable.
void PlayerApiControl::setFlingoSound(bool on) { settings::flingoSoundActive.set(on); }

}  // namespace oblanto
