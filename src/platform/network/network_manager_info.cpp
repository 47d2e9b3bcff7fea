/*
 * Asks NetworkManager over D-Bus, with blocking calls, how interfaces get their IPv4 configuration
 * and what their Wi-Fi links look like. It follows object paths: from a device to its active
 * connection, from there to the saved connection and the access point, and on to the access
 * point's properties. A later step that gets no answer leaves its fields unset and the walk goes
 * on. Without the bus, the service or the device list there is no result at all.
 */
#include "platform/network/network_manager_info.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include "base/logging/log.h"

namespace oblanto {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
// Applies to each call. A Wi-Fi device can take five of them, so a service that stops answering
// can hold read() for about 10 seconds per device.
constexpr int kCallTimeoutMs = 2000;
constexpr unsigned kWifiDevice = 2;

// Fetches all properties of one interface in a single round trip. The map arrives as an undecoded
// QDBusArgument and has to be streamed out.
std::optional<QVariantMap> properties(QDBusConnection& bus, const QString& path, const char* interface) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, "org.freedesktop.DBus.Properties", "GetAll");
  call << QString::fromLatin1(interface);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariantMap map;
  reply.arguments().front().value<QDBusArgument>() >> map;
  return map;
}

// D-Bus has no null object path, and NetworkManager sends "/" for "no object". That, a missing
// property and a value of another type all become an empty string, so callers need one test.
QString objectPath(const QVariant& value) {
  const QString path = value.value<QDBusObjectPath>().path();
  return path == "/" ? QString() : path;
}

// ipv4.method of a saved connection's settings (a{sa{sv}}).
std::optional<std::string> ipv4Method(QDBusConnection& bus, const QString& connection) {
  const QDBusMessage reply = bus.call(
      QDBusMessage::createMethodCall(kService, connection, "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings"),
      QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // Must be const: the const overloads of beginMap and beginMapEntry read, while the others are
  // for writing an argument.
  const QDBusArgument settings = reply.arguments().front().value<QDBusArgument>();
  std::optional<std::string> method;
  settings.beginMap();
  while (!settings.atEnd()) {
    QString group;
    QVariantMap values;
    settings.beginMapEntry();
    // Key and value are both taken out for every group, also the unwanted ones, because the
    // argument can only be read in sequence.
    settings >> group >> values;
    settings.endMapEntry();
    if (group == "ipv4" && values.contains("method")) method = values.value("method").toString().toStdString();
  }
  settings.endMap();
  return method;
}

// None for a missing or non-numeric property, so a reported 0, as in Flags, stays distinct from no
// report.
template <class T>
std::optional<T> number(const QVariantMap& map, const char* key) {
  if (!map.contains(key)) return std::nullopt;
  bool ok = false;
  const auto value = map.value(key).toULongLong(&ok);
  if (!ok) return std::nullopt;
  return T(value);
}

}  // namespace

NetworkManagerInfo::NetworkManagerInfo() : NetworkManagerInfo(QDBusConnection::systemBus()) {}
NetworkManagerInfo::NetworkManagerInfo(QDBusConnection bus) : bus_(std::move(bus)) {}

std::optional<NetworkServiceInfo> NetworkManagerInfo::read() {
  // A machine that does not run NetworkManager ends here, without a warning in the log.
  if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(kService).value())
    return std::nullopt;
  const QDBusMessage devicesReply = bus_.call(
      QDBusMessage::createMethodCall(kService, "/org/freedesktop/NetworkManager", kService, "GetDevices"), QDBus::Block,
      kCallTimeoutMs);
  if (devicesReply.type() != QDBusMessage::ReplyMessage || devicesReply.arguments().isEmpty()) {
    // Warns once per run of failures; the next device list that arrives resets the flag.
    if (!failureLogged_) LOG_WARNING("NetworkManager did not list its devices: {}", devicesReply.errorMessage().toStdString());
    failureLogged_ = true;
    return std::nullopt;
  }
  failureLogged_ = false;
  QList<QDBusObjectPath> devices;
  devicesReply.arguments().front().value<QDBusArgument>() >> devices;

  NetworkServiceInfo info;
  for (const QDBusObjectPath& device : devices) {
    auto props = properties(bus_, device.path(), "org.freedesktop.NetworkManager.Device");
    if (!props) continue;
    const std::string name = props->value("Interface").toString().toStdString();
    if (name.empty()) continue;
    QString accessPoint;
    // Comes before the Wi-Fi test below, so wired interfaces get their IPv4 method recorded too.
    if (const QString active = objectPath(props->value("ActiveConnection")); !active.isEmpty())
      if (auto connection = properties(bus_, active, "org.freedesktop.NetworkManager.Connection.Active")) {
        if (const QString saved = objectPath(connection->value("Connection")); !saved.isEmpty())
          if (auto method = ipv4Method(bus_, saved)) info.ipv4Methods[name] = *method;
        // For a Wi-Fi connection this is the access point it was activated with. It serves as a
        // fallback when the wireless properties name no active one.
        accessPoint = objectPath(connection->value("SpecificObject"));
      }
    if (props->value("DeviceType").toUInt() != kWifiDevice) continue;
    WifiInterfaceInfo wifi;
    wifi.interfaceName = name;
    if (auto wireless = properties(bus_, device.path(), "org.freedesktop.NetworkManager.Device.Wireless")) {
      // The bitrate comes in kbit/s: 866700 becomes 866.7.
      if (auto kbits = number<std::uint32_t>(*wireless, "Bitrate")) wifi.bitrateMbps = *kbits / 1000.0;
      if (const QString ap = objectPath(wireless->value("ActiveAccessPoint")); !ap.isEmpty()) accessPoint = ap;
    }
    if (!accessPoint.isEmpty())
      if (auto ap = properties(bus_, accessPoint, "org.freedesktop.NetworkManager.AccessPoint")) {
        // An SSID is a string of raw bytes, not necessarily text, so it is copied undecoded.
        const QByteArray ssid = ap->value("Ssid").toByteArray();
        if (!ssid.isEmpty()) wifi.ssid = ssid.toStdString();
        if (const QString bssid = ap->value("HwAddress").toString(); !bssid.isEmpty()) wifi.bssid = bssid.toStdString();
        wifi.flags = number<std::uint32_t>(*ap, "Flags");
        wifi.wpaFlags = number<std::uint32_t>(*ap, "WpaFlags");
        wifi.rsnFlags = number<std::uint32_t>(*ap, "RsnFlags");
        wifi.frequencyMHz = number<std::uint32_t>(*ap, "Frequency");
      }
    // Added also when the interface is not connected, with the access point fields unset.
    info.wifi.push_back(std::move(wifi));
  }
  return info;
}

}  // namespace oblanto
