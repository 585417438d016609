#pragma once
// The player on the session bus as org.mpris.MediaPlayer2.vemro, the Linux desktop's
// way to see and control a player: media keys, the shell's media widgets, playerctl,
// lyrics tools (xesam:asText carries the loaded LRC text). It reads the view-model and
// calls the controller's handlers, on the UI thread. Every property but Position
// announces its changes with PropertiesChanged; Seeked follows real seeks only.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vemro {

class TMainViewModel;
class TMprisPlayer;
class TPlayerController;

class TMpris : public QObject {
  Q_OBJECT

public:
  // View and Main must outlive it. Embedded covers go into CoverFolder (by default
  // the user's cache folder, vemro/).
  TMpris(TMainViewModel& View, TPlayerController& Main, QString CoverFolder = DefaultCoverFolder());
  ~TMpris() override;

  // Registers the player on Bus under its name (or, when another player already holds
  // it, under the name with ".instance<pid>" added). False when Bus is not connected
  // or refuses: the player runs on without.
  bool Publish(QDBusConnection Bus);

  static QString DefaultCoverFolder();

private:
  TMprisPlayer* FPlayer;
  QDBusConnection FBus;
  QString FService;
};

}  // namespace vemro
