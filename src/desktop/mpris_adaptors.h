/*
 * Qt serves the Q_PROPERTY getters here as D-Bus properties and the public slots as methods,
 * finding both adaptors as children of the object that the service registers. Nothing is cached: a
 * reading is fixed here or asked of MprisControls each time. The introspection XML is a second,
 * handwritten copy of the same members, so a property or method that is added, removed or retyped
 * has to be changed in both places. Changes are announced by MprisService::Notice, which sends
 * PropertiesChanged itself; the adaptors take no part in that.
 */
#pragma once
// The two MPRIS interfaces as Qt D-Bus adaptors of the service's object: the names, types and
// fixed values the interfaces require, each reading or command passed to its MprisControls.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "desktop/mpris_controls.h"

namespace orvane {

// org.mpris.MediaPlayer2: the player as an application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  // What Introspect answers: the interface's own XML, with its argument names and the
  // annotations that say which properties PropertiesChanged announces.
  Q_CLASSINFO("D-Bus Introspection",
              "  <interface name=\"org.mpris.MediaPlayer2\">\n"
              "    <method name=\"Raise\"/>\n"
              "    <method name=\"Quit\"/>\n"
              "    <property name=\"CanQuit\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanRaise\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"HasTrackList\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"Identity\" type=\"s\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"DesktopEntry\" type=\"s\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"SupportedUriSchemes\" type=\"as\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"SupportedMimeTypes\" type=\"as\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "  </interface>\n")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  // On `object`, which carries the interfaces on the bus; `controls` answers them.
  MprisRootAdaptor(QObject* object, MprisControls& controls);

  // Says that Quit is offered at all; a single request is still dropped while a modal box or
  // dialog is open.
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  // True would promise clients the separate org.mpris.MediaPlayer2.TrackList interface, which has
  // no adaptor here.
  bool HasTrackList() const { return false; }
  // Built from the last part of the game folder's path: a folder ending in /Orvane adds "
  // (Orvane)" to the program's name, and a path ending in a slash adds nothing.
  QString Identity() const { return controls_.Identity(); }
  // Clients use this to find the entry's name and icon, so it has to match the installed file's
  // name without its extension.
  QString DesktopEntry() const { return controls_.DesktopEntry(); }
  // The player opens nothing it is given: it plays the game's own tracks.
  QStringList SupportedUriSchemes() const { return {}; }
  // Empty to agree with SupportedUriSchemes and with OpenUri, which answers every call with an
  // error.
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  // Answered before the window moves, since the service defers the work to the event loop.
  // RaiseRunningPlayer relies on that reply: it takes it as proof that a running player was
  // reached.
  void Raise();
  // Closes the window as its close button would, rather than ending the process directly.
  void Quit();

 private:
  // Not owned, and has to outlive the calls made through this adaptor. The service passes itself
  // as both the parent object and the controls, so the two share a lifetime.
  MprisControls& controls_;
};

// org.mpris.MediaPlayer2.Player: playback, with a pause, and no seeking and no skipping. The
// volume is our stream's on the sound server.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  // As for the root interface, the XML of the interface itself.
  Q_CLASSINFO("D-Bus Introspection",
              "  <interface name=\"org.mpris.MediaPlayer2.Player\">\n"
              "    <method name=\"Next\"/>\n"
              "    <method name=\"Previous\"/>\n"
              "    <method name=\"Pause\"/>\n"
              "    <method name=\"PlayPause\"/>\n"
              "    <method name=\"Stop\"/>\n"
              "    <method name=\"Play\"/>\n"
              "    <method name=\"Seek\">\n"
              "      <arg direction=\"in\" type=\"x\" name=\"Offset\"/>\n"
              "    </method>\n"
              "    <method name=\"SetPosition\">\n"
              "      <arg direction=\"in\" type=\"o\" name=\"TrackId\"/>\n"
              "      <arg direction=\"in\" type=\"x\" name=\"Position\"/>\n"
              "    </method>\n"
              "    <method name=\"OpenUri\">\n"
              "      <arg direction=\"in\" type=\"s\" name=\"Uri\"/>\n"
              "    </method>\n"
              "    <signal name=\"Seeked\">\n"
              "      <arg name=\"Position\" type=\"x\"/>\n"
              "    </signal>\n"
              "    <property name=\"PlaybackStatus\" type=\"s\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"Rate\" type=\"d\" access=\"readwrite\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"Metadata\" type=\"a{sv}\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "      <annotation name=\"org.qtproject.QtDBus.QtTypeName\" value=\"QVariantMap\"/>\n"
              "    </property>\n"
              "    <property name=\"Volume\" type=\"d\" access=\"readwrite\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"Position\" type=\"x\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"false\"/>\n"
              "    </property>\n"
              "    <property name=\"MinimumRate\" type=\"d\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"MaximumRate\" type=\"d\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanGoNext\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanGoPrevious\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanPlay\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanPause\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanSeek\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"true\"/>\n"
              "    </property>\n"
              "    <property name=\"CanControl\" type=\"b\" access=\"read\">\n"
              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
              "value=\"false\"/>\n"
              "    </property>\n"
              "  </interface>\n")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  // Becomes a child of `object`, which deletes it, so it is made with new and never deleted by
  // hand.
  MprisPlayerAdaptor(QObject* object, MprisControls& controls);

  // One of "Playing", "Paused" or "Stopped". A player that is recovering counts as playing, and
  // one that has played its list to the end counts as stopped.
  QString PlaybackStatus() const;
  // Always at normal speed: the only rate between MinimumRate and MaximumRate, so setting it
  // changes nothing.
  double Rate() const { return 1.0; }
  // Needed although it does nothing: the XML declares Rate as readwrite, and without a WRITE
  // function Qt would refuse a client's Set with an error.
  void SetRate(double) {}
  // Reads 1.0 when the engine has no volume to give, so a client cannot tell that case from full
  // volume.
  double Volume() const;
  // Sends no change signal itself. Notice compares the volume at a later tick and announces what
  // the server then holds.
  void SetVolume(double level);
  // Empty when no track is heard. Otherwise mpris:trackid is an object path, such as
  // /org/orvane/player/list3/entry0 for the first entry of list generation 3, and mpris:length is
  // in microseconds.
  QVariantMap Metadata() const;
  // In microseconds, so half a second into the track reads 500000, and 0 when no track is heard.
  // The XML marks it as not announced, so clients have to poll it.
  qlonglong Position() const;
  // Has to stay false as long as Next is an empty slot, since clients enable their skip button by
  // it; the same goes for CanGoPrevious and Previous.
  bool CanGoNext() const { return false; }
  bool CanGoPrevious() const { return false; }
  // Can change without the list changing: with tracks listed but nothing playing, opening a modal
  // box turns it false and closing the box turns it true again.
  bool CanPlay() const { return controls_.CanPlay(); }
  // Depends on the list alone, so it is true for a stopped player with tracks and false for an
  // empty list.
  bool CanPause() const { return controls_.CanPause(); }
  // Clients may still show progress from Position and mpris:length; this only tells them not to
  // offer dragging it.
  bool CanSeek() const { return false; }
  // MPRIS clients treat the other Can properties as false when this one is, so false here would
  // disable Play and Pause as well.
  bool CanControl() const { return true; }

 public slots:
  // Which verb this becomes is decided when the queued request runs, not when the call arrives, so
  // it follows the player's state at that moment. It is dropped if it would start the sound under
  // a modal box.
  void Play();
  // Not held back by an open box, because only the play and resume verbs are.
  void Stop();
  void Pause();
  // Two calls in quick succession are resolved one after the other, the second against the state
  // the first left behind.
  void PlayPause();
  // Without CanGoNext, CanGoPrevious and CanSeek these have no effect, as MPRIS requires.
  void Next() {}
  // Kept as an empty slot so that a caller gets a normal reply; without it the call would fail as
  // an unknown method.
  void Previous() {}
  void Seek(qlonglong) {}
  // The argument types form the D-Bus signature "ox" given in the XML. A QString in place of
  // QDBusObjectPath would make it "sx", and calls from MPRIS clients would no longer match.
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  // No scheme is supported, so the caller is told so.
  void OpenUri(const QString& uri, const QDBusMessage& message);

 signals:
  // Never sent: the position only moves as the music plays.
  void Seeked(qlonglong position);

 private:
  // The same object that the root adaptor holds, so both interfaces report one player's state.
  MprisControls& controls_;
};

}  // namespace orvane
