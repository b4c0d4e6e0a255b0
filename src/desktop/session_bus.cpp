#include "desktop/session_bus.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <QString>

namespace orvane {

namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// Refused at once, and never taken as a reason to launch a bus.
constexpr char kNoBus[] = "unix:path=/dev/null";

// Opens a private connection to `address` and asks the bus for our name (Hello, the call every
// client makes first), waiting as long as it takes: libdbus bounds no wait while the bus has not
// yet taken the connection. True when the bus answered.
bool Answers(const std::string& address) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection == nullptr) {
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  DBusMessage* hello =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusMessage* reply = hello == nullptr ? nullptr
                                        : dbus_connection_send_with_reply_and_block(
                                              connection, hello, DBUS_TIMEOUT_INFINITE, &error);
  const bool answered = reply != nullptr;
  if (reply != nullptr) dbus_message_unref(reply);
  if (hello != nullptr) dbus_message_unref(hello);
  dbus_error_free(&error);
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  return answered;
}

// What the asking process writes once the bus has answered or refused.
constexpr char kAnswered = 'y';
constexpr char kRefused = 'n';

// Starts a process of its own that asks the bus and writes the outcome to the pipe whose
// reading end is returned (-1 when no process could be made). It ends with the program, if not
// before: a bus that never answers is never waited for at exit. A process, not a thread: this
// one stays single-threaded until the environment has its final say.
int AskInAProcess(const std::string& address, pid_t& asker) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  asker = fork();
  if (asker < 0) {
    close(ends[0]);
    close(ends[1]);
    return -1;
  }
  if (asker == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    const char outcome = Answers(address) ? kAnswered : kRefused;
    while (write(ends[1], &outcome, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(ends[1]);
  return ends[0];
}

// The outcome read from the asking process, once it has written it; none for an end of file
// without one (the process was killed, say).
std::optional<char> Outcome(int from) {
  char outcome = 0;
  ssize_t got;
  while ((got = read(from, &outcome, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1) return std::nullopt;
  return outcome;
}

// A bus that did not answer at start-up, and who waits for it. Never freed: the thread that
// waits may still be waiting for a bus that never answers when the program ends.
struct Question {
  std::mutex mutex;
  std::condition_variable changed;
  std::string address;
  int answers = -1;  // the asking process's pipe
  pid_t asker = -1;
  std::function<void(QDBusConnection)> join;  // who waits for a bus answering late
};

Question* asked = nullptr;

// On a thread of its own, which reads nothing of the environment: the address is the one
// start-up found.
void WaitForTheAnswer(Question& question) {
  const std::optional<char> outcome = Outcome(question.answers);
  close(question.answers);
  waitpid(question.asker, nullptr, 0);
  if (outcome != kAnswered) return;
  std::unique_lock lock(question.mutex);
  // Answered late: the player's services join once the window has said how.
  question.changed.wait(lock, [&] { return static_cast<bool>(question.join); });
  const std::function<void(QDBusConnection)> join = question.join;
  lock.unlock();
  join(QDBusConnection::connectToBus(QString::fromStdString(question.address),
                                     QStringLiteral("orvane-session-bus")));
}

}  // namespace

void KeepToTheSessionBus() {
  const char* address = std::getenv(kAddressVariable);
  if (address != nullptr && *address != '\0') return;
  // A systemd user session keeps its bus at $XDG_RUNTIME_DIR/bus without always exporting it.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      setenv(kAddressVariable, ("unix:path=" + socket).c_str(), 1);
      return;
    }
  }
  setenv(kAddressVariable, kNoBus, 1);
}

void AskTheSessionBus() {
  const char* address = std::getenv(kAddressVariable);
  if (address == nullptr || *address == '\0' || address == std::string(kNoBus)) return;
  const std::string kept = address;
  pid_t asker = -1;
  const int answers = AskInAProcess(kept, asker);
  if (answers < 0) return;  // not asked: left to Qt
  pollfd ready{answers, POLLIN, 0};
  int polled;
  while ((polled = poll(&ready, 1, static_cast<int>(kSessionBusWait.count()))) < 0 &&
         errno == EINTR) {
  }
  if (polled != 0) {
    // A bus that answered, or refused, is left to Qt, which finds the same at once.
    Outcome(answers);
    close(answers);
    waitpid(asker, nullptr, 0);
    return;
  }
  // Hidden from Qt while there is still one thread: nothing can be reading the environment.
  setenv(kAddressVariable, kNoBus, 1);
  asked = new Question;
  asked->address = kept;
  asked->answers = answers;
  asked->asker = asker;
  std::thread([question = asked] { WaitForTheAnswer(*question); }).detach();
}

bool SessionBusAtHand(std::function<void(QDBusConnection)> join) {
  if (asked == nullptr) return true;
  std::lock_guard lock(asked->mutex);
  asked->join = std::move(join);
  asked->changed.notify_all();
  return false;
}

}  // namespace orvane
