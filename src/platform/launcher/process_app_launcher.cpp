/*
 * Starts programs as child processes and reports through the event loop whether the start worked.
 * A given program goes straight into a ChildProgram; a document goes into an OpenedDocument, which
 * asks xdg-mime for the desktop entry of the file's type, turns the entry into a command and
 * starts a ChildProgram with the same callback. Both handles own their processes, so dropping one
 * kills what it started and cancels an answer still queued. Windows are raised by the child's
 * process number, through an X11 window list created on first need.
 */
#include "platform/launcher/process_app_launcher.h"

#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "base/logging/log.h"
#include "platform/launcher/desktop_entry.h"
#include "platform/network/application_proxy.h"
#include "platform/window_list_x11.h"

namespace oblanto {
namespace {

constexpr int kEndWaitMs = 5000;
constexpr int kQueryWaitMs = 10000;
constexpr qint64 kLongestEntry = 256 * 1024;

// Neither a terminal nor the player's log: the program reads nothing and writes into nothing
// that could fill up.
void detachTerminal(QProcess& process) {
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
}

class ChildProgram final : public LaunchedProgram {
 public:
  ChildProgram(const QString& program, const QStringList& arguments, AppLauncher::Done done) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(ApplicationProxy::childEnvironment());
    detachTerminal(process_);
    // Queued: the answer never comes from inside the start, and never after the handle is gone.
    QObject::connect(
        &process_, &QProcess::started, &process_, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    // QProcess also signals a later crash or kill here. Only a failed start is passed on, or a
    // program already reported as started would be answered a second time.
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
    // Still running here means the wait inside forceTerminate() ran out, so this grants a second
    // one of the same length.
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(kEndWaitMs);
  }

  // A process still starting does not count as running, so processId() gives 0 until the start has
  // gone through.
  bool isRunning() const override { return process_.state() == QProcess::Running; }
  std::int64_t processId() const override { return isRunning() ? process_.processId() : 0; }
  void forceTerminate() override {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    // Blocks the calling thread for up to five seconds, so that QProcess normally knows of the end
    // by the time this returns.
    process_.waitForFinished(kEndWaitMs);
  }

 private:
  QProcess process_;
};

// A file opened with the program the desktop names for its type (xdg-mime, then that program's
// .desktop entry), started as a child once known.
class OpenedDocument final : public LaunchedProgram {
 public:
  OpenedDocument(const std::filesystem::path& file, AppLauncher::Done done)
      : file_(QString::fromStdString(file.string())),
        type_(QMimeDatabase().mimeTypeForFile(file_).name()),
        done_(std::move(done)) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
      report("no xdg-mime to find the program for " + type_.toStdString());
      return;
    }
    query_.setProgram(xdgMime);
    query_.setArguments({QStringLiteral("query"), QStringLiteral("default"), type_});
    query_.setStandardInputFile(QProcess::nullDevice());
    query_.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&query_, &QProcess::finished, &query_,
                     [this](int code, QProcess::ExitStatus status) { answered(code, status); });
    // A query that fails to start never emits finished, so the answer has to come from here. Other
    // errors are left to finished, or the failure would be reported twice.
    QObject::connect(&query_, &QProcess::errorOccurred, &query_, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) report("xdg-mime: " + query_.errorString().toStdString());
    });
    waited_.setSingleShot(true);
    // The kill ends the query with a crash status, which answered() reports as an error, so a
    // hanging xdg-mime still leads to an answer.
    QObject::connect(&waited_, &QTimer::timeout, &query_, [this] { query_.kill(); });
    waited_.start(kQueryWaitMs);
    query_.start();
  }
  ~OpenedDocument() override { endQuery(); }

  bool isRunning() const override { return child_ && child_->isRunning(); }
  std::int64_t processId() const override { return child_ ? child_->processId() : 0; }
  void forceTerminate() override {
    // A program found after this starts no more.
    endQuery();
    if (child_) child_->forceTerminate();
  }

 private:
  void endQuery() {
    waited_.stop();
    // Disconnected before the kill: its finished signal would otherwise run answered() and report
    // a failure for a handle being ended on purpose.
    query_.disconnect();
    if (query_.state() == QProcess::NotRunning) return;
    query_.kill();
    query_.waitForFinished(kEndWaitMs);
  }
  // Queued: never from inside the constructor, never after the handle is gone.
  void report(std::string error) {
    // With query_ as the context, Qt drops the queued call when the handle is destroyed first. The
    // lambda holds copies of the callback and the text, so it needs nothing else of this object.
    QMetaObject::invokeMethod(
        &query_, [done = done_, error = std::move(error)] { done(error); }, Qt::QueuedConnection);
  }
  void answered(int code, QProcess::ExitStatus status) {
    waited_.stop();
    query_.disconnect();
    const QString id = QString::fromUtf8(query_.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (status != QProcess::NormalExit || code != 0 || id.isEmpty()) {
      report("no program opens " + type_.toStdString() + " files on this player");
      return;
    }
    // Only a plain file name ending in .desktop is looked up: viewer.desktop is searched for in
    // the applications folders, while ../viewer.desktop or viewer leaves the path empty and is
    // reported as not installed.
    const QString entryPath = id.contains(QLatin1Char('/')) || !id.endsWith(QLatin1String(".desktop"))
                                  ? QString()
                                  : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile entryFile(entryPath);
    if (entryPath.isEmpty() || !entryFile.open(QIODevice::ReadOnly)) {
      report("the program " + id.toStdString() + " for " + type_.toStdString() + " files is not installed");
      return;
    }
    // At most 262144 bytes are read; a longer entry is parsed from that beginning alone.
    const auto entry = DesktopEntry::parse(entryFile.read(kLongestEntry).toStdString());
    const auto command = entry ? entry->commandFor(file_.toStdString(), entryPath.toStdString())
                               : std::optional<std::vector<std::string>>();
    if (!command) {
      report(id.toStdString() + " names no command that can be run");
      return;
    }
    QString program = QString::fromStdString(command->front());
    // A bare name is searched for in PATH and comes back empty when not found. An absolute path is
    // taken as it is, and if it cannot run, the child's failed start reports it.
    if (!program.startsWith(QLatin1Char('/'))) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty()) {
      report(command->front() + " of " + id.toStdString() + " is not installed");
      return;
    }
    QStringList arguments;
    for (auto word = command->begin() + 1; word != command->end(); ++word) arguments << QString::fromStdString(*word);
    LOG_INFO("{} opens {} with {}", id.toStdString(), file_.toStdString(), program.toStdString());
    // From here the child gives the answer; the failures above return before this point, so done_
    // hears only one outcome.
    child_ = std::make_unique<ChildProgram>(program, arguments, done_);
  }

  // Must stay declared before type_, whose initialiser reads it: members are initialised in the
  // order of declaration.
  QString file_;
  QString type_;
  AppLauncher::Done done_;
  QProcess query_;
  QTimer waited_;
  std::unique_ptr<ChildProgram> child_;
};

}  // namespace

ProcessAppLauncher::ProcessAppLauncher() = default;
ProcessAppLauncher::~ProcessAppLauncher() = default;

std::unique_ptr<LaunchedProgram> ProcessAppLauncher::start(const std::filesystem::path& program,
                                                           const std::optional<std::string>& argument, Done done) {
  QStringList arguments;
  // An empty string still counts as an argument and is passed on as an empty word; only none
  // starts the program without one.
  if (argument) arguments << QString::fromStdString(*argument);
  return std::make_unique<ChildProgram>(QString::fromStdString(program.string()), arguments, std::move(done));
}

std::unique_ptr<LaunchedProgram> ProcessAppLauncher::open(const std::filesystem::path& file, Done done) {
  return std::make_unique<OpenedDocument>(file, std::move(done));
}

X11WindowList& ProcessAppLauncher::windows() {
  if (!windows_) windows_ = std::make_unique<X11WindowList>();
  return *windows_;
}

bool ProcessAppLauncher::raiseWindowsOf(const LaunchedProgram& program) {
  // The running check also keeps process number 0, which an ended program gives, out of the window
  // search.
  if (!hasFocusControl() || !program.isRunning()) return false;
  return windows().activateWindowsOf(program.processId());
}

bool ProcessAppLauncher::hasFocusControl() const {
  // A Wayland compositor gives no client the focus of another.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return false;
  // The cast is needed because windows() may create the list on this first call. Coming after the
  // Wayland check, it creates none there.
  return const_cast<ProcessAppLauncher*>(this)->windows().connected();
}

}  // namespace oblanto
