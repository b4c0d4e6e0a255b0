/*
 * Starts a dbus-daemon for this process alone and runs command-line clients against the player on
 * it. RunOnPrivateBus sets the order: daemon up, address exported, application made, connection
 * and playerctl checked, then the tests. Clients and the monitor are child processes that are
 * waited for with the event loop running, because the player answering them lives in this process.
 */
#include "support/qt/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

namespace orvane::test {

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.orvane_player");
const QString kObject = QStringLiteral("/org/mpris/MediaPlayer2");

extern "C" char** environ;

std::vector<std::string> Strings(const QStringList& list) {
  std::vector<std::string> strings;
  for (const QString& s : list) strings.push_back(s.toStdString());
  return strings;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  daemon_ = std::make_unique<ChildProcess>(
      "dbus-daemon", std::vector<std::string>{"--session", "--address=unix:path=" + dir_.At("bus"),
                                              "--nofork", "--print-address"});
  if (!daemon_->started()) {
    failure_ = QStringLiteral("dbus-daemon could not be started (package dbus-daemon)");
    return;
  }
  // It prints its address once it listens.
  const QDeadlineTimer deadline(10000);
  std::string printed;
  // Waits for the whole line, since a read may catch only part of the address. The loop also ends
  // at the deadline or when the daemon exits, so the newline is looked for again below to tell
  // success from failure.
  while (printed.find('\n') == std::string::npos && !deadline.hasExpired() && daemon_->Running()) {
    QThread::msleep(10);
    printed = daemon_->Output();
  }
  if (printed.find('\n') == std::string::npos) {
    failure_ =
        QStringLiteral("dbus-daemon did not listen: ") + QString::fromStdString(daemon_->Errors());
    return;
  }
  address_ = QString::fromStdString(printed.substr(0, printed.find('\n'))).trimmed();
  WatchDaemon();
}

PrivateSessionBus::~PrivateSessionBus() {
  // The watcher goes first, so that it never signals a PID the system has given to another.
  if (watcher_ > 0) {
    kill(watcher_, SIGKILL);
    waitpid(watcher_, nullptr, 0);
  }
  // Closed only after the watcher is gone: closing it earlier would end the watcher's read and let
  // it send its own kill.
  if (watched_ >= 0) close(watched_);
  daemon_.reset();
}

void PrivateSessionBus::WatchDaemon() {
  int ends[2];
  // Close-on-exec keeps other children from inheriting the writing end; a copy held by one of them
  // would keep the pipe open after this process is gone, and the watcher would wait on. The dup2
  // onto descriptor 0 does not carry the flag, so the shell keeps its input. Without a pipe there
  // is no watcher, and the destructor alone stops the daemon.
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  // `read` returns at the pipe's end of file, which comes when this process has gone.
  std::string script = "read -r _; kill " + std::to_string(daemon_->pid());
  // The argument array takes writable char pointers, so the words are kept in named strings that
  // outlive the spawn.
  std::string sh = "sh", c = "-c";
  char* argv[] = {sh.data(), c.data(), script.data(), nullptr};
  // -1 makes the destructor skip the kill; a PID of -1 passed to kill would address every process
  // it may signal.
  if (posix_spawnp(&watcher_, "sh", &actions, nullptr, argv, environ) != 0) watcher_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  watched_ = ends[1];
}

void PrivateSessionBus::Export() const {
  // The last argument replaces an address already in the environment, such as the desktop
  // session's.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit().constData(), 1);
}

ClientRun RunClient(const QString& program, const QStringList& arguments, int timeoutMs) {
  ClientRun run;
  ChildProcess client(program.toStdString(), Strings(arguments));
  if (!client.started()) {
    run.err = program + QStringLiteral(" could not be started");
    return run;
  }
  // qWaitFor handles events between checks. A blocking wait would keep the player from replying,
  // and the client would hang until its timeout.
  run.finished = QTest::qWaitFor([&] { return !client.Running(); }, timeoutMs);
  // Also reached after a timeout, when the client still runs; `finished` stays false then, and the
  // output gathered so far is returned.
  client.Stop();
  run.exitCode = client.ExitCode().value_or(-1);
  run.out = QString::fromStdString(client.Output());
  run.err = QString::fromStdString(client.Errors());
  return run;
}

ClientRun Playerctl(const QStringList& arguments) {
  return RunClient(QStringLiteral("playerctl"), QStringList{"-p", "orvane_player"} + arguments);
}

ClientRun CallPlayer(const QString& method, const QStringList& arguments) {
  return RunClient(
      QStringLiteral("dbus-send"),
      QStringList{"--session", "--print-reply", "--dest=" + kService, kObject, method} + arguments);
}

ClientRun GetAllProperties(const QString& interface) {
  return CallPlayer(QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                    {QStringLiteral("string:") + interface});
}

bool SignalWatch::Start() {
  monitor_ = std::make_unique<ChildProcess>(
      "dbus-monitor",
      std::vector<std::string>{"--session", "type='signal',path='" + kObject.toStdString() +
                                                "',interface='org.freedesktop.DBus.Properties',"
                                                "member='PropertiesChanged'"});
  if (!monitor_->started()) return false;
  // The monitor tells its own name's loss once it watches.
  return QTest::qWaitFor(
      [&] { return monitor_->Output().find("member=NameLost") != std::string::npos; }, 10000);
}

QString SignalWatch::Stop() {
  // Without an earlier Start there is nothing to stop, and the result is empty.
  if (!monitor_) return {};
  QTest::qWait(200);  // what was sent last reaches the monitor
  monitor_->Stop();
  return QString::fromStdString(monitor_->Output());
}

int RunOnPrivateBus(int argc, char** argv, const std::function<int()>& run) {
  // Declared before the application, so it is destroyed after it and the daemon outlives the
  // application's use of the bus.
  PrivateSessionBus bus;
  if (bus.address().isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(bus.failure()));
    return 1;
  }
  bus.Export();
  QApplication app(argc, argv);
  // The first use of the session bus here, after Export, so Qt connects to the private address.
  if (!QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "the private session bus does not answer\n");
    return 1;
  }
  // A program that cannot be started leaves exitCode at -1, so this one test covers both a missing
  // and a failing playerctl.
  if (RunClient(QStringLiteral("playerctl"), {"--version"}).exitCode != 0) {
    std::fprintf(stderr, "playerctl is missing (Debian package playerctl)\n");
    return 1;
  }
  return run();
}

}  // namespace orvane::test
