/*
 * Publishes the player on the session D-Bus through the MPRIS interfaces. TMpris owns two
 * adaptors. TMprisRoot answers identity, raise, quit and the schemes and MIME types the player
 * opens. TMprisPlayer maps transport calls and properties onto TMainViewModel and
 * TPlayerController. It gathers the view's and the list model's change signals through a
 * zero-interval single-shot timer and sends PropertiesChanged with only the values that differ
 * from its last snapshot. Album and cover are read from the current local file on a one-thread
 * pool and delivered back through a queued call. Publish must register the object and take that
 * snapshot before it claims a bus name.
 */
#include "platform/Mpris.h"

#include "app/MainViewModel.h"
#include "app/PlayerController.h"
#include "app/SongFiles.h"
#include "audio/AudioEngine.h"
#include "platform/TrackDetails.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QMetaProperty>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <unistd.h>

namespace vemro {
namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kServiceName = "org.mpris.MediaPlayer2.vemro";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// By play mode: Sequential, RepeatList, RepeatOne.
const std::array<QString, 3> kLoopStatus{"None", "Playlist", "Track"};

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Any path containing "://" counts as an address, so it is neither read for details nor turned
// into a file URL.
bool IsAddress(const std::string& Path) { return Path.find("://") != std::string::npos; }

// Local paths are made absolute and percent-encoded as a file URL, so a relative "song.mp3"
// becomes a file URL of its absolute path.
QString UrlOf(const std::string& Path) {
  if (IsAddress(Path)) return Q(Path);
  return QString::fromLatin1(
      QUrl::fromLocalFile(QFileInfo(Q(Path)).absoluteFilePath()).toEncoded());
}

// The audio MIME types (and their aliases) of the extensions the engine and its add-ins open.
QStringList MimeTypesOf(const std::string& FileFilter) {
  // Each extension is looked up with the dummy base name "a" (".mp3" gives "a.mp3"). Only audio
  // types are kept, each with its aliases, then de-duplicated and sorted so the list comes out the
  // same every time.
  const QMimeDatabase Database;
  QStringList Types;
  for (const std::string& Extension : FilterExtensions(FileFilter))
    for (const QMimeType& Type : Database.mimeTypesForFileName("a" + Q(Extension)))
      if (Type.name().startsWith("audio/")) Types << Type.name() << Type.aliases();
  Types.removeDuplicates();
  Types.sort();
  return Types;
}

}  // namespace

// org.mpris.MediaPlayer2: who the player is and what it opens.
class TMprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ Yes)
  Q_PROPERTY(bool CanRaise READ Yes)
  Q_PROPERTY(bool HasTrackList READ No)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
  TMprisRoot(QObject* Object, TMainViewModel& View, std::string FileFilter)
      : QDBusAbstractAdaptor(Object), FView(View), FFileFilter(std::move(FileFilter)) {}

  bool Yes() const { return true; }
  bool No() const { return false; }
  QString Identity() const { return "Vemro"; }
  QString DesktopEntry() const { return "vemro"; }
  QStringList SupportedUriSchemes() const { return {"file", "http", "https"}; }
  // Worked out when a client first asks: the MIME database is not loaded at start for it.
  QStringList SupportedMimeTypes() const {
    // FMimeTypes is mutable so this const getter can fill the cache on the first request and reuse
    // it after.
    if (!FMimeTypes) FMimeTypes = MimeTypesOf(FFileFilter);
    return *FMimeTypes;
  }

public slots:
  void Raise() { FView.raiseWindow(); }
  // Closes as the close button does; after the reply, so that the caller gets it.
  void Quit() { QTimer::singleShot(0, &FView, &TMainViewModel::quit); }

private:
  TMainViewModel& FView;
  const std::string FFileFilter;
  mutable std::optional<QStringList> FMimeTypes;
};

// org.mpris.MediaPlayer2.Player: what plays, and the transport.
class TMprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool Shuffle READ No)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ HasEntries)
  Q_PROPERTY(bool CanGoPrevious READ HasEntries)
  Q_PROPERTY(bool CanPlay READ HasEntries)
  Q_PROPERTY(bool CanPause READ HasEntries)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ Yes)

public:
  TMprisPlayer(QObject* Object, TMainViewModel& View, TPlayerController& Main, QString CoverFolder);

  // Announces changes on Bus from now on, against the values as they stand now.
  void AnnounceOn(const QDBusConnection& Bus);

  QString PlaybackStatus() const;
  // The play mode index is reduced modulo the table size, so at never throws for a large index;
  // index 4 gives "Playlist".
  QString LoopStatus() const {
    return kLoopStatus.at(static_cast<size_t>(FView.PlayModeIndex()) % kLoopStatus.size());
  }
  void SetLoopStatus(const QString& Status);
  double Rate() const { return 1.0; }
  bool No() const { return false; }
  bool Yes() const { return true; }
  QVariantMap Metadata() const;
  // The view keeps volume as 0 to 100; MPRIS uses 0.0 to 1.0.
  double Volume() const { return FView.Volume() / 100.0; }
  void SetVolume(double Value);
  qlonglong Position() const;
  // CanGoNext, CanGoPrevious, CanPlay and CanPause all follow this, so they are true exactly when
  // the list has entries.
  bool HasEntries() const { return !FView.ListEmpty(); }
  bool CanSeek() const;

public slots:
  void Next() { FView.playNext(); }
  void Previous() { FView.playPrevious(); }
  void Pause() { FMain.Pause(); }
  void PlayPause() { FView.togglePlay(); }
  void Stop() { FMain.Stop(); }
  void Play() { FMain.Resume(); }
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  // Message: the call itself, answered with an error when the address cannot be opened.
  void OpenUri(const QString& Uri, const QDBusMessage& Message);

signals:
  void Seeked(qlonglong Position);

private:
  // The entry that plays while it is still in the list.
  bool HasTrack() const;
  // An entry id of 42 becomes "/org/vemro/Track/42"; SetPosition compares a caller's track against
  // this path.
  static QDBusObjectPath TrackId(uint64_t EntryId) {
    return QDBusObjectPath("/org/vemro/Track/" + QString::number(EntryId));
  }
  // Every property but Position, which changes all the time and is read when wanted.
  QVariantMap AnnouncedProperties() const;
  void Announce();
  void ReadDetails();

  TMainViewModel& FView;
  TPlayerController& FMain;
  QString FCoverFolder;
  std::optional<QDBusConnection> FBus;
  // The snapshot last compared against; Announce sends only the properties that differ from it.
  QVariantMap FAnnounced;
  // Changes arriving together (a new song brings several) go out as one announcement.
  QTimer FAnnounceSoon;
  std::string FDetailsPath;  // the song FDetails belong to, or are being read for
  TTrackDetails FDetails;
  // One reading at a time, so that a cover is never removed under a later one. Last:
  // it waits for a reading in flight before anything else goes.
  QThreadPool FDetailsReader;
};

TMprisPlayer::TMprisPlayer(QObject* Object, TMainViewModel& View, TPlayerController& Main,
                           QString CoverFolder)
    : QDBusAbstractAdaptor(Object), FView(View), FMain(Main), FCoverFolder(std::move(CoverFolder)) {
  // One thread means readings finish in the order they were started.
  FDetailsReader.setMaxThreadCount(1);
  FAnnounceSoon.setSingleShot(true);
  // Several signals in the same event-loop turn each restart this timer, so Announce runs once
  // after all of them.
  FAnnounceSoon.setInterval(0);
  connect(&FAnnounceSoon, &QTimer::timeout, this, &TMprisPlayer::Announce);
  const auto Soon = [this] { FAnnounceSoon.start(); };
  for (auto Signal : {&TMainViewModel::engineStateChanged, &TMainViewModel::nowPlayingChanged,
                      &TMainViewModel::lengthChanged, &TMainViewModel::volumeChanged,
                      &TMainViewModel::playModeChanged, &TMainViewModel::lyricsTextChanged,
                      &TMainViewModel::listEmptyChanged})
    connect(&FView, Signal, this, Soon);
  // The playing entry may leave the list.
  connect(&FMain.ListModel(), &QAbstractItemModel::rowsRemoved, this, Soon);
  connect(&FMain.ListModel(), &QAbstractItemModel::modelReset, this, Soon);
  // The view reports milliseconds; MPRIS positions are microseconds.
  connect(&FView, &TMainViewModel::seeked, this,
          [this](int PositionMs) { emit Seeked(PositionMs * qlonglong(1000)); });
}

// Reads details and takes the snapshot without sending anything, so the first Announce carries
// only real changes.
void TMprisPlayer::AnnounceOn(const QDBusConnection& Bus) {
  FBus = Bus;
  ReadDetails();
  FAnnounced = AnnouncedProperties();
}

// Any engine state other than Playing or Paused is reported as "Stopped".
QString TMprisPlayer::PlaybackStatus() const {
  switch (FView.EngineState()) {
    case TEngineState::Playing: return "Playing";
    case TEngineState::Paused: return "Paused";
    default: return "Stopped";
  }
}

void TMprisPlayer::SetLoopStatus(const QString& Status) {
  // The table position is the play mode index, so "Track" sets mode 2. Strings not in the table
  // are ignored.
  const auto Found = std::find(kLoopStatus.begin(), kLoopStatus.end(), Status);
  if (Found != kLoopStatus.end()) FView.setPlayMode(static_cast<int>(Found - kLoopStatus.begin()));
}

void TMprisPlayer::SetVolume(double Value) {
  // Non-finite values are ignored. Others are clamped to 0..1, scaled and rounded, so 0.456 sets
  // 46.
  if (std::isfinite(Value))
    FView.setVolume(static_cast<int>(std::lround(std::clamp(Value, 0.0, 1.0) * 100)));
}

bool TMprisPlayer::HasTrack() const {
  // An id of 0 means nothing plays. The entry must also still be in the list, since removal does
  // not stop the song.
  const uint64_t Id = FView.NowPlaying().EntryId;
  return Id != 0 && FMain.ListModel().IndexOfId(Id) >= 0;
}

QVariantMap TMprisPlayer::Metadata() const {
  // Without a track the map is empty.
  if (!HasTrack()) return {};
  const TNowPlaying& Now = FView.NowPlaying();
  QVariantMap Data{{"mpris:trackid", QVariant::fromValue(TrackId(Now.EntryId))},
                   {"xesam:title", Q(Now.Title)},
                   {"xesam:url", UrlOf(Now.Path)}};
  // Length goes out in microseconds and is left out when unknown (not positive).
  if (Now.LengthMs > 0) Data["mpris:length"] = Now.LengthMs * qlonglong(1000);
  if (!Now.Artist.empty()) Data["xesam:artist"] = QStringList{Q(Now.Artist)};
  // Album and art appear only once the details read belong to the current path. While a read is in
  // flight they are absent.
  if (FDetailsPath == Now.Path && !FDetails.Album.empty()) Data["xesam:album"] = Q(FDetails.Album);
  if (FDetailsPath == Now.Path && !FDetails.ArtUrl.empty())
    Data["mpris:artUrl"] = Q(FDetails.ArtUrl);
  if (!FView.LyricsText().empty()) Data["xesam:asText"] = Q(FView.LyricsText());
  return Data;
}

qlonglong TMprisPlayer::Position() const {
  const TEngineState State = FView.EngineState();
  // Position is 0 unless playing or paused; the engine's milliseconds become microseconds.
  if (State != TEngineState::Playing && State != TEngineState::Paused) return 0;
  return FMain.Engine().GetPosition() * qlonglong(1000);
}

bool TMprisPlayer::CanSeek() const {
  const TEngineState State = FView.EngineState();
  return (State == TEngineState::Playing || State == TEngineState::Paused) && HasTrack() &&
         FView.NowPlaying().LengthMs > 0;
}

void TMprisPlayer::Seek(qlonglong Offset) {
  if (!CanSeek()) return;
  // Works in milliseconds. At 30,000,000 µs with offset -5,000,000 µs the target is 30000 - 5000 =
  // 25000 ms. A negative target is clamped to 0 below.
  const qlonglong Target = Position() / 1000 + Offset / 1000;
  // Past the end is the next song, as the MPRIS players do.
  if (Target > FView.NowPlaying().LengthMs) Next();
  else FView.seek(static_cast<int>(std::max<qlonglong>(Target, 0)));
}

void TMprisPlayer::SetPosition(const QDBusObjectPath& Track, qlonglong Position) {
  // A request meant for a song that is no longer playing is dropped.
  if (!CanSeek() || Track != TrackId(FView.NowPlaying().EntryId)) return;
  // Positions outside 0..length are ignored rather than clamped.
  if (Position < 0 || Position / 1000 > FView.NowPlaying().LengthMs) return;
  FView.seek(static_cast<int>(Position / 1000));
}

void TMprisPlayer::OpenUri(const QString& Uri, const QDBusMessage& Message) {
  const QUrl Url(Uri);
  // Marking the reply delayed keeps Qt from sending its automatic empty reply, so the error is the
  // only answer. Without a bus no reply is sent at all.
  const auto Refuse = [&](QDBusError::ErrorType Error, const QString& Text) {
    Message.setDelayedReply(true);
    if (FBus) FBus->send(Message.createErrorReply(Error, Text));
  };
  // A local file must exist; http and https are handed over unchecked; any other scheme is
  // refused.
  if (Url.isLocalFile()) {
    const QString Path = Url.toLocalFile();
    if (QFileInfo::exists(Path)) FMain.OpenPath(Path.toStdString());
    else Refuse(QDBusError::InvalidArgs, "No such file: " + Path);
  } else if (Url.scheme() == "http" || Url.scheme() == "https") {
    FMain.OpenPath(Uri.toStdString());
  } else {
    Refuse(QDBusError::NotSupported, "Vemro opens file, http and https addresses only: " + Uri);
  }
}

QVariantMap TMprisPlayer::AnnouncedProperties() const {
  QVariantMap Properties;
  const QMetaObject* Meta = metaObject();
  // Starting at propertyOffset skips QObject's own properties, so only this interface's properties
  // are read, each through the meta-object system.
  for (int I = Meta->propertyOffset(); I < Meta->propertyCount(); ++I) {
    const QMetaProperty Property = Meta->property(I);
    if (qstrcmp(Property.name(), "Position") != 0)
      Properties.insert(Property.name(), Property.read(this));
  }
  return Properties;
}

void TMprisPlayer::Announce() {
  // Read first, so a song change clears stale album and art and starts a new reading before the
  // snapshot is taken.
  ReadDetails();
  const QVariantMap Now = AnnouncedProperties();
  QVariantMap Changed;
  for (auto It = Now.begin(); It != Now.end(); ++It)
    if (FAnnounced.value(It.key()) != It.value()) Changed.insert(It.key(), It.value());
  // The snapshot is updated even when nothing can be sent, so a later bus only hears later
  // changes.
  FAnnounced = Now;
  if (Changed.isEmpty() || !FBus) return;
  QDBusMessage Signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                   "PropertiesChanged");
  // Arguments are the interface, the changed values and an empty list of invalidated names.
  Signal << QString(kPlayerInterface) << Changed << QStringList();
  FBus->send(Signal);
}

void TMprisPlayer::ReadDetails() {
  const std::string Path = FView.NowPlaying().Path;
  // Reading again is skipped when the song has not changed.
  if (Path == FDetailsPath) return;
  FDetailsPath = Path;
  FDetails = {};
  if (Path.empty() || IsAddress(Path)) return;
  // The path is copied into the task, so the result can be matched against FDetailsPath later.
  FDetailsReader.start([this, Path, Folder = FCoverFolder.toStdString()] {
    TTrackDetails Details = ReadTrackDetails(Path, Folder);
    // The result is posted back to this object's thread. It is dropped if another song has come
    // since, and otherwise restarts the timer so album and art get announced.
    QMetaObject::invokeMethod(
        this,
        [this, Path, Details = std::move(Details)] {
          if (Path != FDetailsPath) return;
          FDetails = Details;
          FAnnounceSoon.start();
        },
        Qt::QueuedConnection);
  });
}

// ---- the object on the bus ------------------------------------------------------------

TMpris::TMpris(TMainViewModel& View, TPlayerController& Main, QString CoverFolder)
    : FPlayer(new TMprisPlayer(this, View, Main, std::move(CoverFolder))), FBus(QString()) {
  // Parented to this object, so the root adaptor goes with it.
  new TMprisRoot(this, View, Main.Engine().FileFilter());
}

TMpris::~TMpris() {
  // Only the name this object actually obtained is released.
  if (!FService.isEmpty()) FBus.unregisterService(FService);
}

// Covers go under the generic cache location in a "vemro" folder.
QString TMpris::DefaultCoverFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/vemro";
}

bool TMpris::Publish(QDBusConnection Bus) {
  // Every property has its value before the name makes the player visible.
  if (!Bus.isConnected() || !Bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
    return false;
  FPlayer->AnnounceOn(Bus);
  FBus = Bus;
  // The plain name is tried first. If another instance holds it, a name suffixed with this process
  // id is tried.
  for (const QString& Name :
       {QString(kServiceName), kServiceName + QString(".instance%1").arg(getpid())}) {
    if (Bus.registerService(Name)) {
      FService = Name;
      return true;
    }
  }
  // No name was obtained, so the object is removed again rather than left registered without a
  // name.
  Bus.unregisterObject(kObjectPath);
  return false;
}

}  // namespace vemro

#include "Mpris.moc"
