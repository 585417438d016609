/*
 * Runs a scripted MPRIS player as a D-Bus virtual object on its own named connection to the given
 * bus. The setters change status, rate or metadata and announce the change with PropertiesChanged.
 * Position is not stored as it runs: it is a base value plus the elapsed time, scaled by the rate,
 * counted only while the status is "Playing". Each status or rate change first folds the elapsed
 * time into the base, so the old rate covers the time already gone. handleMessage answers Get and
 * GetAll from the same snapshot, or sends nothing once StopAnswering was called.
 */
#include "FakeMprisPlayer.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <stdexcept>

namespace vemro::test {
namespace {
const QString kPath = "/org/mpris/MediaPlayer2";
const QString kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const QString kPropertiesInterface = "org.freedesktop.DBus.Properties";
}  // namespace

// The connection is named "fake-" plus Suffix, which lets the destructor disconnect exactly this
// connection by name.
TFakeMprisPlayer::TFakeMprisPlayer(const std::string& Address, const QString& Suffix)
    : FBus(QDBusConnection::connectToBus(QString::fromStdString(Address), "fake-" + Suffix)),
      FBusName("org.mpris.MediaPlayer2." + Suffix) {
  FSince.start();
  // The object path is registered before the name is taken, so calls that arrive as soon as the
  // name appears find a handler.
  if (!FBus.registerVirtualObject(kPath, this) || !FBus.registerService(FBusName))
    throw std::runtime_error("the fake player could not take its name on the bus");
}

TFakeMprisPlayer::~TFakeMprisPlayer() {
  FBus.unregisterService(FBusName);
  FBus.unregisterObject(kPath);
  const QString Name = FBus.name();
  QDBusConnection::disconnectFromBus(Name);
}

void TFakeMprisPlayer::SetTrack(const QVariantMap& Metadata) {
  FMetadata = Metadata;
  // A new track restarts at 0 without Rebase, because the position of the old track is dropped.
  FBaseUs = 0;
  FSince.restart();
  Announce({{"Metadata", FMetadata}});
}

void TFakeMprisPlayer::SetStatus(const QString& Status) {
  // Rebase must come before the status changes. For example, after 2 s playing at rate 1, Pause
  // fixes the base at 2000000 µs, and PositionUs then returns that value.
  Rebase();
  FStatus = Status;
  Announce({{"PlaybackStatus", FStatus}});
}

void TFakeMprisPlayer::SetRate(double Rate) {
  Rebase();
  FRate = Rate;
  Announce({{"Rate", FRate}});
}

// Seek sets the position whatever the status is, and announces it only with Seeked, not
// PropertiesChanged.
void TFakeMprisPlayer::Seek(qint64 PositionUs) {
  FBaseUs = PositionUs;
  FSince.restart();
  QDBusMessage Signal = QDBusMessage::createSignal(kPath, kPlayerInterface, "Seeked");
  Signal << PositionUs;
  FBus.send(Signal);
}

qint64 TFakeMprisPlayer::PositionUs() const {
  if (FStatus != "Playing") return FBaseUs;
  // Nanoseconds become microseconds, then are scaled by the rate. For example, 1.5e9 ns at rate 2
  // adds 3000000 µs.
  return FBaseUs + qint64(double(FSince.nsecsElapsed()) / 1000 * FRate);
}

void TFakeMprisPlayer::Rebase() {
  FBaseUs = PositionUs();
  FSince.restart();
}

void TFakeMprisPlayer::Announce(const QVariantMap& Changed) {
  QDBusMessage Signal =
      QDBusMessage::createSignal(kPath, kPropertiesInterface, "PropertiesChanged");
  // These are the PropertiesChanged arguments: the interface, the changed map and an empty list of
  // invalidated names.
  Signal << kPlayerInterface << Changed << QStringList();
  FBus.send(Signal);
}

QVariantMap TFakeMprisPlayer::Properties() const {
  return {{"PlaybackStatus", FStatus},
          {"Rate", FRate},
          {"Metadata", FMetadata},
          {"Position", PositionUs()}};
}

QString TFakeMprisPlayer::introspect(const QString&) const { return {}; }

bool TFakeMprisPlayer::handleMessage(const QDBusMessage& Message, const QDBusConnection&) {
  // Returning true marks the call as handled without a reply, so the caller waits until its own
  // timeout.
  if (!FAnswering) return true;
  const QVariantList Args = Message.arguments();
  const QString Interface = Args.value(0).toString();
  QDBusMessage Reply;
  // GetAll on any interface other than Player gets an empty map. Identity is the last dot section
  // of the bus name: "org.mpris.MediaPlayer2.x" gives "x".
  if (Message.member() == "GetAll")
    Reply = Message.createReply(Interface == kPlayerInterface ? QVariant(Properties())
                                                              : QVariant(QVariantMap()));
  else if (Message.member() == "Get" && Interface == kPlayerInterface)
    Reply = Message.createReply(
        QVariant::fromValue(QDBusVariant(Properties().value(Args.value(1).toString()))));
  else if (Message.member() == "Get" && Args.value(1).toString() == "Identity")
    Reply = Message.createReply(QVariant::fromValue(QDBusVariant(FBusName.section('.', -1))));
  else Reply = Message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "not scripted");
  FBus.send(Reply);
  return true;
}

}  // namespace vemro::test
