#pragma once
// A private session bus for the tests of the media-key interface, and the real command-line
// clients that talk to the player over it (playerctl, dbus-send, dbus-monitor). Clients run as
// child processes while the test's event loop goes on, since the player they talk to is the
// window in this very process.

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

#include "support/child_process.h"

namespace orvane::test {

// dbus-daemon on a socket in a folder of its own, stopped by its PID at the end. Should this
// process end without running its destructors (a sanitizer's report, a crash), a watcher stops
// the daemon all the same: it waits on a pipe that only this process holds open.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the daemon did not start; `failure` then says why.
  const QString& address() const { return address_; }
  const QString& failure() const { return failure_; }
  // Points this process (and the children it starts) at the bus. Must come before anything
  // in the process connects to a session bus, since Qt keeps its first connection.
  void Export() const;

 private:
  void WatchDaemon();

  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  pid_t watcher_ = -1;
  int watched_ = -1;  // the pipe's end this process holds
  QString address_;
  QString failure_;
};

// A Qt Test program's main on a private session bus: the bus first (Qt connects to a session bus
// once per process, and keeps it), then the application, then `run`, which makes the test object
// and runs it with QTest::qExec. Status 1, with a line saying why, when the bus or playerctl is
// missing.
int RunOnPrivateBus(int argc, char** argv, const std::function<int()>& run);

struct ClientRun {
  bool finished = false;  // within the time allowed
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs `program` with `arguments` to its end (at most `timeoutMs`), keeping the event loop going.
ClientRun RunClient(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// `playerctl -p orvane_player <arguments>`.
ClientRun Playerctl(const QStringList& arguments);

// dbus-send --print-reply to the player's object.
ClientRun CallPlayer(const QString& method, const QStringList& arguments = {});
// All properties of one of the player's interfaces, as dbus-send prints them.
ClientRun GetAllProperties(const QString& interface);

// dbus-monitor watching the player's PropertiesChanged signals from the moment Start returns.
class SignalWatch {
 public:
  bool Start();
  // Stops the monitor and returns everything it printed.
  QString Stop();

 private:
  std::unique_ptr<ChildProcess> monitor_;
};

}  // namespace orvane::test
