#pragma once
// The player on the desktop's media controls and the keyboard's media keys: the MPRIS
// interfaces (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player) on the session bus.
// What they tell is read from the engine when asked; what they command goes through the window's
// Play/Stop button, so captions and boxes come out exactly as for a click. Without a session bus
// the service does nothing and says nothing; on a bus that answers only after start-up it joins
// then (see session_bus.h).

#include <functional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace orvane {

class Player;

class MprisService : public QObject {
  Q_OBJECT

 public:
  static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
  // The bus name; a second player running at the same time takes this name with
  // ".instance<pid>" appended, as MPRIS has it.
  static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.orvane_player";
  // The installed desktop entry's name, without ".desktop".
  static constexpr char kDesktopEntry[] = ORVANE_APP_ID;

  // A child of `window`; `playStop` clicks the window's Play/Stop button.
  MprisService(const Player& player, QWidget& window, std::function<void()> playStop);
  ~MprisService() override;

  // The name taken on the bus; empty when there is no bus (or not yet).
  const QString& serviceName() const { return serviceName_; }
  // The connection the service is on, once it has a name.
  const QDBusConnection& bus() const { return bus_; }

  // Run at every tick, after the feed step: tells the bus when the status, the track heard or
  // whether there is anything to play has changed since the last tick.
  void Notice();

  // What the interfaces read.
  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  qlonglong Position() const;  // microseconds into the track heard
  bool CanPlay() const;

  // What the interfaces command. Each runs from the event loop once the call has been answered.
  enum class Want { kPlaying, kStopped, kToggled };
  void Request(Want want);
  void Raise();
  void Quit();

 private:
  struct Seen {
    bool playing = false;
    QString trackId;  // empty: no track heard
    bool canPlay = false;
  };
  // On the window's thread, once the late bus's connection named `connection` has our `name`:
  // puts the interfaces on it.
  Q_INVOKABLE void JoinLate(const QString& name, const QString& connection);
  // Takes our name on `bus`: the name taken, or empty. Also on the thread that joins a late bus.
  static QString TakeName(QDBusConnection bus);
  Seen Look() const;
  void Carry(Want want);

  const Player& player_;
  QWidget& window_;
  std::function<void()> playStop_;
  QDBusConnection bus_{QString()};
  QString serviceName_;
  Seen seen_;
};

}  // namespace orvane
