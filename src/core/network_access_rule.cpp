/*
 * Decides from a URL, host name or address whether a request would reach this machine, and whether
 * a path stays inside a folder. isMediaAddress() hands file URLs to fileInsideFolder() and the
 * rest to isWebAddress(), which refuses what isPlayerApi() recognises by port and then by host.
 * The host check goes from cheap to dear: literal addresses and known names first, a resolver
 * lookup only when those give no answer. Addresses end in isThisMachineAddress(), which consults
 * an interface list shared by all threads under a mutex and read again once it is over five
 * seconds old.
 */
#include "core/network_access_rule.h"

#include <QHostAddress>
#include <QHostInfo>

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/network/interface_addresses.h"

namespace oblanto {
namespace {

// Interfaces come and go (DHCP, VPN): the list is read again at most this often.
constexpr std::chrono::seconds kAddressesMaxAge{5};

int defaultPort(const QString& scheme) {
  // These matter only for a URL without an explicit port; -1 never equals the API port, so other
  // schemes then never match.
  if (scheme == QLatin1String("https")) return 443;
  if (scheme == QLatin1String("http")) return 80;
  return -1;
}

// Without its scope, IPv4 inside IPv6 as IPv4.
QHostAddress plain(QHostAddress address) {
  address.setScopeId(QString());
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4) : address;
}

class MachineAddresses {
 public:
  bool contains(const QHostAddress& address) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!read_ || now - *read_ > kAddressesMaxAge) {
      addresses_.clear();
      if (auto records = readInterfaceAddresses()) {
        for (const auto& record : *records) {
          if (!record.address || (record.family != InterfaceAddressRecord::Family::ipv4 &&
                                  record.family != InterfaceAddressRecord::Family::ipv6))
            continue;
          QHostAddress a;
          if (a.setAddress(QString::fromStdString(*record.address))) addresses_.push_back(plain(a));
        }
      }
      hostName_ = QHostInfo::localHostName().toLower();
      read_ = now;
    }
    for (const QHostAddress& own : addresses_)
      if (own == address) return true;
    return false;
  }

  // Takes the same mutex as contains(), which rewrites hostName_ at each refresh. The name is in
  // lower case to match the lowered host in isThisMachineByName().
  QString hostName() {
    std::lock_guard lock(mutex_);
    if (!read_) hostName_ = QHostInfo::localHostName().toLower();
    return hostName_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> read_;
  std::vector<QHostAddress> addresses_;
  QString hostName_;
};

MachineAddresses& machine() {
  // Never deleted, so a thread still running while statics are destroyed finds it alive.
  static MachineAddresses* addresses = new MachineAddresses();
  return *addresses;
}

}  // namespace

bool isThisMachineAddress(const QHostAddress& address) {
  const QHostAddress a = plain(address);
  if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) || a == QHostAddress(QHostAddress::AnyIPv6))
    return true;
  // 0.0.0.0/8 is this host on Linux, whatever follows.
  if (a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 0) return true;
  return machine().contains(a);
}

namespace {

// The addresses a name resolves to, as a connection to it would find them (hosts file, DNS).
std::vector<QHostAddress> resolved(const QString& host) {
  std::vector<QHostAddress> addresses;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing one socket type avoids getting the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* i = found; i != nullptr; i = i->ai_next) addresses.emplace_back(i->ai_addr);
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace

// Trailing dots and case are dropped first, so "LOCALHOST." is matched as "localhost". A literal
// address is settled here either way and never gives none.
std::optional<bool> isThisMachineByName(const QString& rawHost) {
  QString host = rawHost.toLower();
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host.isEmpty()) return false;
  QHostAddress address;
  if (address.setAddress(host)) return isThisMachineAddress(address);
  if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
  const QString own = machine().hostName();
  if (!own.isEmpty() && (host == own || host == own + QLatin1String(".local"))) return true;
  return std::nullopt;
}

bool isThisMachine(const QString& host) {
  if (const auto known = isThisMachineByName(host)) return *known;
  // Any other name is judged by what it resolves to: a second name of 127.0.0.1 is this machine.
  for (const QHostAddress& a : resolved(host))
    if (isThisMachineAddress(a)) return true;
  return false;
}

bool isPlayerApi(const QUrl& url) {
  if (url.port(defaultPort(url.scheme())) != kPlayerApiPort) return false;
  return isThisMachine(url.host());
}

bool isWebAddress(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !url.host().isEmpty() && !isPlayerApi(url);
}

std::optional<std::filesystem::path> fileInsideFolder(const std::filesystem::path& folder,
                                                      const std::filesystem::path& file) {
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  const auto root = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  // Resolves links and ".." but accepts a tail that does not exist, so a file need not be there to
  // be judged.
  const auto target = std::filesystem::weakly_canonical(file.is_absolute() ? file : folder / file, ec);
  if (ec) return std::nullopt;
  auto r = root.begin();
  auto t = target.begin();
  // Whole components are compared, so /media/ab is not inside /media/a. With that folder, "../b/x"
  // becomes /media/b/x and differs at the third component.
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return std::nullopt;
  if (t == target.end()) return std::nullopt;
  return target;
}

bool isMediaAddress(const QUrl& url, const std::optional<std::filesystem::path>& mediaFolder) {
  if (url.isLocalFile()) {
    if (!mediaFolder || !url.host().isEmpty()) return false;
    return fileInsideFolder(*mediaFolder, std::filesystem::path(url.toLocalFile().toStdString())).has_value();
  }
  return isWebAddress(url);
}

QUrl addressFromText(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return {};
  return url;
}

}  // namespace oblanto
