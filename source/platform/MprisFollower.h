#pragma once
// The other media players on the session bus, seen as an MPRIS client, for the desktop
// lyrics to follow one of them. It always knows the players' names (NameOwnerChanged, for
// the "lyrics for" choice); while it follows, it learns of their state from
// PropertiesChanged and Seeked. It polls nothing but the followed player's
// Position, and that only while it plays (every 5 s, against drift). Between readings the
// position is carried forward by the time passed and the player's Rate. Every call is
// asynchronous with a short timeout, and whatever a player sends is checked before use:
// a player that answers late, never, or with nonsense holds up nothing. UI thread only.

#include "lyrics/FollowedLyrics.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemro {

class TMprisFollower : public QObject, public IFollowedPlayer {
  Q_OBJECT

public:
  explicit TMprisFollower(QDBusConnection Bus);
  ~TMprisFollower() override;

  void Follow(const std::string& LyricsFor) override;
  std::optional<TFollowedTrack> Track() const override;
  bool Playing() const override;
  int32_t PositionMs() const override;
  void OnChange(std::function<void()> Changed) override { FChanged = std::move(Changed); }

  // The players on the bus, in bus-name order.
  std::vector<TBusPlayer> Players() const override;
  // The bus name of the followed player; empty when none.
  const QString& FollowedName() const { return FFollowed; }

private slots:
  void NameOwnerChanged(const QString& Name, const QString& OldOwner, const QString& NewOwner);
  void PropertiesChanged(const QDBusMessage& Message);
  void Seeked(const QDBusMessage& Message);

private:
  struct TPlayer {
    QString Owner;  // its unique name: signals come from it
    QString Identity;
    bool Playing = false;
    double Rate = 1.0;
    std::optional<TFollowedTrack> Track;
    qint64 PositionUs = 0;
    qint64 PositionAtMs = 0;     // FClock's time of PositionUs
    quint64 StartedPlaying = 0;  // the order in which players started to play

    // What is known of it while its state is not watched.
    TPlayer NameOnly() const {
      TPlayer Known;
      Known.Owner = Owner;
      Known.Identity = Identity;
      return Known;
    }
  };

  // Hooks the players' signals on or off; what they told of their state is forgotten.
  void WatchState(bool On);
  void PlayerAppeared(const QString& Name, const QString& Owner);
  void ReadState(const QString& Name);
  // Name of the player that Owner sent as; empty for none.
  QString NameOf(const QString& Owner) const;
  // Applies the Player interface's properties (from GetAll or PropertiesChanged).
  void Apply(const QString& Name, const QVariantMap& Properties);
  // The position is carried forward to now, before the status or rate changes.
  void Rebase(TPlayer& Player) const;
  void ReadPosition();
  // Calls Method of the bus or of a player, Then receiving the reply unless it failed.
  void Call(const QDBusMessage& Message, std::function<void(const QDBusMessage&)> Then);
  qint64 CarriedPositionUs(const TPlayer& Player) const;
  // Picks the followed player again and tells about the change.
  void Changed();

  QDBusConnection FBus;
  std::string FLyricsFor = kLyricsForVemro;
  QHash<QString, TPlayer> FPlayers;
  QString FFollowed;
  quint64 FStarts = 0;
  QElapsedTimer FClock;
  QTimer FDriftCheck;
  std::function<void()> FChanged;
  // State replies that come after watching was switched are dropped by this count.
  quint64 FWatchGeneration = 0;
};

}  // namespace vemro
