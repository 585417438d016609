#pragma once
// A media player on a test's session bus that a test scripts: it publishes the MPRIS
// player properties it is given, announces them as real players do, keeps a position that
// runs with its rate while it plays, and can be told to stop answering or to send
// nonsense. It answers on the thread that made it, from Qt's event loop.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QString>
#include <QVariantMap>

#include <string>

namespace vemro::test {

class TFakeMprisPlayer : public QDBusVirtualObject {
public:
  // Connects to the bus at Address and takes org.mpris.MediaPlayer2.<Suffix>.
  TFakeMprisPlayer(const std::string& Address, const QString& Suffix);
  ~TFakeMprisPlayer() override;

  QString BusName() const { return FBusName; }
  // The metadata (a new track starts at 0).
  void SetTrack(const QVariantMap& Metadata);
  void Play() { SetStatus("Playing"); }
  void Pause() { SetStatus("Paused"); }
  void SetRate(double Rate);
  // A jump, announced with Seeked.
  void Seek(qint64 PositionUs);
  // Where it plays now.
  qint64 PositionUs() const;
  // Method calls go unanswered from now on.
  void StopAnswering() { FAnswering = false; }
  // Sends PropertiesChanged of the Player interface with Changed as it stands, whatever it
  // holds.
  void Announce(const QVariantMap& Changed);

  QString introspect(const QString& Path) const override;
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override;

private:
  void SetStatus(const QString& Status);
  void Rebase();
  QVariantMap Properties() const;

  QDBusConnection FBus;
  QString FBusName;
  QString FStatus = "Stopped";
  double FRate = 1.0;
  QVariantMap FMetadata;
  qint64 FBaseUs = 0;
  QElapsedTimer FSince;  // time since FBaseUs held
  bool FAnswering = true;
};

}  // namespace vemro::test
