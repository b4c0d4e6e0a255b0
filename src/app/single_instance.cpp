/*
 * Lets one player at a time hold a D-Bus name derived from its game folder. RaiseRunningPlayer
 * claims the name and returns false if it gets it; otherwise it asks the holder to raise its
 * window and returns true once that is answered.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include "app/mpris_service.h"

namespace orvane {

namespace {

// A player that has just taken the name may not have its window's object on the bus yet: it is
// asked again for about five seconds.
constexpr int kAttempts = 25;
constexpr int kAttemptPauseMs = 200;
constexpr int kCallTimeoutMs = 2000;

}  // namespace

QString GameBusName(const std::string& gameFolder) {
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(gameFolder), QCryptographicHash::Sha1);
  // SHA-1 makes any path 40 hex digits, which a bus name allows. The g keeps the last element from
  // starting with a digit, which D-Bus forbids.
  return QStringLiteral(ORVANE_APP_ID ".Game.g") + QString::fromLatin1(hash.toHex());
}

bool RaiseRunningPlayer(const std::string& gameFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString name = GameBusName(gameFolder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Claimed anew at each attempt, so if the holder has quit meanwhile, this process gets the
    // name and stops asking.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!taken.isValid()) return false;
    if (taken.value() == QDBusConnectionInterface::ServiceRegistered) return false;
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
