/*
 * Keeps a controller's view of its peer screens: the discovered list, the selected screen with its
 * containers, and the items handed over to it. Steering goes over the selected screen's TCP
 * connection when that is ready and belongs to the target address, and otherwise over HTTP; a
 * hand-over also depends on pathFor. The peer's answer to a hand-over reaches handleResponse on
 * both paths, which puts the shown item into the lists. Selecting a screen replaces the connection
 * and then asks for containers. Answers arrive later from the event loop, so handlers hold copies
 * or check the present state before they change it.
 */
#include "groups/flingo_hub.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSoundEffect>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <random>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/network_access_rule.h"
#include "core/peer_address_rule.h"
#include "groups/flingo_connection.h"
#include "platform/network/answer_length.h"

namespace oblanto {
namespace {

constexpr const char* kTransitionSound = "Swipe Swoosh Transition Sound Effect Part 2.wav";
// Used as Qt's transfer timeout, which counts the time in which no bytes move: a large upload that
// keeps progressing may take longer than these 60 seconds.
constexpr int kRequestTimeoutMs = 60000;

bool isController() { return settings::flingoType.get() == "controller"; }

// The settings are read afresh on each call, so a changed address counts from the next request on.
// The values are given by position, and swapping two of them would still compile.
RegionAddresses regionAddresses() {
  return RegionAddresses{settings::selectedFlingoScreen.get(), settings::flingoIPTop.get(),
                         settings::flingoIPTopLeft.get(),      settings::flingoIPTopRight.get(),
                         settings::flingoIPBottom.get(),       settings::flingoIPLeft.get(),
                         settings::flingoIPRight.get()};
}

// The peer's API at an address; invalid when the address is no host (a '/' or '@' in it makes
// none, so no text can reach another host or path).
QUrl peerUrl(const std::string& address, const QString& path, int port) {
  // The address is put together part by part and not parsed from one text. In StrictMode setHost
  // refuses text that is no valid host and leaves the host empty, which the next test catches.
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QString::fromStdString(address), QUrl::StrictMode);
  if (url.host().isEmpty()) return {};
  url.setPort(port);
  url.setPath(path);
  return url.isValid() ? url : QUrl();
}

// This player's address as the peer sees it: the source address the system picks for the way to
// the peer, so a player with several interfaces names the one on the peer's subnet.
std::string ownAddressFacing(const QHostAddress& peer) {
  QUdpSocket probe;
  probe.connectToHost(peer, kPlayerApiPort);  // nothing is sent: this only chooses the route
  // Blocks for at most one second. An empty result means that no address of this player could be
  // found for the way to the peer.
  if (!probe.waitForConnected(1000)) return {};
  QHostAddress own = probe.localAddress();
  // An IPv4 address may be reported in its IPv6-mapped form; it is turned back so that the text
  // has the plain dotted form. The scope id is dropped because it names an interface of this
  // machine and means nothing to the peer.
  bool mapped = false;
  const quint32 v4 = own.toIPv4Address(&mapped);
  if (mapped) own = QHostAddress(v4);
  own.setScopeId(QString());
  return own.isNull() ? std::string() : own.toString().toStdString();
}

// Of the addresses a peer's name stands for, the one to face: IPv4 first.
std::optional<QHostAddress> facedAddress(const QList<QHostAddress>& addresses) {
  // The first IPv4 address wins wherever it stands in the list; without one, the first address of
  // another kind is taken.
  for (const QHostAddress& a : addresses)
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
  if (addresses.isEmpty()) return std::nullopt;
  return addresses.front();
}

bool isWebPageAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Relative text fails here because it has neither scheme nor host, and an address with another
  // scheme fails even when it names a host.
  return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

std::optional<FlingoType> handedOverType(MediaTypeEnum type) {
  switch (type) {
    case MediaTypeEnum::IMAGE: return FlingoType::image;
    case MediaTypeEnum::VIDEO: return FlingoType::video;
    case MediaTypeEnum::PDF: return FlingoType::document;
    case MediaTypeEnum::AUDIO:
    case MediaTypeEnum::NONE: return std::nullopt;
  }
  return std::nullopt;
}

// The value is wrapped in a list because a QJsonDocument holds only an array or an object at its
// top level: 0.5 is written as [0.5], parsed again and taken out of the array. An invalid or null
// value gives none.
std::optional<nlohmann::json> jsonOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const QByteArray text = QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact);
  auto parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return std::nullopt;
  return parsed[0];
}

}  // namespace

std::string FlingoHub::PeerAnswer::statusText() const {
  return answered ? "status " + std::to_string(status) : failure;
}

namespace {

FlingoHub::PeerAnswer answerOf(QNetworkReply& reply) {
  FlingoHub::PeerAnswer answer;
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without a status attribute no HTTP answer came at all, as when the connection is refused;
  // status is then 0 and failure holds the transport's error text.
  answer.answered = status.isValid();
  answer.status = status.toInt();
  // An error status is a failure too: the peer did not do what was asked. So is an answer that
  // ended short of its announced length, which Qt may end without an error.
  answer.ok = reply.error() == QNetworkReply::NoError && answer.status >= 200 && answer.status < 300 &&
              !cutShortOfAnnouncedLength(reply, static_cast<std::uint64_t>(reply.bytesAvailable()));
  if (!answer.answered) answer.failure = reply.errorString().toStdString();
  // The body is read last, because readAll empties the buffer whose length was compared with the
  // announced one just before. On a failure the body stays empty.
  if (answer.ok) answer.body = reply.readAll();
  return answer;
}

}  // namespace

FlingoHub::FlingoHub(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  // Peers are on the local network: never through a proxy.
  network_->setProxy(QNetworkProxy::NoProxy);
  drawingVars_ = std::make_unique<DrawingVars>(*this, settings::flingoTouchpadMinimized.get());
}

FlingoHub::~FlingoHub() {
  // The connection is a child object and would go with the hub anyway. It is cancelled here, while
  // the hub's members still exist, because cancel() may still emit readyChanged, which is tied to
  // a signal of the hub.
  if (connection_) connection_->cancel();
}

// --- Screens and the selection.

void FlingoHub::setScreen(const std::map<std::string, std::string>& txt, const ServiceEndpoint& endpoint) {
  // The list judges the announcement; this method reports the outcome and passes it on. The
  // context carries the address selected now, this player's own serial and the subnet test.
  FlingoScreenList::Context context{options_.ownSerial, settings::selectedFlingoScreen.get(),
                                    [](const std::string& a) { return isPeerAddress(QString::fromStdString(a)); }};
  // The size before the call tells, for an incomplete announcement, whether the list changed in
  // length and views have to hear of it.
  const auto before = screens_.screens().size();
  const auto result = screens_.setScreen(txt, endpoint, context);
  const std::string name = result.screen ? result.screen->name.value_or("") : "";
  using Outcome = FlingoScreenList::Outcome;
  switch (result.outcome) {
    case Outcome::invalidIp: LOG_INFO("Bonjour: invalid IP: {}", name); return;
    case Outcome::offSubnet:
      LOG_WARNING("Bonjour: {} at {} is outside this player's subnets, not listed", name, endpoint.address);
      return;
    case Outcome::incomplete:
      if (screens_.screens().size() != before) emit screensChanged();
      return;
    case Outcome::added: break;
  }
  if (result.ipDiffers)
    LOG_WARNING("Bonjour: {} announces ip {}, resolved {}; the resolved address is used", name,
                txt.contains("ip") ? txt.at("ip") : "", endpoint.address);
  LOG_INFO("Bonjour add: {}", name);
  emit screensChanged();
  // Selection comes after screensChanged, so a listener to the new selection has already been told
  // of the list that contains the screen.
  if (result.selects) setSelectedFlingoScreen(result.screen);
}

void FlingoHub::removeScreens(const std::string& serial) {
  if (screens_.removeSerial(serial)) emit screensChanged();
}

void FlingoHub::clearScreens() {
  if (screens_.screens().empty()) return;
  screens_.clear();
  emit screensChanged();
}

void FlingoHub::setSelectedFlingoScreen(std::optional<ScreenModel> screen) {
  // Address and port must both match. A change of name or other details alone therefore leaves the
  // running connection as it is.
  const bool sameEndpoint = connection_ && screen && screen->endpoint &&
                            connection_->address() == QString::fromStdString(screen->endpoint->address) &&
                            connection_->port() == screen->endpoint->port;
  const bool wasReady = connectionReady();
  // A new announcement of the same screen keeps its connection; any other change closes it first.
  if (connection_ && !sameEndpoint) {
    connection_->cancel();
    // Deletion waits for the event loop, since this call may be running inside one of the
    // connection's own signals.
    connection_->deleteLater();
    connection_ = nullptr;
  }
  selected_ = std::move(screen);
  // The setting is written before the signals below go out: regionAddresses reads the selected
  // address from it, so a request started by a listener already goes to the new screen. An empty
  // string stands for no selection.
  settings::selectedFlingoScreen.set(selected_ ? selected_->ip : std::string());
  // A screen without an endpoint can be selected too; it gets no TCP connection, and requests to
  // it go over HTTP.
  if (selected_ && selected_->endpoint && !connection_) {
    connection_ =
        new FlingoConnection(QString::fromStdString(selected_->endpoint->address), selected_->endpoint->port, this);
    connect(connection_, &FlingoConnection::messageReceived, this,
            [this](const std::string& message) { handleResponse(message); });
    connect(connection_, &FlingoConnection::readyChanged, this, &FlingoHub::connectionReadyChanged);
    connection_->connect();
  }
  if (wasReady != connectionReady()) emit connectionReadyChanged();
  emit selectionChanged();
  fetchContainers(false);
}

bool FlingoHub::connectionReady() const { return connection_ && connection_->ready(); }

// Lends the connection for one immediate write; the hub keeps ownership. Null tells the caller to
// use HTTP. The address may be the selected screen's ip or its host name, because a region's
// setting can hold either.
FlingoConnection* FlingoHub::readyConnectionTo(const std::string& address) const {
  if (!selected_ || !connectionReady()) return nullptr;
  if (selected_->ip == address || (selected_->hostname && *selected_->hostname == address)) return connection_;
  return nullptr;
}

// --- Containers.

void FlingoHub::setSelectedFlingoContainer(const std::string& id) {
  if (id == selectedContainer_) return;
  selectedContainer_ = id;
  emit selectedFlingoContainerChanged();
}

void FlingoHub::setContainers(std::vector<ContainerModel> containers) {
  containers_ = std::move(containers);
  emit flingoContainerChanged();
  // The choice survives a new list only when its id is in it: with "a" chosen, a list of "b" and
  // "c" clears it. Views get the new list before the choice changes.
  const bool kept = std::any_of(containers_.begin(), containers_.end(),
                                [this](const ContainerModel& c) { return c.id == selectedContainer_; });
  if (!kept) setSelectedFlingoContainer({});
}

void FlingoHub::resetContainers() {
  // The signal goes out only if there was something to drop, while the choice is cleared in either
  // case.
  const bool had = !containers_.empty();
  containers_.clear();
  if (had) emit flingoContainerChanged();
  setSelectedFlingoContainer({});
}

QVariantList FlingoHub::flingoContainerList() const {
  QVariantList list;
  for (const auto& c : containers_)
    list.push_back(QVariantMap{{"id", QString::fromStdString(c.id)}, {"name", QString::fromStdString(c.name)}});
  return list;
}

// --- Items.

void FlingoHub::setSelectedFlingo(FlingoedComponent* item) {
  if (item == selectedFlingo_.data()) return;
  selectedFlingo_ = item;
  emit selectedFlingoChanged();
}

void FlingoHub::setSelectedFlingoObject(QObject* item) { setSelectedFlingo(qobject_cast<FlingoedComponent*>(item)); }

void FlingoHub::appendFlingoedComponent(FlingoedComponent* item) {
  if (!item) return;
  // The hub becomes the parent and with it the owner; removeItem and clearAll delete only items it
  // is parent of. Appending puts the item last, the place selectNewest reads as the newest. While
  // drawing is active the selection is left alone.
  item->setParent(this);
  components_.push_back(item);
  emit flingoedComponentsChanged();
  if (!drawingVars_->drawingActivated()) setSelectedFlingo(item);
}

void FlingoHub::appendFlingoedLineComponent(FlingoedComponent* item) {
  if (!item) return;
  item->setParent(this);
  lines_.push_back(item);
  emit flingoedLineComponentsChanged();
  if (!drawingVars_->drawingActivated()) setSelectedFlingo(item);
}

// Also adopts an item that is in neither list yet. Other entries keep their order, and entries
// with the same id but another object are dropped, so that one id stays in the list once.
void FlingoHub::bringToFront(FlingoedComponent* item) {
  if (!item) return;
  setSelectedFlingo(item);
  const bool line = item->type() == FlingoType::line;
  QList<FlingoedComponent*>& list = line ? lines_ : components_;
  QList<FlingoedComponent*> kept;
  for (FlingoedComponent* entry : list) {
    if (entry == item) continue;
    if (entry->model().id != item->model().id) {
      kept.push_back(entry);
    } else if (entry->parent() == this) {
      // A stale twin of the item: nothing draws it any more.
      entry->deleteLater();
    }
  }
  item->setParent(this);
  kept.push_back(item);
  // With entries a, b, c, bringing b to the front gives a, c, b. Bringing c gives the same list
  // again, and then no signal goes out.
  if (kept == list) return;
  list = std::move(kept);
  if (line) emit flingoedLineComponentsChanged();
  else emit flingoedComponentsChanged();
}

// Leaves the selection to the caller. An item in neither list, null included, is ignored:
// contains() compares pointers only and does not reach into the item.
void FlingoHub::removeItem(FlingoedComponent* item) {
  if (lines_.contains(item)) {
    lines_.removeAll(item);
    emit flingoedLineComponentsChanged();
  } else if (components_.contains(item)) {
    components_.removeAll(item);
    emit flingoedComponentsChanged();
  } else {
    return;
  }
  // Views may still hold it until the change has reached them.
  if (item->parent() == this) item->deleteLater();
}

void FlingoHub::selectNewest() {
  // Lines come before components, so the last line is selected even if a component was added after
  // it.
  if (!lines_.isEmpty()) return setSelectedFlingo(lines_.back());
  setSelectedFlingo(components_.isEmpty() ? nullptr : components_.back());
}

void FlingoHub::removeFlingoedComponent(FlingoedComponent* item) {
  if (!item) return;
  removeItem(item);
  selectNewest();
}

void FlingoHub::clearAll() {
  // The items are remembered before the lists are emptied. Views hear of the empty lists and the
  // lost selection first, and only then are the items marked for deletion.
  const QList<FlingoedComponent*> gone = components_ + lines_;
  components_.clear();
  lines_.clear();
  emit flingoedComponentsChanged();
  emit flingoedLineComponentsChanged();
  setSelectedFlingo(nullptr);
  for (auto* item : gone)
    if (item->parent() == this) item->deleteLater();
  // Sent once the lists are empty: the answer then finds no item of its own to remove, and what is
  // handed over in the meantime stays.
  clearFlingo(std::nullopt, true);
}

QList<QObject*> FlingoHub::flingoedComponentObjects() const {
  return QList<QObject*>(components_.begin(), components_.end());
}

QList<QObject*> FlingoHub::flingoedLineComponentObjects() const {
  return QList<QObject*>(lines_.begin(), lines_.end());
}

std::vector<std::string> FlingoHub::handedOverLines() const {
  std::vector<std::string> ids;
  for (const auto* item : lines_) ids.push_back(item->model().id);
  return ids;
}

std::vector<std::string> FlingoHub::handedOverComponents() const {
  std::vector<std::string> ids;
  for (const auto* item : components_) ids.push_back(item->model().id);
  return ids;
}

void FlingoHub::setSelected(std::optional<std::string> id) {
  if (!id) return setSelectedFlingo(nullptr);
  // The search goes from the newest entry back, lines first, so a line wins over a component with
  // the same id. An id found nowhere clears the selection.
  for (auto* list : {&lines_, &components_})
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if ((*it)->model().id == *id) return setSelectedFlingo(*it);
  setSelectedFlingo(nullptr);
}

// --- The remote.

void FlingoHub::setEnableFlingoRemote(bool on) {
  // Switching off resets the touchpad even when the remote was off already, so there is no early
  // return here. The signal goes out last, when the touchpad state is settled.
  const bool changed = on != enableFlingoRemote_;
  enableFlingoRemote_ = on;
  if (!on)
    drawingVars_->setTouchpadState(settings::flingoTouchpadMinimized.get() ? TouchpadState::minimized
                                                                           : TouchpadState::default_);
  if (changed) emit enableFlingoRemoteChanged();
}

void FlingoHub::setFlingoSettingsEnabled(bool on) {
  if (on == flingoSettingsEnabled_) return;
  flingoSettingsEnabled_ = on;
  emit flingoSettingsEnabledChanged();
}

void FlingoHub::setBlurEnabled(bool on) {
  if (on == blurEnabled_) return;
  blurEnabled_ = on;
  emit blurEnabledChanged();
}

// fromUtf8 on a bare pointer reads up to the terminating zero, so the words behind rawValue have
// to be zero-terminated.
QString FlingoHub::backgroundWord() const { return QString::fromUtf8(rawValue(background_).data()); }

// --- Requests.

bool FlingoHub::request(const std::string& address, const QString& path, const std::optional<nlohmann::json>& body,
                        Reply done) {
  // False means that nothing was started and done will not be called, so the caller has to report
  // the failure. After true, done runs later from the event loop, unless the hub is destroyed
  // first. A body makes the request a POST, and none makes it a GET.
  QUrl url = peerUrl(address, path, options_.peerPort);
  if (url.isEmpty()) return false;
  // A GET carries an empty query: a player's API answers a GET without one with 400.
  if (!body) url.setQuery(QLatin1String(""));
  std::optional<std::string> text;
  if (body) {
    try {
      // dump() throws on a string that is not valid UTF-8; such a body counts as a request that
      // was not started.
      text = body->dump();
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
  // This player's own API is no peer: a hand-over there would reach this player itself. A name
  // is judged by its addresses, looked up without holding up the screen.
  if (options_.peerPort != kPlayerApiPort) {
    startRequest(url, std::move(text), std::move(done));
    return true;
  }
  const QString host = url.host();
  // A value here settles the question at once. None means that the name must first be looked up.
  if (const auto self = isThisMachineByName(host)) {
    if (!*self) {
      startRequest(url, std::move(text), std::move(done));
    } else {
      // Queued so that done runs after request() has returned, as it does on the other paths; a
      // caller need not expect its callback in the middle of the call.
      QMetaObject::invokeMethod(
          this, [address, done = std::move(done)] { refuseOwnAddress(address, done); }, Qt::QueuedConnection);
    }
    return true;
  }
  QHostInfo::lookupHost(host, this,
                        [this, address, url, text = std::move(text), done = std::move(done)](const QHostInfo& info) {
                          const auto addresses = info.addresses();
                          // One address of this machine among several is enough to refuse. A
                          // failed lookup has no addresses, so the request starts and its reply
                          // reports the outcome.
                          if (std::any_of(addresses.begin(), addresses.end(), isThisMachineAddress))
                            return refuseOwnAddress(address, done);
                          startRequest(url, text, done);
                        });
  return true;
}

void FlingoHub::refuseOwnAddress(const std::string& address, const Reply& done) {
  LOG_WARNING("Flingo: {} is this player itself; nothing is sent there", address);
  PeerAnswer refused;
  refused.failure = "the address is this player's own";
  if (done) done(refused);
}

void FlingoHub::startRequest(const QUrl& url, const std::optional<std::string>& body, Reply done) {
  QNetworkRequest request(url);
  request.setTransferTimeout(kRequestTimeoutMs);
  // Redirects are not followed, so body and secret go only to the address that was checked above.
  // A 302 comes back as a plain answer outside 200 to 299, and answerOf counts it as a failure.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (const std::string secret = settings::peerSecret.get(); !secret.empty())
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(secret));
  QNetworkReply* reply = nullptr;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    reply = network_->post(request, QByteArray::fromStdString(*body));
  } else {
    reply = network_->get(request);
  }
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    // The reply may be marked for deletion before it is read, because it lives until control
    // returns to the event loop. With the hub as the context object, the handler no longer runs
    // once the hub is gone.
    reply->deleteLater();
    if (done) done(answerOf(*reply));
  });
}

std::string FlingoHub::ipForRegion(ScreenRegion region) const {
  return oblanto::ipForRegion(region, regionAddresses());
}

void FlingoHub::send(FlingoType type, nlohmann::json object, ScreenRegion region, bool finished,
                     std::function<void(bool ok)> done) {
  // Refers to the parameter itself, so it may only be called before this method returns; the
  // request's handler holds its own copy of done.
  auto fail = [&done] {
    if (done) done(false);
  };
  if (!isController()) return fail();
  const std::string address = ipForRegion(region);
  if (address.empty()) return fail();
  if (type == FlingoType::website) {
    const auto url = object.find("url");
    // A website may come without a url, as its content can be in other fields. If the field is
    // there, it must be a string with an http or https address.
    if (url != object.end() && !(url->is_string() && isWebPageAddress(url->get<std::string>()))) {
      LOG_WARNING("Flingo: a web page is handed over only by an http or https address");
      return fail();
    }
  }
  // Completes the object before the path is chosen, so the TCP message and the HTTP body carry the
  // same fields. The container chosen on the remote is passed along with the selected screen's ip
  // for containerFor to judge.
  completeHandOver(
      object, type,
      containerFor(region, address, selected_ ? std::optional(selected_->ip) : std::nullopt, selectedContainer_),
      settings::enableFlingoTouchpad.get(), finished);
  if (finished) LOG_DEBUG("NWConnection: finished");
  if (FlingoConnection* connection = readyConnectionTo(address);
      pathFor(connection != nullptr, finished) == FlingoPath::tcp) {
    // Messages of different kinds share the one TCP stream, so the object names its method here,
    // where HTTP tells them apart by the path. sendControl puts "control" in the same field.
    object["method"] = "flingo";
    const bool sent = connection->send(std::move(object));
    LOG_VERBOSE("send flingo");
    // True means here that the message was written to the socket; the peer's answer comes later
    // through messageReceived. Over HTTP, true means that the peer has answered with success.
    if (done) done(sent);
    return;
  }
  const bool started =
      request(address, QStringLiteral("/flingo"), object, [this, address, done](const PeerAnswer& answer) {
        if (!answer.ok) {
          if (!answer.answered) DDLogCloud("Could not send Flingo call to Player: " + address, LogLevel::notice);
          else LOG_WARNING("Flingo: {} refused the hand-over: {}", address, answer.statusText());
          if (done) done(false);
          return;
        }
        handleResponse(answer.body.toStdString());
        LOG_VERBOSE("send flingo");
        if (done) done(true);
      });
  if (!started) fail();
}

void FlingoHub::flingo(const std::string& cg, const std::string& media, MediaTypeEnum type, ScreenRegion region) {
  const auto flingoType = handedOverType(type);
  if (!flingoType) {
    LOG_ERROR("cannot flingo type: {}", toString(type));
    return;
  }
  // The values are captured by copy because a lookup may call this long after flingo() has
  // returned.
  auto sendFrom = [this, cg, media, type = *flingoType, region](const std::string& host) {
    send(type, nlohmann::json{{"content", cg}, {"media", media}, {"host", host}}, region, true);
  };
  const std::string address = ipForRegion(region);
  QHostAddress literal;
  // A numeric address needs no lookup. Without any address the call still goes to send, which ends
  // the hand-over itself.
  if (address.empty() || literal.setAddress(QString::fromStdString(address))) {
    sendFrom(address.empty() ? std::string() : ownAddressFacing(literal));
    return;
  }
  // A peer named by its host name: the way to its address, found without holding up the screen.
  QHostInfo::lookupHost(QString::fromStdString(address), this, [sendFrom](const QHostInfo& info) {
    // If the name cannot be resolved, the hand-over is still tried, with an empty host.
    const auto peer = info.error() == QHostInfo::NoError ? facedAddress(info.addresses()) : std::nullopt;
    sendFrom(peer ? ownAddressFacing(*peer) : std::string());
  });
}

void FlingoHub::flingoWebsite(const std::string& url, const std::optional<std::string>& data) {
  nlohmann::json object{{"url", url}};
  // Base64 makes raw bytes fit into a JSON string, which must be valid UTF-8 for dump() to accept
  // it.
  if (data) object["data"] = encodeBase64(*data);
  send(FlingoType::website, std::move(object), ScreenRegion::Top, true);
}

void FlingoHub::flingoImage(const std::string& data) {
  send(FlingoType::image, nlohmann::json{{"data", encodeBase64(data)}}, ScreenRegion::Top, true);
}

void FlingoHub::flingoVideo(const std::string& data) {
  send(FlingoType::video, nlohmann::json{{"data", encodeBase64(data)}}, ScreenRegion::Top, true);
}

void FlingoHub::flingoLine(const Line& line, double canvasWidth, double canvasHeight, bool finished) {
  send(FlingoType::line, lineHandOver(line, canvasWidth, canvasHeight), ScreenRegion::Top, finished);
}

void FlingoHub::clearFlingo(const std::optional<std::string>& ip, bool force, std::function<void()> done) {
  // An ip given by the caller goes before the region's address. On a player that is no controller
  // the target stays empty, so nothing is sent and only done is called.
  const std::string target = !isController() ? std::string() : ip ? *ip : ipForRegion(ScreenRegion::Top);
  // The peer clears what it shows when the request reaches it: an item handed over while the
  // answer is on its way is still shown there and stays in the list. The drawn lines stay on the
  // remote, which withdraws them one by one or all together.
  QList<QPointer<FlingoedComponent>> cleared;
  // A QPointer becomes null when its item is deleted before the answer arrives, and removeItem
  // ignores null.
  for (auto* item : components_) cleared.push_back(item);
  const bool sent = !target.empty() &&
                    request(target, QStringLiteral("/clearFlingo"), nlohmann::json{{"force", force}},
                            [this, target, done, cleared](const PeerAnswer& answer) {
                              LOG_VERBOSE("flingo clear send");
                              if (!answer.ok) {
                                DDLogCloud("Could not send clearFlingo call to Player: " + target, LogLevel::notice);
                                LOG_DEBUG("clear at {}: {}", target, answer.statusText());
                              } else {
                                for (const auto& item : cleared) removeItem(item.data());
                                // The selection may point to an item that was just removed and is
                                // waiting for deletion. Only then does it move to the newest one
                                // left; a selected line stays selected.
                                if (FlingoedComponent* selected = selectedFlingo_.data();
                                    selected && !components_.contains(selected) && !lines_.contains(selected))
                                  selectNewest();
                              }
                              if (done) done();
                            });
  // done tells that the attempt is over and not that it succeeded: it also runs after a failed
  // answer and, through this line, when no request was started.
  if (!sent && done) done();
}

void FlingoHub::activateIdentification() {
  int number = 0;
  for (const auto& screen : screens_.screens()) {
    // Numbers start at 1 and follow the order of the screen list, so the first entry is asked to
    // show 1 and the second 2.
    ++number;
    request(screen.ip, QStringLiteral("/identifyScreen"), nlohmann::json{{"id", number}},
            [](const PeerAnswer&) { LOG_VERBOSE("send Screen Identification"); });
  }
}

void FlingoHub::getContainer() { fetchContainers(true); }

void FlingoHub::fetchContainers(bool clearChoiceOnFailure) {
  const std::string address = selected_ ? selected_->ip : std::string();
  // Without a selected screen there is nobody to ask, and both the list and the choice are
  // emptied.
  if (address.empty()) return resetContainers();
  request(address, QStringLiteral("/getFlingoContainer"), std::nullopt,
          [this, address, clearChoiceOnFailure](const PeerAnswer& answer) {
            // A later selection asked a screen of its own.
            if (!selected_ || selected_->ip != address) return;
            if (!answer.ok) {
              LOG_DEBUG("containers of {}: {}", address, answer.statusText());
              // A peer that could not answer offers no container to choose. The list a new
              // selection asks for leaves the container chosen with it (the local API names the
              // screen and its container together).
              if (clearChoiceOnFailure) return resetContainers();
              const bool had = !containers_.empty();
              containers_.clear();
              if (had) emit flingoContainerChanged();
              return;
            }
            setContainers(readContainers(answer.body.toStdString()));
          });
}

void FlingoHub::handleResponse(const std::string& data) {
  const FlingoAnswer answer = readFlingoAnswer(data, settings::enableFlingoTouchpad.get());
  // An ignored answer ends here and leaves the remote as it is. An incomplete answer or an item
  // goes on to the last line and switches the remote on.
  if (std::holds_alternative<AnswerIgnored>(answer)) return;
  if (const auto* incomplete = std::get_if<AnswerIncomplete>(&answer)) {
    LOG_DEBUG("Flingo: {}", incomplete->text.substr(0, 1024));
  } else {
    const auto& read = std::get<AnswerItem>(answer);
    const auto& item = read.item;
    if (item.content && item.media) {
      LOG_DEBUG("Flingo: {}, {}", *item.media, *item.content);
      // A second hand-over of the same media replaces the first, which the peer stops.
      for (auto* old : QList<FlingoedComponent*>(components_)) {
        if (old->model().content != item.content || old->model().media != item.media) continue;
        // The id is copied before the removal, which marks the item for deletion and runs
        // listeners. The loop goes over a copy of the list because the removal changes the list
        // itself.
        const std::string oldId = old->model().id;
        removeFlingoedComponent(old);
        sendControl(oldId, "stop", std::nullopt);
      }
    }
    LOG_DEBUG("Flingo finished: {}", read.finished ? "true" : "false");
    if (read.kept()) {
      LOG_INFO("Flingo: {} {} is shown on the peer", rawValue(item.type), item.id);
      auto* object = new FlingoedComponent(item, this);
      if (item.type == FlingoType::line) appendFlingoedLineComponent(object);
      else appendFlingoedComponent(object);
    }
  }
  setEnableFlingoRemote(true);
}

void FlingoHub::stopFlingoedLines() {
  std::vector<std::string> ids;
  // Iterates over a copy, since each removal takes an entry out of lines_. The lines disappear
  // from the remote at once, without waiting for the peer to confirm.
  for (auto* item : QList<FlingoedComponent*>(lines_)) {
    ids.push_back(item->model().id);
    removeFlingoedComponent(item);
  }
  // The shared pointer keeps the ids alive from one callback to the next, after this method has
  // returned.
  stopInTurn(std::make_shared<const std::vector<std::string>>(std::move(ids)), 0);
}

void FlingoHub::stopInTurn(std::shared_ptr<const std::vector<std::string>> ids, std::size_t i) {
  // Ends the chain, at once for an empty list. The result of each stop is not looked at, so one
  // failure does not keep the remaining lines from being stopped. Over TCP the callback runs
  // inside sendControl, so the calls nest by one level for each id.
  if (i >= ids->size()) return;
  // The next once this one is through.
  sendControl((*ids)[i], "stop", std::nullopt, [this, ids, i](bool) { stopInTurn(ids, i + 1); });
}

// --- Steering.

void FlingoHub::sendControl(const std::string& id, const std::string& task, const std::optional<nlohmann::json>& param,
                            std::function<void(bool ok)> done) {
  const auto started = std::chrono::steady_clock::now();
  auto fail = [&done] {
    if (done) done(false);
  };
  const std::string address = ipForRegion(ScreenRegion::Top);
  if (address.empty()) return fail();
  nlohmann::json object{{"id", id}, {"task", task}};
  if (param) object["param"] = *param;
  // Steering takes the TCP connection whenever it is ready for this address, without asking
  // pathFor as a hand-over does.
  if (FlingoConnection* connection = readyConnectionTo(address)) {
    object["method"] = "control";
    const bool sent = connection->send(std::move(object));
    if (done) done(sent);
    return;
  }
  const bool sent =
      request(address, QStringLiteral("/control"), object, [started, done, address](const PeerAnswer& answer) {
        if (!answer.ok) {
          DDLogCloud("Flingo Control: Could not send Request", LogLevel::notice);
          LOG_DEBUG("control at {}: {}", address, answer.statusText());
        }
        LOG_VERBOSE("flingo control send, Latency: {:f}",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (done) done(answer.ok);
      });
  // If the request was not started, its handler will not run, so done has to be called from here.
  if (!sent) fail();
}

void FlingoHub::sendControl(const QString& id, const QString& task, const QVariant& param) {
  // An invalid or null QVariant becomes none in jsonOf, and the message then has no "param" field
  // at all.
  sendControl(id.toStdString(), task.toStdString(), jsonOf(param));
}

void FlingoHub::sendPositionAndMirror(FlingoedComponent* item) {
  if (item) sendPositionAndMirror(item->model(), {});
}

void FlingoHub::sendPositionAndMirror(const FlingoComponentsModel& item, std::function<void()> done) {
  // Id and mirror are taken out of the item now, because the reference may no longer be valid when
  // the first answer arrives. The mirror is sent after the position has been dealt with, even if
  // that failed, so the two do not overtake each other.
  const std::string id = item.id;
  const nlohmann::json mirror = mirrorParam(item);
  sendControl(id, "position", positionParam(item), [this, id, mirror, done = std::move(done)](bool) {
    sendControl(id, "mirror", mirror, [done](bool) {
      if (done) done();
    });
  });
}

void FlingoHub::setBackground(FlingoBackgrounds background) {
  // The signal goes out only on a change, but the request below is sent each time, as the peer now
  // at that address may not have been told of this background yet.
  if (background != background_) {
    background_ = background;
    emit backgroundChanged();
  }
  const std::string address = ipForRegion(ScreenRegion::Top);
  if (address.empty()) return;
  request(address, QStringLiteral("/flingoBackground"),
          nlohmann::json{{"background", std::string(rawValue(background))}},
          [](const PeerAnswer&) { LOG_VERBOSE("send Screen Background"); });
}

void FlingoHub::setBackground(const QString& word) {
  // Goes through drawingVars_ and not directly to the overload above. A word that matches no case
  // is ignored.
  if (const auto background = keywordCase<FlingoBackgrounds>(word.toStdString()))
    drawingVars_->setBackground(*background);
}

void FlingoHub::simpleFlingo(const std::string& ip, FlingoType type, const std::optional<std::string>& url,
                             const std::optional<std::string>& data) {
  if (!isController()) return;
  // Only an ip in the discovered list is accepted, so the caller cannot send to an arbitrary
  // address. The comparison is exact, and a host name does not match.
  const bool discovered = std::any_of(screens_.screens().begin(), screens_.screens().end(),
                                      [&ip](const ScreenModel& s) { return s.ip == ip; });
  if (!discovered) {
    LOG_WARNING("Flingo: {} is no screen found by discovery; nothing is sent", ip);
    return;
  }
  nlohmann::json object{{"type", std::string(rawValue(type))}};
  // Data goes before a url when both are given, and the url is then neither checked nor sent. With
  // neither of them, nothing is sent.
  if (data) {
    object["data"] = encodeBase64(*data);
  } else if (url) {
    if (type == FlingoType::website && !isWebPageAddress(*url)) {
      LOG_WARNING("Flingo: a web page is handed over only by an http or https address");
      return;
    }
    object["url"] = *url;
  } else {
    return;
  }
  request(ip, QStringLiteral("/flingo"), object, [ip, object](const PeerAnswer& answer) {
    if (!answer.answered) DDLogCloud("Could not send Flingo call to Player: " + ip, LogLevel::notice);
    else if (answer.ok)
      LOG_INFO("Flingo send to: {} -> {}", ip, object.contains("data") ? std::string("(picture data)") : object.dump());
    else LOG_WARNING("Flingo: {} refused the hand-over: {}", ip, answer.statusText());
  });
}

void FlingoHub::getScreenShot(std::function<void(std::optional<QByteArray>)> done) {
  const std::string address = ipForRegion(ScreenRegion::Top);
  // Unlike in the other requests, done must be set here, since it is called without a test. It
  // runs once: from the answer, or from the line below when nothing was started.
  const bool started = !address.empty() && request(address, QStringLiteral("/getScreenShot"), std::nullopt,
                                                   [done](const PeerAnswer& answer) {
                                                     if (!answer.ok) return done(std::nullopt);
                                                     done(answer.body);
                                                   });
  if (!started) done(std::nullopt);
}

void FlingoHub::getScreenShot() {
  // A failure arrives at listeners as an empty array, because the signal has no separate way to
  // report it.
  getScreenShot([this](std::optional<QByteArray> jpeg) { emit screenShotReceived(jpeg.value_or(QByteArray())); });
}

// --- Sound.

void FlingoHub::playSound(float volume, bool transition) {
  if (!settings::flingoSoundActive.get() || !options_.soundFolder) return;
  std::filesystem::path file;
  std::error_code ec;
  if (transition) {
    file = *options_.soundFolder / kTransitionSound;
    if (!std::filesystem::is_regular_file(file, ec)) {
      LOG_ERROR("ERROR playing flingo sound: File not Found");
      return;
    }
  } else {
    // A missing or unreadable folder sets ec and gives an iterator already at its end, so it ends
    // up in the same branch as an empty folder.
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(*options_.soundFolder / "FlingoAudio", ec))
      if (e.is_regular_file(ec)) entries.push_back(e.path());
    if (entries.empty()) {
      // An empty or unreadable folder leaves the hand-over silent.
      if (!emptyFolderReported_) LOG_ERROR("ERROR playing flingo sound: File not Found");
      emptyFolderReported_ = true;
      return;
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    // The distribution includes both bounds, hence size() - 1; for an empty list this would wrap
    // around, which the return above rules out.
    file = entries[std::uniform_int_distribution<std::size_t>(0, entries.size() - 1)(random)];
  }
  // The last sound's player goes with the next.
  delete sound_;
  sound_ = new QSoundEffect(this);
  // Connected before setSource, so that an error raised while loading is heard. The handler holds
  // this effect and not the member, which may point to another one by then.
  connect(sound_, &QSoundEffect::statusChanged, this, [effect = sound_] {
    if (effect->status() == QSoundEffect::Error) LOG_ERROR("ERROR playing flingo sound");
  });
  sound_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  sound_->setVolume(std::clamp(volume, 0.0f, 1.0f));
  sound_->play();
}

}  // namespace oblanto
