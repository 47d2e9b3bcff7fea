#include "platform/launcher/process_app_launcher.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "base/logging/log.h"
#include "platform/network/application_proxy.h"
#include "platform/window_list_x11.h"

namespace oblanto {
namespace {

constexpr int kEndWaitMs = 5000;

// Neither a terminal nor the player's log: the program reads nothing and writes into nothing
// that could fill up.
void detachTerminal(QProcess& process) {
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
}

class ChildProgram final : public LaunchedProgram {
 public:
  ChildProgram(const std::filesystem::path& program, const std::optional<std::string>& argument,
               AppLauncher::Done done) {
    process_.setProgram(QString::fromStdString(program.string()));
    if (argument) process_.setArguments({QString::fromStdString(*argument)});
    process_.setProcessEnvironment(ApplicationProxy::childEnvironment());
    detachTerminal(process_);
    // Queued: the answer never comes from inside the start, and never after the handle is gone.
    QObject::connect(
        &process_, &QProcess::started, &process_, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    QObject::connect(
        &process_, &QProcess::errorOccurred, &process_,
        [this, done](QProcess::ProcessError error) {
          if (error == QProcess::FailedToStart) done(process_.errorString().toStdString());
        },
        Qt::QueuedConnection);
    process_.start();
  }
  ~ChildProgram() override {
    forceTerminate();
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(kEndWaitMs);
  }

  bool isRunning() const override { return process_.state() == QProcess::Running; }
  std::int64_t processId() const override { return isRunning() ? process_.processId() : 0; }
  void forceTerminate() override {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(kEndWaitMs);
  }

 private:
  QProcess process_;
};

}  // namespace

ProcessAppLauncher::ProcessAppLauncher() = default;
ProcessAppLauncher::~ProcessAppLauncher() = default;

std::unique_ptr<LaunchedProgram> ProcessAppLauncher::start(const std::filesystem::path& program,
                                                           const std::optional<std::string>& argument, Done done) {
  return std::make_unique<ChildProgram>(program, argument, std::move(done));
}

void ProcessAppLauncher::open(const std::filesystem::path& file, const Done& done) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    done("no xdg-open to open the file with");
    return;
  }
  QProcess process;
  process.setProgram(opener);
  process.setArguments({QString::fromStdString(file.string())});
  process.setProcessEnvironment(ApplicationProxy::childEnvironment());
  detachTerminal(process);
  if (!process.startDetached()) {
    done(process.errorString().toStdString());
    return;
  }
  done(std::nullopt);
}

X11WindowList& ProcessAppLauncher::windows() {
  if (!windows_) windows_ = std::make_unique<X11WindowList>();
  return *windows_;
}

bool ProcessAppLauncher::raiseWindowsOf(const LaunchedProgram& program) {
  if (!hasFocusControl() || !program.isRunning()) return false;
  return windows().activateWindowsOf(program.processId());
}

bool ProcessAppLauncher::hasFocusControl() const {
  // A Wayland compositor gives no client the focus of another.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return false;
  return const_cast<ProcessAppLauncher*>(this)->windows().connected();
}

}  // namespace oblanto
