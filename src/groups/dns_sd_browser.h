#pragma once

// Browses for one DNS-SD service type over IPv4 and resolves every service that comes: its TXT
// record and the address and port the resolver found. A service that goes is reported by the
// serial its record carried.

#include <QObject>
#include <QTimer>

#include <map>
#include <string>
#include <tuple>

#include "groups/model/flingo_peer_records.h"
#include "groups/model/retry_backoff.h"

struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace oblanto {

class DnsSdClient;

class DnsSdBrowser final : public QObject {
  Q_OBJECT

 public:
  using Txt = std::map<std::string, std::string>;

  DnsSdBrowser(DnsSdClient& client, std::string type, QObject* parent = nullptr);
  ~DnsSdBrowser() override;

  void start();
  // Ends browsing; `cancelled` follows.
  void stop();
  bool browsing() const { return wanted_; }

 signals:
  void added(const oblanto::DnsSdBrowser::Txt& txt, const oblanto::ServiceEndpoint& endpoint);
  void removed(const oblanto::DnsSdBrowser::Txt& txt);
  // Browsing ended (stopped, or the daemon went): every service is gone with it.
  void cancelled();

 private:
  // interface, protocol, name, type, domain
  using Key = std::tuple<int, int, std::string, std::string, std::string>;
  struct Entry {
    AvahiServiceResolver* resolver = nullptr;
    bool resolved = false;
    Txt txt;
  };

  void browseNow();
  void drop(bool clientGone);
  void retryLater(const char* why);
  static void onBrowse(AvahiServiceBrowser* browser, int interface, int protocol, int event, const char* name,
                       const char* type, const char* domain, int flags, void* self);
  static void onResolve(AvahiServiceResolver* resolver, int interface, int protocol, int event, const char* name,
                        const char* type, const char* domain, const char* host, const void* address, std::uint16_t port,
                        void* txt, int flags, void* self);

  DnsSdClient& client_;
  std::string type_;
  AvahiServiceBrowser* browser_ = nullptr;
  std::map<Key, Entry> entries_;
  bool wanted_ = false;
  bool warned_ = false;
  RetryBackoff backoff_;
  QTimer retry_;
};

}  // namespace oblanto
