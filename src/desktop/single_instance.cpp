#include "desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include "desktop/mpris_service.h"
#include "desktop/session_bus.h"

namespace orvane {

namespace {

// A player that has just taken the name may not have its window's object on the bus yet: it is
// asked again for about five seconds.
constexpr int kAttempts = 25;
constexpr int kAttemptPauseMs = 200;
constexpr int kCallTimeoutMs = 2000;
// RequestName's flag and answer, as the D-Bus protocol numbers them: fail rather than wait in a
// queue; the name has another owner.
constexpr uint kDoNotQueue = 4;
constexpr uint kAlreadyOwned = 3;
constexpr char kGameNamePrefix[] = ORVANE_APP_ID ".Game.g";

}  // namespace

QString GameBusName(const std::string& gameFolder) {
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(gameFolder), QCryptographicHash::Sha1);
  return QString::fromLatin1(kGameNamePrefix) + QString::fromLatin1(hash.toHex());
}

int PlayersOnOtherGames(const std::string& gameFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  const QDBusMessage request = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
  const QDBusMessage names = bus.call(request, QDBus::Block, kCallTimeoutMs);
  if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()) return 0;
  const QString own = GameBusName(gameFolder);
  int others = 0;
  for (const QString& name : names.arguments().first().toStringList())
    if (name.startsWith(QLatin1String(kGameNamePrefix)) && name != own) ++others;
  return others;
}

bool RaiseRunningPlayer(const std::string& gameFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QString name = GameBusName(gameFolder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A bus that did not answer start-up's first call is hidden already and not asked at all;
    // this one answered, so it gets the calls' own limit (a busy machine's bus may take a
    // moment): past it, a window opens as it does without a bus.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << name << kDoNotQueue;
    const QDBusMessage taken = bus.call(request, QDBus::Block, kCallTimeoutMs);
    if (taken.type() != QDBusMessage::ReplyMessage || taken.arguments().isEmpty()) return false;
    if (taken.arguments().first().toUInt() != kAlreadyOwned) return false;  // ours now
    const QDBusMessage raise = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(MprisService::kObjectPath),
        QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    if (bus.call(raise, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage)
      return true;
    QThread::msleep(kAttemptPauseMs);
  }
  return false;
}

}  // namespace orvane
