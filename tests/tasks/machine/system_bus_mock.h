/*
 * Starts a private D-Bus daemon and four mock service processes, and holds the Qt connection that
 * tests use to steer and question them. The constructor reads the daemon's address and passes it
 * on to the mocks and the connection. A test must then see ready() return true before it uses the
 * rest, since that call waits for the services and adds methods to them. After the code under test
 * has run against address(), calls(), methods() and property() show what reached each service. The
 * destructor takes everything down in the opposite order.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace oblanto::testing {

// A private bus that stands for the system bus, with systemd's services played by
// python-dbusmock: logind, timedated and systemd from its templates, hostnamed as a plain mock.
// The calls each service received are read back with the mock's GetCalls.
class SystemBusMock {
 public:
  struct Call {
    std::string method;
    QVariantList arguments;
  };

  SystemBusMock() {
    // --print-address=1 puts the address on standard output, where readLine() below finds it.
    // --nofork keeps the daemon as this very child, so that stop() ends the right process.
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // Without an address nothing else is started and connection_ stays null, which ready() reports
    // as false.
    if (!bus_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    startMock("logind", {"--template", "logind"});
    startMock("timedated", {"--template", "timedated"});
    startMock("systemd", {"--template", "systemd"});
    startMock("hostnamed", {"org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.hostname1"});
    // Qt keeps connections by name for the whole process. The destructor gives the name back, so
    // mocks may follow one another but not overlap.
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "system-bus-mock"));
  }
  ~SystemBusMock() {
    // The handle goes before the named connection is closed, and the mocks end before the daemon
    // they are clients of.
    connection_.reset();
    QDBusConnection::disconnectFromBus("system-bus-mock");
    for (auto& mock : mocks_) stop(*mock);
    stop(bus_);
  }

  // Every service answers, and the methods the templates lack are added.
  bool ready() {
    if (!connection_ || !connection_->isConnected()) return false;
    for (const char* name : {"org.freedesktop.login1", "org.freedesktop.timedate1", "org.freedesktop.systemd1",
                             "org.freedesktop.hostname1"}) {
      bool up = false;
      // 400 tries with 25 ms between them give each service about ten seconds to come up.
      for (int i = 0; i < 400 && !up; ++i) {
        up = connection_->interface()->isServiceRegistered(name).value();
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      if (!up) return false;
    }
    // This needs the names to be registered, as AddMethod is a call to the mock itself. The
    // strings are the input signature, the output signature and the Python body, where "ret" is
    // what the method answers: "st" takes a string and an unsigned 64-bit number.
    return addMethod(hostnamed(), "org.freedesktop.hostname1", "SetPrettyHostname", "sb", "", "") &&
           addMethod(systemd(), "org.freedesktop.systemd1.Manager", "RestartUnit", "ss", "o",
                     "ret = dbus.ObjectPath('/org/freedesktop/systemd1/job/1')") &&
           addMethod(logind(), "org.freedesktop.login1.Manager", "ScheduleShutdown", "st", "", "") &&
           addMethod(logind(), "org.freedesktop.login1.Manager", "CancelScheduledShutdown", "", "b", "ret = True");
  }

  struct Service {
    const char* name;
    const char* path;
  };
  static Service logind() { return {"org.freedesktop.login1", "/org/freedesktop/login1"}; }
  static Service timedated() { return {"org.freedesktop.timedate1", "/org/freedesktop/timedate1"}; }
  static Service systemd() { return {"org.freedesktop.systemd1", "/org/freedesktop/systemd1"}; }
  static Service hostnamed() { return {"org.freedesktop.hostname1", "/org/freedesktop/hostname1"}; }

  // Needs a connection, so call it only after ready() has returned true.
  QDBusConnection& bus() { return *connection_; }
  // For a program's own system bus: DBUS_SYSTEM_BUS_ADDRESS.
  const QString& address() const { return address_; }

  // Makes a method answer with a D-Bus error from now on (polkit's refusal, say).
  bool failMethod(Service service, const char* interface, const char* method, const char* in, const char* error) {
    // The error name is pasted into Python source between single quotes, so it must hold no quote
    // itself.
    return addMethod(service, interface, method, in, "",
                     std::string("raise dbus.exceptions.DBusException('refused', name='") + error + "')");
  }

  // An empty list stands for no calls and also for a failed GetCalls, so a test that expects none
  // should have checked ready() first.
  std::vector<Call> calls(Service service) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service.name, service.path, "org.freedesktop.DBus.Mock", "GetCalls");
    const QDBusMessage reply = connection_->call(message, QDBus::Block, 10000);
    std::vector<Call> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
    // The reply is an array of (time, name, array of variants). QDBusArgument reads strictly in
    // order, so the time is taken out though it is dropped, and each begin needs its matching end.
    list.beginArray();
    while (!list.atEnd()) {
      qulonglong time = 0;
      QString method;
      QVariantList arguments;
      list.beginStructure();
      list >> time >> method;
      list.beginArray();
      while (!list.atEnd()) {
        QDBusVariant v;
        list >> v;
        arguments << v.variant();
      }
      list.endArray();
      list.endStructure();
      out.push_back({method.toStdString(), arguments});
    }
    list.endArray();
    return out;
  }
  std::vector<std::string> methods(Service service) {
    std::vector<std::string> names;
    for (const auto& c : calls(service)) names.push_back(c.method);
    return names;
  }
  // Gives an invalid QVariant when the service answers with an error.
  QVariant property(Service service, const char* interface, const char* name) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service.name, service.path, "org.freedesktop.DBus.Properties", "Get");
    message << QString(interface) << QString(name);
    const QDBusMessage reply = connection_->call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
  }

 private:
  // Returns without waiting for the process; ready() finds out whether it came up.
  void startMock(const char* name, QStringList arguments) {
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point at the private bus, so a mock cannot land on a real one. Only the
    // child's environment changes, not the test's own.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    mock->setProcessEnvironment(env);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->setObjectName(name);
    // Debian's interpreter: it sees Debian's python modules.
    mock->start("/usr/bin/python3", QStringList{"-m", "dbusmock", "--system"} + arguments);
    mocks_.push_back(std::move(mock));
  }
  bool addMethod(Service service, const char* interface, const char* method, const char* in, const char* out,
                 const std::string& code) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service.name, service.path, "org.freedesktop.DBus.Mock", "AddMethod");
    message << QString(interface) << QString(method) << QString(in) << QString(out) << QString::fromStdString(code);
    return connection_->call(message, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
  }
  // Asks first and kills after five seconds. The last wait lets the process be collected before
  // its QProcess is destroyed.
  static void stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(5000);
  }

  QProcess bus_;
  std::vector<std::unique_ptr<QProcess>> mocks_;
  QString address_;
  std::unique_ptr<QDBusConnection> connection_;
};

}  // namespace oblanto::testing
