#include "desktop/mpris_service.h"

#include <optional>
#include <utility>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "desktop/mpris_adaptors.h"
#include "desktop/session_bus.h"
#include "library/audio_format.h"
#include "library/track_names.h"
#include "platform/program_name.h"
#include "playback/player.h"

namespace orvane {

namespace {

constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// Exact, and without overflow for any byte count.
qlonglong Microseconds(std::uint64_t bytes) {
  constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;
  return static_cast<qlonglong>(bytes / kBytesPerSecond * kMicrosecondsPerSecond +
                                bytes % kBytesPerSecond * kMicrosecondsPerSecond / kBytesPerSecond);
}

// An entry's id is unique among the lists the player has held: the same track listed twice is
// two entries, and entry 0 of a new list is not entry 0 of the former one.
QString TrackId(std::uint64_t listGeneration, std::size_t entry) {
  return QStringLiteral("/org/orvane/player/list%1/entry%2").arg(listGeneration).arg(entry);
}

// The verbs that set the sound going, which a box refuses.
bool Starts(Verb verb) {
  return verb == Verb::kPlay || verb == Verb::kResume;
}

// Names are bytes; D-Bus carries UTF-8 only, and a byte that is not UTF-8 shows as U+FFFD.
QString Utf8Text(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

MprisService::MprisService(Player& player, QWidget& window, Shown shown)
    : QObject(&window), player_(player), window_(window), shown_(std::move(shown)) {
  new MprisRootAdaptor(this, *this);
  new MprisPlayerAdaptor(this, *this);
  seen_ = Look();
  // The service lives as long as the window, which is the program's whole run.
  const bool atHand = SessionBusAtHand([this](QDBusConnection bus) {
    // On the joining thread, which may wait on the bus: the name is taken here, and the
    // interfaces are put on the bus from the window's thread, where the service lives.
    const QString name = TakeName(bus);
    // Through Qt's own queue, by name: what crosses is made and read inside Qt.
    if (!name.isEmpty())
      QMetaObject::invokeMethod(this, "JoinLate", Qt::QueuedConnection, Q_ARG(QString, name),
                                Q_ARG(QString, bus.name()));
  });
  if (!atHand) return;
  bus_ = QDBusConnection::sessionBus();
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this)) return;
  serviceName_ = TakeName(bus_);
  if (serviceName_.isEmpty()) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

void MprisService::JoinLate(const QString& name, const QString& connection) {
  QDBusConnection bus(connection);
  if (!bus.registerObject(QString::fromLatin1(kObjectPath), this)) return;
  bus_ = bus;
  serviceName_ = name;
  seen_ = Look();
}

MprisService::~MprisService() {
  if (serviceName_.isEmpty()) return;
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

QString MprisService::TakeName(QDBusConnection bus) {
  if (!bus.isConnected()) return {};
  const QString name = QString::fromLatin1(kServiceName);
  const QString instance =
      name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
  for (const QString& candidate : {name, instance})
    if (bus.registerService(candidate)) return candidate;
  return {};
}

MprisService::Seen MprisService::Look() const {
  Seen seen;
  seen.status = PlaybackStatus();
  if (const std::optional<std::size_t> entry = player_.HeardEntry())
    seen.track = std::pair{player_.ListGeneration(), *entry};
  seen.canPlay = CanPlay();
  seen.canPause = CanPause();
  seen.volume = Volume();
  return seen;
}

void MprisService::Notice() {
  if (serviceName_.isEmpty()) return;
  Seen now = Look();
  // From Stopped nothing is heard until the first tick has queued the first entry: the status
  // waits for it (a tick at most), so that a desktop never shows a playing player with no title.
  const bool untitled = now.status == QLatin1String("Playing") && !now.track;
  if (untitled && !player_.List().empty()) now.status = seen_.status;
  QVariantMap changed;
  if (now.status != seen_.status) changed.insert(QStringLiteral("PlaybackStatus"), now.status);
  if (now.track != seen_.track) changed.insert(QStringLiteral("Metadata"), Metadata());
  // Clients keep what they were told, so a list that fills or empties is told as well.
  if (now.canPlay != seen_.canPlay) changed.insert(QStringLiteral("CanPlay"), now.canPlay);
  if (now.canPause != seen_.canPause) changed.insert(QStringLiteral("CanPause"), now.canPause);
  if (now.volume != seen_.volume) changed.insert(QStringLiteral("Volume"), now.volume);
  seen_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

QString MprisService::Identity() const {
  const std::string& folder = player_.game().path();
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const QString program = QString::fromLatin1(kProgramName);
  return name.empty() ? program : program + QStringLiteral(" (") + Utf8Text(name) + ')';
}

QString MprisService::DesktopEntry() const {
  return QString::fromLatin1(kDesktopEntry);
}

QString MprisService::PlaybackStatus() const {
  switch (player_.State()) {
    case Transport::kPlaying:
    case Transport::kRecovering:
      return QStringLiteral("Playing");
    case Transport::kPaused:
      return QStringLiteral("Paused");
    case Transport::kStopped:
    case Transport::kPlayedOut:  // nothing sounds: Play starts the list again
      break;
  }
  return QStringLiteral("Stopped");
}

QVariantMap MprisService::Metadata() const {
  const std::optional<HeardTrack> heard = player_.Heard();
  if (!heard) return {};  // no track: an empty map
  return {
      {QStringLiteral("mpris:trackid"),
       QVariant::fromValue(QDBusObjectPath(TrackId(player_.ListGeneration(), heard->entry)))},
      {QStringLiteral("mpris:length"), Microseconds(heard->lengthBytes)},
      {QStringLiteral("xesam:title"), Utf8Text(heard->name)},
      {QStringLiteral("xesam:album"), Utf8Text(TrackGroup(heard->name))},
  };
}

qlonglong MprisService::Position() const {
  const std::optional<HeardTrack> heard = player_.Heard();
  return heard ? Microseconds(heard->positionBytes) : 0;
}

bool MprisService::CanPlay() const {
  // Under a box, a Play that would start the sound is refused (see Carry); while the music
  // plays, PlayPause still holds it.
  return CanPause() && !(Starts(player_.VerbFor(Command::kPlayPause)) &&
                         QApplication::activeModalWidget() != nullptr);
}

bool MprisService::CanPause() const {
  return !player_.List().empty();
}

double MprisService::Volume() const {
  return player_.Volume().value_or(1.0);
}

void MprisService::SetVolume(double level) {
  // Told back at the next tick, once the server has it.
  player_.SetVolume(level);
}

void MprisService::Request(Command command) {
  // Play may end in a box, and a box opened while the call is handled would hold back its
  // reply, and the caller with it, until someone closed the box.
  QTimer::singleShot(0, this, [this, command] { Carry(command); });
}

void MprisService::Carry(Command command) {
  const Verb verb = player_.VerbFor(command);
  if (verb == Verb::kNone) return;
  // While a box or dialog is open nobody can click Play, and a Play then could open a box over
  // it, or start playback under Load list's dialog; holding or stopping the sound is always
  // safe.
  if (Starts(verb) && QApplication::activeModalWidget() != nullptr) return;
  shown_(player_.Carry(command));
}

void MprisService::Raise() {
  QTimer::singleShot(0, this, [this] {
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
  });
}

void MprisService::Quit() {
  QTimer::singleShot(0, this, [this] {
    // As the window's own close button, which an open box or dialog blocks: the handler that
    // opened it still has work to do with the player.
    if (QApplication::activeModalWidget() != nullptr) return;
    window_.close();
  });
}

}  // namespace orvane
