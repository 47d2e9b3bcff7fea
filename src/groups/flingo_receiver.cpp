/*
 * Turns a peer's message into something on the screen. A "flingo" message goes through makeRecord,
 * which has the keys made into a record and decides which media sources may be used, then through
 * playFlingo, which puts the record into a matching container or among the layers; the reply comes
 * last because it tells which of the two happened. A "control" message finds a layer by id and
 * hands it a command. Work on components and layers runs inside runOnMainSync, and results come
 * back through captured locals, so the code relies on that call returning after its work is done.
 */
#include "groups/flingo_receiver.h"

#include <QUrl>
#include <QUrlQuery>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_model_factory.h"
#include "components/component_services.h"
#include "components/component_view_model.h"
#include "components/model/component_command.h"
#include "content/model/media_type.h"
#include "core/main_thread.h"
#include "core/volume/volume_state.h"
#include "groups/flingo_hub.h"
#include "playback/model/group_play_node.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// The address as a URL host and in the form addresses compare in.
QString plainAddress(const QHostAddress& address) {
  // An IPv4 peer reaching a dual-stack socket shows up as an IPv6 address with the IPv4 one mapped
  // into it. Turning it back to plain IPv4 lets both spellings compare equal.
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  QHostAddress plain = mapped ? QHostAddress(v4) : address;
  // The scope names a local network interface ("%eth0"), which is no part of the peer's identity
  // and would make equal addresses differ as text.
  plain.setScopeId(QString());
  return plain.toString();
}

// Compares literal addresses without any name lookup: setAddress fails on a host name, so a name
// never counts as the sender, even one that would resolve to it.
bool sameHost(const QString& host, const QHostAddress& sender) {
  QHostAddress parsed;
  if (parsed.setAddress(host)) return plainAddress(parsed) == plainAddress(sender);
  return false;
}

}  // namespace

FlingoReceiver::FlingoReceiver(PlayControl& control, FlingoHub& hub, QObject* parent)
    : QObject(parent), control_(control), hub_(hub) {}

FlingoViewModel& FlingoReceiver::layers() const { return ComponentServices::of(control_).flingos(); }

FlingoDataResult FlingoReceiver::makeRecord(const nlohmann::json& request, const QHostAddress& sender) const {
  // The context hands makeFlingoData its ways to find and judge media as callbacks. They capture
  // the library and the sender by value, so they don't depend on this call's arguments staying
  // alive.
  FlingoDataContext context;
  context.containerSize = settings::flingoContainerSize.get();
  const auto library = control_.current().mediaLibrary;
  context.mediaFile = [library](const std::string& content, const std::string& media) -> std::optional<std::string> {
    if (!library) return std::nullopt;
    // The library takes the media id first and the content id second, the reverse of this
    // callback's own parameters.
    const auto file = library->getMediaFile(media, content);
    if (!file || !file->path) return std::nullopt;
    const auto path = file->filePath();
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(path->string())).toString().toStdString();
  };
  context.senderMedia = [sender](const std::string& content, const std::string& media,
                                 const std::string& namedHost) -> std::optional<std::string> {
    // A mismatch is merely logged. The named host never enters the URL below, so a request cannot
    // point this player at a third machine by this route.
    if (!sameHost(QString::fromStdString(namedHost), sender))
      LOG_WARNING("Flingo: the media host {} is not the sender {}; the sender's address is used", namedHost,
                  plainAddress(sender).toStdString());
    // The sender's own media route, whatever the request named.
    QUrl url;
    url.setScheme("http");
    url.setHost(plainAddress(sender));
    url.setPort(8005);
    url.setPath("/getmedia");
    QUrlQuery query;
    // Encoded here: QUrlQuery keeps a "%" it is given, so no value can end the pair or the query.
    query.addQueryItem("content", QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(content))));
    // A media id "a&b" goes in as "a%26b" and so stays one value; unencoded, the part after "&"
    // would read as a further query item.
    query.addQueryItem("media", QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(media))));
    url.setQuery(query);
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
  };
  // Judges a URL given by the request: it must parse strictly, be http or https and have a host.
  // That host must then be the sender's own address or equal an entry of the allowed hosts as a
  // whole, whatever its case; an entry does not cover its subdomains.
  context.urlAllowed = [sender](const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) return false;
    if (sameHost(url.host(), sender)) return true;
    for (const auto& allowed : settings::flingoAllowedHosts.get())
      if (url.host().compare(QString::fromStdString(allowed), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  return makeFlingoData(request, context);
}

void FlingoReceiver::refused(FlingoRefusal why, const QHostAddress& sender) const {
  LOG_WARNING("Flingo: a hand-over from {} was refused: {}", plainAddress(sender).toStdString(), describe(why));
}

// Tries the container first, then the full screen. A container that no shown component matches is
// no error: the record still becomes a layer if its name is "fullscreen", and otherwise nothing is
// shown. The result is false in both of these cases, so false alone does not mean that a layer
// appeared.
bool FlingoReceiver::playFlingo(FlingoData record, bool add, const std::optional<std::string>& container) {
  bool inContainer = false;
  runOnMainSync([&] {
    auto* factory = dynamic_cast<ComponentModelFactory*>(&control_.factory());
    if (!factory) return;
    if (container && !container->empty()) {
      for (PlaybackComponent* c : control_.currentComponentModels()) {
        auto* target = dynamic_cast<ComponentViewModel*>(c);
        if (!target) continue;
        const auto& params = target->element().params;
        // Either the container id from the element's parameters or the component's own name will
        // do. The first match in the component list takes the record and ends the search.
        const bool named =
            (params && params->containerid && *params->containerid == *container) || target->name() == *container;
        if (!named) continue;
        record.name = *container;
        record.infinite = false;
        // The container's own content: it fills the container.
        auto content = ContentType::makeFlingoPlayContent(record.id, record.type, std::nullopt, record.url, 0, 0, 1, 1);
        // The container gets the record before the next line moves it into the content; in the
        // other order it would receive a moved-from one.
        target->handOver().receiveFlingoData(record);
        content->setFlingoData(std::move(record));
        std::shared_ptr<ComponentViewModel> model =
            factory->make(content, contentRefOf(*content), control_, nullptr, std::nullopt);
        model->play();
        target->handOver().showFlingo(std::move(model));
        inContainer = true;
        return;
      }
    }
    if (record.name != "fullscreen") return;
    // Videos and infinite records get no duration and no timed end. With the setting at 20, for
    // instance, an image gets a duration of 20 and is passed to endAfter with 20, while a video
    // gets neither.
    const bool endless = record.infinite || record.type == ComponentType::video;
    const float seconds = settings::flingoContainerDuration.get();
    auto content = ContentType::makeFlingoPlayContent(record.id, record.type,
                                                      endless ? std::nullopt : std::optional<float>(seconds),
                                                      record.url, record.x, record.y, record.width, record.height);
    // Mirror and type are read out here because the record is moved away two lines further down
    // and both are needed after that.
    const FlingoData::Mirror mirror = record.mirror;
    const ComponentType type = record.type;
    content->setFlingoData(std::move(record));
    std::shared_ptr<ComponentViewModel> model =
        factory->make(content, contentRefOf(*content), control_, nullptr, std::nullopt);
    PositionState position = model->positionState();
    position.mirrorX = mirror.x;
    position.mirrorY = mirror.y;
    model->setPositionState(position);
    if (type != ComponentType::line) hub_.playSound(control_.volumeState().volumeLevel(), true);
    FlingoViewModel& flingos = layers();
    if (!add) {
      // The ordinary layers make way; drawings stay.
      for (const auto& old : std::vector(flingos.flingos())) old->stop(0.0);
    }
    // The pointer is kept because add takes over the shared pointer, leaving model empty for the
    // two calls that follow.
    ComponentViewModel* shown = model.get();
    flingos.add(std::move(model));
    shown->play();
    if (!endless) flingos.endAfter(*shown, seconds);
  });
  return inContainer;
}

// A reply is given to a "flingo" message that yields a record, even if playFlingo then shows
// nothing. Refused hand-overs, control messages and unknown methods get none. The reference keys
// points into message, so message must not be moved before the last use of keys.
std::optional<PeerReply> FlingoReceiver::handleMessage(PeerMessage&& message, const QHostAddress& sender) {
  const nlohmann::json& keys = message.keys;
  if (message.method == "flingo") {
    auto made = makeRecord(keys, sender);
    if (!made.record) {
      // A request without a source is dropped without a log line; other refusals are logged with
      // their reason.
      if (made.refusal && *made.refusal != FlingoRefusal::noSource) refused(*made.refusal, sender);
      return std::nullopt;
    }
    std::optional<std::string> container;
    // "name" wins over "container"; the second is consulted when the first is absent or not a
    // string.
    if (auto it = keys.find("name"); it != keys.end() && it->is_string()) container = it->get<std::string>();
    else if (auto c = keys.find("container"); c != keys.end() && c->is_string()) container = c->get<std::string>();
    bool add = false;
    // True and the number 1 both mean add. Any other value, such as 2 or the string "1", counts as
    // false and replaces the layers shown.
    if (auto it = keys.find("add"); it != keys.end())
      add = it->is_boolean() ? it->get<bool>() : (it->is_number() && it->get<double>() == 1.0);
    // The reply names the placement as it was asked for; the record itself, with any inline
    // bytes, moves on into the layer.
    FlingoData placement;
    placement.id = made.record->id;
    placement.x = made.record->x;
    placement.y = made.record->y;
    placement.width = made.record->width;
    placement.height = made.record->height;
    // Taken before playFlingo moves the record away, since the reply needs the bytes too.
    auto inlineBytes = made.record->data;
    const bool inContainer = playFlingo(std::move(*made.record), add, container);
    made.record.reset();
    return flingoReply(std::move(message), inContainer, placement, std::move(inlineBytes));
  }
  if (message.method == "control") {
    const auto task = keys.find("task");
    const auto id = keys.find("id");
    if (task == keys.end() || !task->is_string() || id == keys.end() || !id->is_string()) return std::nullopt;
    std::optional<double> number;
    std::optional<nlohmann::json> object;
    // A parameter that is neither a number nor an object is ignored, and the command is parsed as
    // if none had been given.
    if (auto p = keys.find("param"); p != keys.end()) {
      if (p->is_number()) number = p->get<double>();
      else if (p->is_object()) object = *p;
    }
    const ComponentCommand command = ComponentCommand::parse(task->get<std::string>(), number, object);
    // The layer is looked up and used within the same hop, so the raw pointer never leaves the
    // main thread. An id without a layer drops the command silently.
    runOnMainSync([&] {
      if (ComponentViewModel* layer = findLayer(id->get<std::string>())) layer->handle(command);
    });
  }
  return std::nullopt;
}

// Does not hop to the main thread itself, so the caller must already be there, as handleMessage is
// when it calls this.
ComponentViewModel* FlingoReceiver::findLayer(const std::string& id) const { return layers().find(id); }

void FlingoReceiver::clearContainers(const std::string& names) {
  runOnMainSync([&] {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = names.find(',', start);
      // For "ab,c" the first comma is at 2, so the piece is the 2 characters from 0, "ab", and
      // start becomes 3. No further comma is found, the rest "c" is the last piece, and the loop
      // ends. Pieces are not trimmed: a space after a comma belongs to the id looked for.
      const std::string piece = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      for (PlaybackComponent* c : control_.currentComponentModels()) {
        auto* m = dynamic_cast<ComponentViewModel*>(c);
        const auto& params = m ? m->element().params : nullptr;
        if (m && params && params->containerid && *params->containerid == piece) {
          m->handOver().clearFlingoData();
          // Leaves the component loop alone: the first container with this id is cleared and the
          // next piece follows.
          break;
        }
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  });
}

void FlingoReceiver::clearFlingos(bool force) {
  runOnMainSync([&] { layers().clearFlingos(force); });
}

// Starts from an empty object, so no containers gives {} and not null. If two components carry the
// same container id, the later one's name stands.
nlohmann::json FlingoReceiver::containers() const {
  nlohmann::json out = nlohmann::json::object();
  runOnMainSync([&] {
    for (PlaybackComponent* c : control_.currentComponentModels()) {
      auto* m = dynamic_cast<ComponentViewModel*>(c);
      const auto& params = m ? m->element().params : nullptr;
      if (params && params->containerid) out[*params->containerid] = m->name();
    }
  });
  return out;
}

}  // namespace oblanto
