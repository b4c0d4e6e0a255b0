#pragma once
// The two MPRIS interfaces as Qt D-Bus adaptors of the MprisService object: the names, types and
// fixed values the interfaces require, each reading or command passed to the service.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace orvane {

class MprisService;

// org.mpris.MediaPlayer2: the player as an application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  // The service becomes the QObject parent, which is how Qt finds the adaptor when the service is
  // registered on the bus, and what deletes it.
  explicit MprisRootAdaptor(MprisService* service);

  // Says that Quit is supported, not that it will succeed at this moment: an open modal box still
  // blocks it.
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  // False tells clients not to look for the separate TrackList interface, which the service has no
  // adaptor for.
  bool HasTrackList() const { return false; }
  QString Identity() const;
  // The desktop entry's name without ".desktop", by which a desktop finds the player's icon and
  // launcher.
  QString DesktopEntry() const;
  // The player opens nothing it is given: it plays the game's own tracks.
  QStringList SupportedUriSchemes() const { return {}; }
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  // Restores a minimised window and brings it to the front, from the event loop after the call has
  // returned.
  void Raise();
  // Closes the window as its own close button would, after the call has returned; with a modal box
  // or dialog open the request is dropped, though the caller still gets a normal reply.
  void Quit();

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: playback, with a pause, and no seeking and no skipping.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(double Volume READ Volume)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPlay)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit MprisPlayerAdaptor(MprisService* service);

  QString PlaybackStatus() const;
  // Always at normal speed and the stream's own volume; neither can be set.
  double Rate() const { return 1.0; }
  double Volume() const { return 1.0; }
  QVariantMap Metadata() const;
  qlonglong Position() const;
  bool CanGoNext() const { return false; }
  bool CanGoPrevious() const { return false; }
  bool CanPlay() const;
  bool CanSeek() const { return false; }
  bool CanControl() const { return true; }

 public slots:
  // Resumes from a pause, starts the list when stopped or played out, and does nothing while sound
  // is already playing or recovering. It is ignored while a modal box or dialog is open.
  void Play();
  // Acts in every state but stopped, played out included, and also while a modal box is open.
  void Stop();
  // Acts in the playing state alone: during recovery it is ignored, although PlaybackStatus then
  // reads "Playing".
  void Pause();
  // Pauses when playing, resumes when paused, is ignored during recovery, and otherwise starts the
  // list.
  void PlayPause();
  // Without CanGoNext, CanGoPrevious and CanSeek these have no effect, as MPRIS requires.
  void Next() {}
  void Previous() {}
  void Seek(qlonglong) {}
  // Qt derives the D-Bus signature from the parameter types: QDBusObjectPath gives "o" and
  // qlonglong gives "x", as in the XML. With a QString in place of the path, calls made to the
  // declared signature would no longer match this slot.
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  // No scheme is supported, so the caller is told so.
  void OpenUri(const QString& uri, const QDBusMessage& message);

 signals:
  // Never sent: the position only moves as the music plays.
  void Seeked(qlonglong position);

 private:
  MprisService* service_;
};

}  // namespace orvane
