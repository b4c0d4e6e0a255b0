#include "desktop/mpris_adaptors.h"

#include <QDBusConnection>
#include <QDBusError>

#include "desktop/mpris_service.h"
#include "platform/program_name.h"

namespace orvane {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::Identity() const {
  return QString::fromLatin1(kProgramName);
}

QString MprisRootAdaptor::DesktopEntry() const {
  return QString::fromLatin1(MprisService::kDesktopEntry);
}

void MprisRootAdaptor::Raise() {
  service_->Raise();
}

void MprisRootAdaptor::Quit() {
  service_->Quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return service_->PlaybackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return service_->Metadata();
}

double MprisPlayerAdaptor::Volume() const {
  return service_->Volume();
}

void MprisPlayerAdaptor::SetVolume(double level) {
  service_->SetVolume(level);
}

qlonglong MprisPlayerAdaptor::Position() const {
  return service_->Position();
}

bool MprisPlayerAdaptor::CanPlay() const {
  return service_->CanPlay();
}

void MprisPlayerAdaptor::Play() {
  service_->Request(MprisService::Want::kPlay);
}

void MprisPlayerAdaptor::Stop() {
  service_->Request(MprisService::Want::kStop);
}

void MprisPlayerAdaptor::Pause() {
  service_->Request(MprisService::Want::kPause);
}

void MprisPlayerAdaptor::PlayPause() {
  service_->Request(MprisService::Want::kPlayPause);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
  message.setDelayedReply(true);
  service_->bus().send(message.createErrorReply(
      QDBusError::NotSupported, QStringLiteral("This player opens no URI: ") + uri));
}

}  // namespace orvane
