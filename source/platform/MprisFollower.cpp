/*
 * Follows the other MPRIS players on the session bus. The constructor subscribes to
 * NameOwnerChanged and lists the names already present, so each followable name becomes a TPlayer
 * keyed by bus name and tied to its unique owner. While watching is on, GetAll replies,
 * PropertiesChanged and Seeked all feed Apply. Apply updates status, rate, track and position, and
 * Changed then picks the followed player and starts or stops the drift poll. Every asynchronous
 * reply is checked against the player's current owner, and state replies also against the watch
 * generation, so answers from a vanished or replaced player are dropped.
 */
#include "platform/MprisFollower.h"

#include "base/TextEncoding.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace vemro {
namespace {
const QString kBusService = "org.freedesktop.DBus";
const QString kBusPath = "/org/freedesktop/DBus";
const QString kPlayerPath = "/org/mpris/MediaPlayer2";
const QString kRootInterface = "org.mpris.MediaPlayer2";
const QString kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const QString kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 1000;
constexpr int kDriftCheckMs = 5000;
// Names longer than this are cut: they only serve to find lyrics files and show a line.
constexpr size_t kMaxNameChars = 512;
// Lyrics larger than this are not lyrics.
constexpr qsizetype kMaxLyricsBytes = 1 << 20;

// Property values arrive wrapped in a QDBusVariant; one layer is stripped so that the As* readers
// see the value's own type.
QVariant Unwrapped(const QVariant& Value) {
  if (Value.metaType() == QMetaType::fromType<QDBusVariant>())
    return Value.value<QDBusVariant>().variant();
  return Value;
}

// A dictionary a{sv}, empty when Value is not one.
QVariantMap AsMap(const QVariant& Value) {
  const QVariant Inner = Unwrapped(Value);
  if (Inner.metaType() == QMetaType::fromType<QVariantMap>()) return Inner.toMap();
  // Nested dictionaries such as Metadata may still be marshalled as a QDBusArgument. It is read
  // only when its signature is exactly a{sv}, so any other type yields an empty map instead of a
  // failed read.
  if (Inner.metaType() != QMetaType::fromType<QDBusArgument>()) return {};
  const QDBusArgument Argument = Inner.value<QDBusArgument>();
  if (Argument.currentSignature() != "a{sv}") return {};
  QVariantMap Map;
  Argument >> Map;
  return Map;
}

std::optional<QString> AsString(const QVariant& Value) {
  const QVariant Inner = Unwrapped(Value);
  if (Inner.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return Inner.toString();
}

// Accepts the 32- and 64-bit integer types that players use for positions and lengths. An unsigned
// value above qint64's maximum is clamped rather than wrapped negative, and doubles or strings
// give nullopt.
std::optional<qint64> AsInteger(const QVariant& Value) {
  const QVariant Inner = Unwrapped(Value);
  switch (Inner.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return Inner.toLongLong();
    case QMetaType::ULongLong:
      return qint64(std::min<qulonglong>(Inner.toULongLong(), std::numeric_limits<qint64>::max()));
    default: return std::nullopt;
  }
}

std::optional<double> AsDouble(const QVariant& Value) {
  const QVariant Inner = Unwrapped(Value);
  if (Inner.metaType() != QMetaType::fromType<double>()) return std::nullopt;
  return Inner.toDouble();
}

std::string ShortName(const QString& Text) {
  // The QString is cut to kMaxNameChars UTF-16 units before conversion, so a huge name is never
  // converted whole; the UTF-8 result then passes through FirstUtf8Chars with the same limit.
  return FirstUtf8Chars(Text.left(kMaxNameChars).toStdString(), kMaxNameChars);
}

// The first artist of xesam:artist (a list; a single string from careless players).
QString FirstArtist(const QVariant& Value) {
  const QVariant Inner = Unwrapped(Value);
  if (Inner.metaType() == QMetaType::fromType<QStringList>()) {
    const QStringList Artists = Inner.toStringList();
    return Artists.isEmpty() ? QString() : Artists.first();
  }
  return AsString(Inner).value_or(QString());
}

TFollowedTrack TrackOf(const QVariantMap& Metadata) {
  TFollowedTrack Track;
  const QString Url = AsString(Metadata.value("xesam:url")).value_or(QString());
  const QUrl Parsed(Url);
  // A file URL becomes a local path that is not shortened; any other URL is kept only as cut text.
  Track.Path = Parsed.isLocalFile() ? Parsed.toLocalFile().toStdString() : ShortName(Url);
  Track.Title = ShortName(AsString(Metadata.value("xesam:title")).value_or(QString()));
  Track.Artist = ShortName(FirstArtist(Metadata.value("xesam:artist")));
  const QString Text = AsString(Metadata.value("xesam:asText")).value_or(QString());
  // An oversized text is dropped whole rather than cut. The size counted is QString's UTF-16
  // length.
  if (Text.size() <= kMaxLyricsBytes) Track.Text = Text.toStdString();
  // mpris:length is in microseconds: 215000000 µs becomes 215000 ms. A negative length clamps to 0
  // and a huge one to the int32 maximum.
  const qint64 LengthUs = AsInteger(Metadata.value("mpris:length")).value_or(0);
  Track.LengthMs =
      int32_t(std::clamp<qint64>(LengthUs / 1000, 0, std::numeric_limits<int32_t>::max()));
  return Track;
}

bool Followable(const QString& Name) { return IsFollowableName(Name.toStdString()); }
}  // namespace

TMprisFollower::TMprisFollower(QDBusConnection Bus) : FBus(std::move(Bus)) {
  // Every PositionAtMs is measured against FClock, so it must run before any reply can arrive.
  FClock.start();
  FDriftCheck.setInterval(kDriftCheckMs);
  connect(&FDriftCheck, &QTimer::timeout, this, &TMprisFollower::ReadPosition);
  // Debian's Qt 6.4 service watcher takes no wildcards: every name change comes here.
  FBus.connect(kBusService, kBusPath, kBusService, "NameOwnerChanged", this,
               SLOT(NameOwnerChanged(QString, QString, QString)));
  // The signal is hooked before the listing, so a player that appears in between is not missed;
  // PlayerAppeared ignores the duplicate. ListNames gives names without owners, so each followable
  // one asks GetNameOwner.
  Call(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, "ListNames"),
       [this](const QDBusMessage& Reply) {
         const QStringList Names = Reply.arguments().value(0).toStringList();
         for (const QString& Name : Names) {
           if (!Followable(Name)) continue;
           QDBusMessage Ask =
               QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, "GetNameOwner");
           Ask << Name;
           Call(Ask, [this, Name](const QDBusMessage& Owner) {
             if (const auto Unique = AsString(Owner.arguments().value(0)))
               PlayerAppeared(Name, *Unique);
           });
         }
       });
}

TMprisFollower::~TMprisFollower() = default;

void TMprisFollower::Follow(const std::string& LyricsFor) {
  // Signals are hooked or unhooked only when switching between vemro and other players. Switching
  // from one other player to another keeps the hooks and the known state.
  const bool WasWatching = FLyricsFor != kLyricsForVemro;
  FLyricsFor = SoundLyricsFor(LyricsFor);
  const bool Watching = FLyricsFor != kLyricsForVemro;
  if (Watching != WasWatching) WatchState(Watching);
  Changed();
}

void TMprisFollower::WatchState(bool On) {
  // Bumping the generation turns GetAll replies sent before the switch stale. NameOnly keeps owner
  // and identity, so the list of names stays complete.
  ++FWatchGeneration;
  for (TPlayer& Player : FPlayers) Player = Player.NameOnly();
  const auto Hook = [&](const QString& Interface, const QString& Name, const char* Slot) {
    // An empty service matches the signal from any sender on the player path; NameOf later maps
    // the sender to its player.
    if (On) FBus.connect({}, kPlayerPath, Interface, Name, this, Slot);
    else FBus.disconnect({}, kPlayerPath, Interface, Name, this, Slot);
  };
  Hook(kPropertiesInterface, "PropertiesChanged", SLOT(PropertiesChanged(QDBusMessage)));
  Hook(kPlayerInterface, "Seeked", SLOT(Seeked(QDBusMessage)));
  // The state was just forgotten, so each known player's state is read anew.
  if (On)
    for (auto Player = FPlayers.begin(); Player != FPlayers.end(); ++Player)
      ReadState(Player.key());
}

void TMprisFollower::Call(const QDBusMessage& Message,
                          std::function<void(const QDBusMessage&)> Then) {
  // The watcher is a child of this, so pending calls go with the follower. Errors and timeouts
  // after kCallTimeoutMs never reach Then.
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Message, kCallTimeoutMs), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [Then = std::move(Then)](QDBusPendingCallWatcher* Done) {
            Done->deleteLater();
            const QDBusMessage Reply = Done->reply();
            if (Reply.type() == QDBusMessage::ReplyMessage) Then(Reply);
          });
}

void TMprisFollower::NameOwnerChanged(const QString& Name, const QString& OldOwner,
                                      const QString& NewOwner) {
  if (!Followable(Name)) return;
  // When a name changes owner, the old entry is removed and a fresh one added, so a new process
  // behind a name starts with no stale state. An empty NewOwner means the name left the bus.
  if (!OldOwner.isEmpty() && FPlayers.remove(Name) > 0) Changed();
  if (!NewOwner.isEmpty()) PlayerAppeared(Name, NewOwner);
}

void TMprisFollower::PlayerAppeared(const QString& Name, const QString& Owner) {
  // Vemro's own player may publish under another name when its own is taken.
  if (Owner == FBus.baseService() || FPlayers.contains(Name)) return;
  TPlayer Player;
  Player.Owner = Owner;
  FPlayers.insert(Name, Player);
  QDBusMessage Ask = QDBusMessage::createMethodCall(Name, kPlayerPath, kPropertiesInterface, "Get");
  Ask << kRootInterface << QString("Identity");
  // Identity is stored only while the name still belongs to the owner that was asked.
  Call(Ask, [this, Name, Owner](const QDBusMessage& Reply) {
    auto Player = FPlayers.find(Name);
    if (Player != FPlayers.end() && Player->Owner == Owner)
      Player->Identity = AsString(Reply.arguments().value(0)).value_or(QString());
  });
  if (FLyricsFor != kLyricsForVemro) ReadState(Name);
  Changed();
}

void TMprisFollower::ReadState(const QString& Name) {
  QDBusMessage Ask =
      QDBusMessage::createMethodCall(Name, kPlayerPath, kPropertiesInterface, "GetAll");
  Ask << kPlayerInterface;
  // The owner and generation are captured at call time; a reply after a restart of the player or a
  // switch of watching is discarded.
  Call(Ask, [this, Name, Owner = FPlayers.value(Name).Owner,
             Generation = FWatchGeneration](const QDBusMessage& Reply) {
    auto Player = FPlayers.find(Name);
    if (Generation == FWatchGeneration && Player != FPlayers.end() && Player->Owner == Owner)
      Apply(Name, AsMap(Reply.arguments().value(0)));
  });
}

QString TMprisFollower::NameOf(const QString& Owner) const {
  // Signals carry the sender's unique name, not its well-known one, so the owners are searched.
  for (auto Player = FPlayers.begin(); Player != FPlayers.end(); ++Player)
    if (Player->Owner == Owner) return Player.key();
  return {};
}

void TMprisFollower::PropertiesChanged(const QDBusMessage& Message) {
  const QString Name = NameOf(Message.service());
  const QVariantList Args = Message.arguments();
  // Only the Player interface's changes are used; changes of the root interface are ignored.
  if (Name.isEmpty() || AsString(Args.value(0)) != kPlayerInterface) return;
  Apply(Name, AsMap(Args.value(1)));
}

void TMprisFollower::Seeked(const QDBusMessage& Message) {
  auto Player = FPlayers.find(NameOf(Message.service()));
  const std::optional<qint64> PositionUs = AsInteger(Message.arguments().value(0));
  if (Player == FPlayers.end() || !PositionUs) return;
  Player->PositionUs = *PositionUs;
  // The reported position is stamped with the time the signal arrived.
  Player->PositionAtMs = FClock.elapsed();
  Changed();
}

void TMprisFollower::Apply(const QString& Name, const QVariantMap& Properties) {
  auto Player = FPlayers.find(Name);
  if (Player == FPlayers.end()) return;
  bool Reread = false;
  if (const auto Status = AsString(Properties.value("PlaybackStatus"))) {
    const bool Playing = *Status == "Playing";
    if (Playing != Player->Playing) {
      // Rebasing before flipping Playing keeps the time played so far. For example, playing from
      // 10 s and pausing 3 s later at rate 1 freezes the position at 13 s.
      Rebase(*Player);
      Player->Playing = Playing;
      // A rising counter lets Changed prefer the player that started most recently.
      if (Playing) Player->StartedPlaying = ++FStarts;
      // On starting to play, the player may not send its Position along, so it is read again.
      Reread = Playing;
    }
  }
  // Negative and absurd rates are ignored; a rate of 0 is accepted and stops the carry.
  if (const auto Rate = AsDouble(Properties.value("Rate")); Rate && *Rate >= 0 && *Rate <= 100) {
    Rebase(*Player);
    Player->Rate = *Rate;
  }
  if (Properties.contains("Metadata")) {
    TFollowedTrack Track = TrackOf(AsMap(Properties.value("Metadata")));
    // Track is optional, so the first metadata ever received always counts as new.
    if (Track != Player->Track) {
      // A new track starts at its beginning until the player says otherwise.
      Player->PositionUs = 0;
      Player->PositionAtMs = FClock.elapsed();
      Reread = true;
    }
    Player->Track = std::move(Track);
  }
  // This comes after the metadata on purpose: an explicit Position in the same update overrides
  // the reset to 0.
  if (const auto PositionUs = AsInteger(Properties.value("Position"))) {
    Player->PositionUs = *PositionUs;
    Player->PositionAtMs = FClock.elapsed();
  }
  const QString Before = FFollowed;
  Changed();  // reads the position of a newly followed player itself
  // When Changed switched the followed player, it already asked for the position. This asks only
  // when the same player stays followed, so the question is never sent twice.
  if (Reread && Name == FFollowed && Before == FFollowed) ReadPosition();
}

void TMprisFollower::Rebase(TPlayer& Player) const {
  Player.PositionUs = CarriedPositionUs(Player);
  Player.PositionAtMs = FClock.elapsed();
}

qint64 TMprisFollower::CarriedPositionUs(const TPlayer& Player) const {
  if (!Player.Playing) return Player.PositionUs;
  // The milliseconds passed become microseconds and are scaled by Rate. For example, 5000000 µs
  // plus 2000 ms passed at rate 1.5 gives 5000000 + 3000000 = 8000000 µs.
  const double Passed = double(FClock.elapsed() - Player.PositionAtMs) * 1000 * Player.Rate;
  return Player.PositionUs + qint64(Passed);
}

// Called by the drift timer, by a newly followed player in Changed, and after a restart or a new
// track in Apply.
void TMprisFollower::ReadPosition() {
  if (FFollowed.isEmpty()) return;
  QDBusMessage Message =
      QDBusMessage::createMethodCall(FFollowed, kPlayerPath, kPropertiesInterface, "Get");
  Message << kPlayerInterface << QString("Position");
  const QString Name = FFollowed;
  const QString Owner = FPlayers.value(Name).Owner;
  const qint64 AskedAt = FClock.elapsed();
  Call(Message, [this, Name, Owner, AskedAt](const QDBusMessage& Reply) {
    auto Player = FPlayers.find(Name);
    const std::optional<qint64> PositionUs = AsInteger(Reply.arguments().value(0));
    if (Player == FPlayers.end() || Player->Owner != Owner || !PositionUs) return;
    // Taken halfway between question and answer, where the player most likely read it.
    Player->PositionUs = *PositionUs;
    // Asked at 1000 ms and answered at 1040 ms, the position is stamped at 1020 ms.
    Player->PositionAtMs = (AskedAt + FClock.elapsed()) / 2;
    Changed();
  });
}

void TMprisFollower::Changed() {
  QString Followed;
  // In auto mode, the playing player with the highest StartedPlaying wins; a playing player's
  // counter is always at least 1, so the first one found beats Latest's 0.
  if (FLyricsFor == kLyricsForAuto) {
    quint64 Latest = 0;
    for (auto Player = FPlayers.begin(); Player != FPlayers.end(); ++Player)
      if (Player->Playing && Player->StartedPlaying >= Latest) {
        Latest = Player->StartedPlaying;
        Followed = Player.key();
      }
    // Nobody plays: the one followed last stays, paused.
    if (Followed.isEmpty() && FPlayers.contains(FFollowed)) Followed = FFollowed;
  } else if (FLyricsFor != kLyricsForVemro) {
    const QString Chosen = QString::fromStdString(FLyricsFor);
    // A chosen name is followed only while it is on the bus. When vemro is chosen, Followed stays
    // empty.
    if (FPlayers.contains(Chosen)) Followed = Chosen;
  }
  const bool NewPlayer = Followed != FFollowed;
  FFollowed = Followed;
  if (NewPlayer) ReadPosition();
  // The drift poll runs only while the followed player plays.
  if (Playing() != FDriftCheck.isActive()) Playing() ? FDriftCheck.start() : FDriftCheck.stop();
  if (FChanged) FChanged();
}

// nullopt means nothing is followed; an empty track means a player is followed but has not sent
// metadata yet.
std::optional<TFollowedTrack> TMprisFollower::Track() const {
  if (FFollowed.isEmpty()) return std::nullopt;
  // A player that has told nothing of its track yet still is followed.
  return FPlayers.value(FFollowed).Track.value_or(TFollowedTrack{});
}

bool TMprisFollower::Playing() const {
  const auto Found = FPlayers.constFind(FFollowed);
  return Found != FPlayers.cend() && Found->Playing;
}

int32_t TMprisFollower::PositionMs() const {
  const auto Found = FPlayers.constFind(FFollowed);
  if (Found == FPlayers.cend()) return 0;
  const TPlayer& Player = *Found;  // not copied: the track may carry a whole LRC text
  qint64 Ms = CarriedPositionUs(Player) / 1000;
  // A position past the end (a player's nonsense, or the carry past a track's end).
  if (Player.Track && Player.Track->LengthMs > 0) Ms = std::min<qint64>(Ms, Player.Track->LengthMs);
  return int32_t(std::clamp<qint64>(Ms, 0, std::numeric_limits<int32_t>::max()));
}

std::vector<TBusPlayer> TMprisFollower::Players() const {
  std::vector<TBusPlayer> List;
  for (auto Player = FPlayers.begin(); Player != FPlayers.end(); ++Player)
    List.push_back({Player.key().toStdString(), Player->Identity.toStdString()});
  // QHash iterates in no fixed order, so the list is sorted for a stable display.
  std::sort(List.begin(), List.end(),
            [](const TBusPlayer& A, const TBusPlayer& B) { return A.BusName < B.BusName; });
  return List;
}

}  // namespace vemro
