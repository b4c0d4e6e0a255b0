/*
 * Forwards D-Bus calls to the shared MprisControls and keeps no playback state. Readings return
 * its answer directly, while the four transport slots each hand over a Command that runs later
 * from the event loop, so their reply does not tell whether the command took effect.
 */
#include "desktop/mpris_adaptors.h"

#include <QDBusError>

namespace orvane {

MprisRootAdaptor::MprisRootAdaptor(QObject* object, MprisControls& controls)
    : QDBusAbstractAdaptor(object), controls_(controls) {}

void MprisRootAdaptor::Raise() {
  controls_.Raise();
}

void MprisRootAdaptor::Quit() {
  controls_.Quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MprisControls& controls)
    : QDBusAbstractAdaptor(object), controls_(controls) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return controls_.PlaybackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return controls_.Metadata();
}

double MprisPlayerAdaptor::Volume() const {
  return controls_.Volume();
}

void MprisPlayerAdaptor::SetVolume(double level) {
  controls_.SetVolume(level);
}

qlonglong MprisPlayerAdaptor::Position() const {
  return controls_.Position();
}

void MprisPlayerAdaptor::Play() {
  controls_.Request(Command::kPlay);
}

void MprisPlayerAdaptor::Stop() {
  controls_.Request(Command::kStop);
}

void MprisPlayerAdaptor::Pause() {
  controls_.Request(Command::kPause);
}

void MprisPlayerAdaptor::PlayPause() {
  controls_.Request(Command::kPlayPause);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
  // Stops Qt from sending its own empty success reply when the slot returns, so the error sent
  // below is the call's one answer.
  message.setDelayedReply(true);
  controls_.bus().send(message.createErrorReply(
      QDBusError::NotSupported, QStringLiteral("This player opens no URI: ") + uri));
}

}  // namespace orvane
