#pragma once
// The player on the desktop's media controls and the keyboard's media keys: the MPRIS
// interfaces (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player) on the session bus.
// What they tell is read from the engine's transport state when asked; what they command goes
// to the engine's verbs, and the window is then told to show what came of it, so captions and
// boxes come out exactly as for a click. Without a session bus the service does nothing and
// says nothing; on a bus that answers only after start-up it joins then (see
// session_bus.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "desktop/mpris_controls.h"
#include "platform/failure.h"

class QWidget;

namespace orvane {

class Player;

class MprisService : public QObject, public MprisControls {
  Q_OBJECT

 public:
  static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
  // The bus name; a second player running at the same time takes this name with
  // ".instance<pid>" appended, as MPRIS has it.
  static constexpr char kServiceName[] = "org.mpris.MediaPlayer2.orvane_player";
  // The installed desktop entry's name, without ".desktop".
  static constexpr char kDesktopEntry[] = ORVANE_APP_ID;

  // Run after each command: the window shows the state the verb left, and its failure if any,
  // in its one failure display.
  using Shown = std::function<void(const std::optional<Failure>&)>;

  // A child of `window`.
  MprisService(Player& player, QWidget& window, Shown shown);
  ~MprisService() override;

  // The name taken on the bus; empty when there is no bus (or not yet).
  const QString& serviceName() const { return serviceName_; }
  // The connection the service is on, once it has a name.
  const QDBusConnection& bus() const override { return bus_; }

  // Run after every verb and tick: tells the bus when the status, the track heard, whether there
  // is anything to play or the volume has changed since it was last told.
  void Notice();

  // What the interfaces read. The identity names the game folder too, so that two players on
  // two folders can be told apart: "Orvane soundtrack player (Orvane)".
  QString Identity() const override;
  QString DesktopEntry() const override;
  QString PlaybackStatus() const override;
  QVariantMap Metadata() const override;
  qlonglong Position() const override;
  // Something is listed, and Play or PlayPause is not refused: under a box or dialog they are,
  // where they would start the sound.
  bool CanPlay() const override;
  // Something is listed: holding the sound is safe under a box too.
  bool CanPause() const override;
  // Our stream's volume on the sound server (1.0 where the device has none to offer), and
  // setting it, which does nothing where there is none.
  double Volume() const override;
  void SetVolume(double level) override;

  // What the interfaces command: the engine's transport commands, and the window's.
  void Request(Command command) override;
  void Raise() override;
  void Quit() override;

 private:
  // What the bus was last told, looked at every tick: the track is kept as the figures of
  // its id, which is made only when it changed.
  struct Seen {
    QString status;  // one of PlaybackStatus's fixed texts
    // The list's generation and the entry heard (the track id's parts); none: no track heard.
    std::optional<std::pair<std::uint64_t, std::size_t>> track;
    bool canPlay = false;
    bool canPause = false;
    double volume = 1.0;
  };
  // On the window's thread, once the late bus's connection named `connection` has our `name`:
  // puts the interfaces on it.
  Q_INVOKABLE void JoinLate(const QString& name, const QString& connection);
  // Takes our name on `bus`: the name taken, or empty. Also on the thread that joins a late bus.
  static QString TakeName(QDBusConnection bus);
  Seen Look() const;
  void Carry(Command command);

  Player& player_;
  QWidget& window_;
  Shown shown_;
  QDBusConnection bus_{QString()};
  QString serviceName_;
  Seen seen_;
};

}  // namespace orvane
