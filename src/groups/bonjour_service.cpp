/*
 * Ties a role to its running parts: the peer listener with its DNS-SD advertisement, or the
 * browser whose finds go to the hub. Advertiser and browser share one DnsSdClient, which they
 * start on demand. For an actor, data runs from the listener's port and a fresh TXT record to the
 * advertiser; for a controller, from the browser's signals into the hub's screen list. Start, stop
 * and role calls pass through onMain, and the starting ones read the role setting again when they
 * run.
 */
#include "groups/bonjour_service.h"

#include <QThread>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "groups/dns_sd_advertiser.h"
#include "groups/dns_sd_browser.h"
#include "groups/dns_sd_client.h"
#include "groups/flingo_hub.h"
#include "groups/model/flingo_roles.h"

namespace oblanto {

BonjourService::BonjourService(Options options, FlingoHub& hub, FlingoPeerListener::Handler messages, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      hub_(hub),
      client_(std::make_unique<DnsSdClient>()),
      advertiser_(std::make_unique<DnsSdAdvertiser>(*client_)),
      browser_(std::make_unique<DnsSdBrowser>(*client_, kServiceType)) {
  FlingoPeerListener::Options listenerOptions;
  listenerOptions.peerSecret = options_.peerSecret;
  listenerOptions.isPeer = options_.isPeer;
  listener_ = std::make_unique<FlingoPeerListener>(std::move(listenerOptions), std::move(messages));
  listenerRetry_.setSingleShot(true);
  connect(&listenerRetry_, &QTimer::timeout, this, &BonjourService::configureAndStartBonjourServer);
  connect(browser_.get(), &DnsSdBrowser::added, this,
          [this](const DnsSdBrowser::Txt& txt, const ServiceEndpoint& endpoint) { hub_.setScreen(txt, endpoint); });
  connect(browser_.get(), &DnsSdBrowser::removed, this, [this](const DnsSdBrowser::Txt& txt) {
    // The hub drops screens by serial, so a record without one cannot be matched and is passed
    // over.
    const auto serial = txt.find("serial");
    if (serial == txt.end()) return;
    hub_.removeScreens(serial->second);
    // The selected screen may be the one that went: its containers are asked again.
    hub_.getContainer();
    const auto name = txt.find("name");
    LOG_INFO("Bonjour remove: {}", name != txt.end() ? name->second : "");
  });
  // The browser sends no removed signal per service when it ends, so the whole list is cleared
  // here.
  connect(browser_.get(), &DnsSdBrowser::cancelled, this, [this] {
    hub_.clearScreens();
    hub_.getContainer();
  });
}

BonjourService::~BonjourService() {
  // The library's objects go before the client that made them.
  browser_.reset();
  advertiser_.reset();
  listener_.reset();
  client_.reset();
}

// On the object's own thread the work runs before this returns; from another it is queued, so the
// caller cannot count on its result yet and the work must hold its data by value.
void BonjourService::onMain(std::function<void()> work) {
  if (QThread::currentThread() == thread()) return work();
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void BonjourService::start() {
  onMain([this] {
    const FlingoHalves halves = flingoHalvesAtStart(settings::flingoType.get(), settings::RegisteredBefore.get());
    if (halves.listener) configureAndStartBonjourServer();
    configureAndStartBonjourClient();
  });
}

std::map<std::string, std::string> BonjourService::txtRecord() const {
  std::map<std::string, std::string> txt;
  txt["serial"] = options_.serial;
  txt["name"] = options_.computerName ? options_.computerName() : std::string();
  txt["type"] = "macos_player";
  txt["host"] = options_.hostName ? options_.hostName() : std::string();
  std::string ip = options_.ipAddress ? options_.ipAddress() : std::string();
  if (ip == "0.0.0.0" || ip.empty()) ip = txt["host"];
  txt["ip"] = ip;
  return txt;
}

void BonjourService::configureAndStartBonjourServer() {
  onMain([this] {
    // Checked again here because a retry or a queued call may run after the role has changed.
    if (settings::flingoType.get() != "actor") return;
    listenerRetry_.stop();
    if (!listener_->listen()) {
      // Tried again after a pause that grows with every failure in a row, while still an actor.
      LOG_ERROR("Listener failed with {}, restarting", listener_->errorString());
      listenerRetry_.start(listenerBackoff_.next());
      return;
    }
    listenerBackoff_.succeeded();
    DnsSdAdvertiser::Service service;
    service.txt = txtRecord();
    // The advertised name is the computer name; a machine without one goes by its host name.
    service.name = !service.txt["name"].empty() ? service.txt["name"] : service.txt["host"];
    if (service.name.empty()) service.name = "Player " + options_.serial;
    service.type = kServiceType;
    service.port = listener_->port();
    LOG_INFO("listener.stateUpdateHandler ready on port {}", service.port);
    advertiser_->advertise(std::move(service));
  });
}

void BonjourService::stopBonjourServer() {
  onMain([this] {
    listenerRetry_.stop();
    // Clears the run of failures, so the next start begins with the shortest pause again.
    listenerBackoff_.succeeded();
    advertiser_->withdraw();
    listener_->close();
  });
}

void BonjourService::configureAndStartBonjourClient() {
  onMain([this] {
    if (settings::flingoType.get() == "controller") browser_->start();
  });
}

void BonjourService::stopBonjourClient() {
  onMain([this] { browser_->stop(); });
}

// The halves come from the argument, but the starting calls check the stored flingoType, so the
// setting has to hold the new role before this work runs.
void BonjourService::applyRole(const std::string& role) {
  onMain([this, role] {
    const FlingoHalves halves = flingoHalvesFor(role);
    if (halves.listener) configureAndStartBonjourServer();
    else stopBonjourServer();
    if (halves.browser) configureAndStartBonjourClient();
    else stopBonjourClient();
  });
}

// Tells what was asked for, not what the network sees: true also while the daemon is away or a
// registration waits for its retry.
bool BonjourService::advertising() const { return advertiser_->advertising(); }
bool BonjourService::browsing() const { return browser_->browsing(); }

}  // namespace oblanto
