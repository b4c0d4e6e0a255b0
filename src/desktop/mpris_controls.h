#pragma once
// What the two MPRIS interfaces read and command, as the adaptors see it: the service behind
// them answers each from the engine, so the adaptors carry the names and types of the
// interfaces and nothing else.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include "playback/player.h"

namespace orvane {

class MprisControls {
 public:
  virtual ~MprisControls() = default;

  // org.mpris.MediaPlayer2's own.
  virtual QString Identity() const = 0;
  virtual QString DesktopEntry() const = 0;
  virtual void Raise() = 0;
  virtual void Quit() = 0;

  // org.mpris.MediaPlayer2.Player's.
  virtual QString PlaybackStatus() const = 0;
  virtual QVariantMap Metadata() const = 0;
  virtual qlonglong Position() const = 0;  // microseconds into the track heard
  virtual bool CanPlay() const = 0;
  virtual bool CanPause() const = 0;
  virtual double Volume() const = 0;
  virtual void SetVolume(double level) = 0;
  // Each runs from the event loop once the call has been answered.
  virtual void Request(Command command) = 0;

  // The connection the interfaces are on, for a reply of their own.
  virtual const QDBusConnection& bus() const = 0;
};

}  // namespace orvane
