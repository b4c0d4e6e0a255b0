#include "desktop/session_bus.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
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
// client makes first), waiting as long as it takes. True when the bus answered.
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

// What start-up learnt of the bus. Never freed: the thread that asks may still be waiting for a
// bus that never answers when the program ends.
struct Question {
  std::mutex mutex;
  std::condition_variable changed;
  std::string address;
  bool done = false;  // the bus answered, or refused
  bool answered = false;
  bool hidden = false;                        // the bus did not answer in time
  std::function<void(QDBusConnection)> join;  // who waits for a bus answering late
};

Question* asked = nullptr;

void Ask(Question& question) {
  const bool answered = Answers(question.address);
  std::unique_lock lock(question.mutex);
  question.done = true;
  question.answered = answered;
  question.changed.notify_all();
  if (!answered) return;
  // Answered late: the player's services join once the window has said how.
  question.changed.wait(lock, [&] { return question.hidden && question.join; });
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
  asked = new Question;
  asked->address = address;
  std::thread([question = asked] { Ask(*question); }).detach();
  std::unique_lock lock(asked->mutex);
  // A bus that answered, or refused, is left to Qt, which finds the same at once.
  if (asked->changed.wait_for(lock, kSessionBusWait, [] { return asked->done; })) return;
  asked->hidden = true;
  setenv(kAddressVariable, kNoBus, 1);
}

bool SessionBusAtHand(std::function<void(QDBusConnection)> join) {
  if (asked == nullptr) return true;
  std::lock_guard lock(asked->mutex);
  if (!asked->hidden) return true;
  asked->join = std::move(join);
  asked->changed.notify_all();
  return false;
}

}  // namespace orvane
