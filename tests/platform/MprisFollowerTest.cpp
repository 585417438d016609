#include "platform/MprisFollower.h"

#include "FakeMprisPlayer.h"
#include "MainFixtures.h"
#include "QtTestApp.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "app/MainViewModel.h"
#include "app/PlayerController.h"
#include "app/QtDispatcher.h"
#include "lyrics/FollowedLyrics.h"
#include "storage/XmlConfig.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <limits>
#include <map>
#include <memory>

namespace vemro {
namespace {

using test::PumpQtUntil;
using test::TFakeMprisPlayer;

// Lines every second, "<Stem>0" at 0 s to "<Stem>9" at 9 s.
std::string LrcLines(const std::string& Stem) {
  std::string Text;
  for (int Second = 0; Second < 10; ++Second)
    Text += "[00:0" + std::to_string(Second) + ".00]" + Stem + std::to_string(Second) + "\n";
  return Text;
}

QVariantMap Metadata(const QString& Title, const QString& Text, qint64 LengthUs = 20'000'000) {
  return {{"xesam:title", Title},
          {"xesam:artist", QStringList{"Singer"}},
          {"xesam:asText", Text},
          {"mpris:length", LengthUs}};
}

// The lyrics window: the lines it was given, and where the player truly stood when each
// came for the first time.
struct TWindowLine : ILyricLine {
  void ShowLine(const std::string& Line) override {
    Last = Line;
    if (TruePositionMs && !ShownAtMs.contains(Line)) ShownAtMs[Line] = TruePositionMs();
  }
  std::string Last;
  std::function<qint64()> TruePositionMs;
  std::map<std::string, qint64> ShownAtMs;
};

// Vemro's own side: whether it plays, and the settings the lyrics obey.
struct TOwnPlayer : ILyricPlayer {
  std::optional<TLyricTrack> CurrentTrack() const override { return std::nullopt; }
  bool IsPlaying() const override { return Playing; }
  int32_t TrackLengthMs() const override { return 0; }
  bool ShowLyrics() const override { return Show; }
  bool Online() const override { return false; }
  std::string LyricFolder() const override { return Folder; }
  bool Playing = false;
  bool Show = true;
  std::string Folder;
};

// The Qt dispatcher, counting how often the timers made through it fire.
class TCountingDispatcher : public IDispatcher {
public:
  void Post(std::function<void()> Task) override { FQt.Post(std::move(Task)); }
  void Send(std::function<void()> Task) override { FQt.Send(std::move(Task)); }
  bool IsUiThread() const override { return FQt.IsUiThread(); }
  std::unique_ptr<ITimer> CreateTimer() override {
    return std::make_unique<TCountedTimer>(FQt.CreateTimer(), Fired);
  }
  int Fired = 0;

private:
  class TCountedTimer : public ITimer {
  public:
    TCountedTimer(std::unique_ptr<ITimer> Timer, int& Fired)
        : FTimer(std::move(Timer)), FFired(Fired) {}
    void SetInterval(int32_t Ms) override { FTimer->SetInterval(Ms); }
    int32_t Interval() const override { return FTimer->Interval(); }
    void SetEnabled(bool Enabled) override { FTimer->SetEnabled(Enabled); }
    bool Enabled() const override { return FTimer->Enabled(); }
    void SetHandler(std::function<void()> OnTimer) override {
      FTimer->SetHandler([this, OnTimer = std::move(OnTimer)] {
        ++FFired;
        OnTimer();
      });
    }

  private:
    std::unique_ptr<ITimer> FTimer;
    int& FFired;
  };
  TQtDispatcher FQt;
};

// The follower's own connection to the test's bus, closed after the follower is gone.
struct TClientConnection {
  explicit TClientConnection(const std::string& Address)
      : Name("follower-" + QString::number(++Made)),
        Bus(QDBusConnection::connectToBus(QString::fromStdString(Address), Name)) {}
  ~TClientConnection() { QDBusConnection::disconnectFromBus(Name); }
  static inline int Made = 0;
  QString Name;
  QDBusConnection Bus;
};

TEST(LyricsForChoices, ListVemroAutomaticAndThePlayersWithTheChosenOneMarked) {
  const std::vector<TBusPlayer> Players{{"org.mpris.MediaPlayer2.mpv", "mpv Media Player"},
                                        {"org.mpris.MediaPlayer2.firefox", ""}};
  const auto Labels = [](const std::vector<TLyricsForChoice>& Choices) {
    std::string Text;
    for (const TLyricsForChoice& Choice : Choices)
      Text += (Choice.Chosen ? "*" : "") + Choice.Value + "=" + Choice.Label + ";";
    return Text;
  };
  EXPECT_EQ(Labels(LyricsForChoices(Players, "vemro")),
            "*vemro=;auto=;org.mpris.MediaPlayer2.mpv=mpv Media Player;"
            "org.mpris.MediaPlayer2.firefox=org.mpris.MediaPlayer2.firefox;");
  EXPECT_EQ(Labels(LyricsForChoices(Players, "org.mpris.MediaPlayer2.mpv")),
            "vemro=;auto=;*org.mpris.MediaPlayer2.mpv=mpv Media Player;"
            "org.mpris.MediaPlayer2.firefox=org.mpris.MediaPlayer2.firefox;");
  EXPECT_EQ(Labels(LyricsForChoices({}, "org.mpris.MediaPlayer2.gone")),
            "vemro=;auto=;*org.mpris.MediaPlayer2.gone=org.mpris.MediaPlayer2.gone;");
  EXPECT_EQ(Labels(LyricsForChoices({}, "nonsense")), "*vemro=;auto=;");
}

class FollowedLyricsTest : public ::testing::Test {
protected:
  std::unique_ptr<TFakeMprisPlayer> StartPlayer(const QString& Suffix) {
    return std::make_unique<TFakeMprisPlayer>(Address, Suffix);
  }
  bool WaitLine(const std::string& Line) {
    return PumpQtUntil([&] { return Window.Last == Line; });
  }
  // The line came within 100 ms of its time in the player; Uncertainty is how far the
  // reading of the player's true position may be off itself.
  void ExpectOnTime(const std::string& Line, qint64 TimeMs, qint64 Uncertainty = 0) {
    ASSERT_TRUE(Window.ShownAtMs.contains(Line)) << Line;
    EXPECT_NEAR(Window.ShownAtMs[Line], TimeMs, 100 + Uncertainty) << Line;
  }

  bool QtApp = (test::EnsureQtApp(), true);
  test::TSessionBus Bus;
  std::string Address = Bus.Variable().substr(Bus.Variable().find('=') + 1);
  test::TTempDir Dir;
  TClientConnection Client{Address};
  TCountingDispatcher Dispatcher;
  TLrcService Service{(Dir.Path() / "no-program").string()};
  TWindowLine Window;
  TOwnPlayer Own;
  TMprisFollower Follower{Client.Bus};
  TFollowedLyrics Lyrics{Dispatcher, Service, Window, Own};
};

TEST_F(FollowedLyricsTest, ShowsTheLineDueThroughPlayPauseSeekRateAndTrackChange) {
  auto Player = StartPlayer("scripted");
  Window.TruePositionMs = [&Player] { return Player->PositionUs() / 1000; };
  Player->SetTrack(Metadata("Song", QString::fromStdString(LrcLines("L"))));
  Lyrics.Attach(&Follower, Player->BusName().toStdString());
  Player->Play();
  ASSERT_TRUE(WaitLine("L1"));
  ExpectOnTime("L1", 1000);

  Player->Pause();
  ASSERT_TRUE(PumpQtUntil([&] { return !Follower.Playing(); }));
  EXPECT_NEAR(Follower.PositionMs(), Player->PositionUs() / 1000, 100);
  Player->Seek(5'500'000);
  ASSERT_TRUE(WaitLine("L5"));  // shown while paused
  EXPECT_EQ(Follower.PositionMs(), 5500);

  Player->SetRate(2.0);
  Player->Play();
  ASSERT_TRUE(WaitLine("L7"));
  ExpectOnTime("L7", 7000);

  // The next track has no lyrics of its own: the LRC beside its file is taken.
  const std::string Song = Dir.Write("music/Other Song.mp3", "");
  Dir.Write("music/Other Song.lrc", "[00:00.50]B0\r\n[00:01.50]B1\r\n");
  QVariantMap Next = Metadata("Other", "");
  Next["xesam:url"] = QUrl::fromLocalFile(QString::fromStdString(Song)).toString();
  Player->SetTrack(Next);
  ASSERT_TRUE(WaitLine("B1"));
  ExpectOnTime("B1", 1500);
  EXPECT_EQ(Lyrics.FollowedTrack()->Path, Song);
}

TEST_F(FollowedLyricsTest, NothingTicksWhileTheLyricsAreOffAndTheLineIsDueWhenTheyComeBack) {
  auto Player = StartPlayer("playing");
  Player->SetTrack(Metadata("Song", QString::fromStdString(LrcLines("L"))));
  Lyrics.Attach(&Follower, Player->BusName().toStdString());
  Player->Play();
  ASSERT_TRUE(WaitLine("L0"));
  Own.Show = false;
  Lyrics.ShowLyricsChanged();
  const int Fired = Dispatcher.Fired;
  ASSERT_TRUE(PumpQtUntil([&] { return Player->PositionUs() > 2'300'000; }));
  EXPECT_EQ(Dispatcher.Fired, Fired);
  Own.Show = true;
  Lyrics.ShowLyricsChanged();
  EXPECT_EQ(Window.Last, "L2");  // at once, not a tick later
  EXPECT_TRUE(PumpQtUntil([&] { return Dispatcher.Fired > Fired; }));
}

TEST_F(FollowedLyricsTest, FindsLyricsInTheFolderByTitleAndFirstArtistWhenThePlayerHasNoLRC) {
  Own.Folder = (Dir.Path() / "lrc").string();
  Dir.Write("lrc/Title Singer.lrc", "[00:00.00]from the folder\r\n");
  auto Player = StartPlayer("stream");
  QVariantMap Track = Metadata("Title", "plain words, no times");
  Track["xesam:url"] = "https://example.invalid/stream";
  Track["xesam:artist"] = QStringList{"Singer", "Guest"};
  Player->SetTrack(Track);
  Player->Play();
  Lyrics.Attach(&Follower, kLyricsForAuto);
  EXPECT_TRUE(WaitLine("from the folder"));
}

TEST_F(FollowedLyricsTest, AutomaticFollowsWhoeverPlaysAndClearsTheWindowWhenThePlayerGoes) {
  Lyrics.OwnLine().ShowLine("own line");
  auto Own2 = StartPlayer("vemro.instance1");  // Vemro's own name is never followed
  Own2->SetTrack(Metadata("Vemro's", QString::fromStdString(LrcLines("V"))));
  Own2->Play();
  Lyrics.Attach(&Follower, kLyricsForAuto);
  auto First = StartPlayer("first");
  First->SetTrack(Metadata("First", QString::fromStdString(LrcLines("F"))));
  EXPECT_EQ(Window.Last, "own line");  // nobody else plays yet
  First->Play();
  ASSERT_TRUE(WaitLine("F0"));

  Own.Playing = true;
  Lyrics.OwnPlayingChanged();
  EXPECT_EQ(Window.Last, "own line");
  Own.Playing = false;
  Lyrics.OwnPlayingChanged();
  EXPECT_EQ(Window.Last, "F0");

  auto Second = StartPlayer("second");
  Second->SetTrack(Metadata("Second", QString::fromStdString(LrcLines("S"))));
  Second->Play();
  ASSERT_TRUE(WaitLine("S0"));  // the one started last
  Second.reset();
  ASSERT_TRUE(WaitLine("F0"));  // back to the one still playing
  First.reset();
  EXPECT_TRUE(WaitLine(""));
  for (const TBusPlayer& Player : Follower.Players())
    EXPECT_NE(Player.BusName, Own2->BusName().toStdString());
}

TEST_F(FollowedLyricsTest, NonsenseAndSilenceFromAPlayerHoldNothingUp) {
  auto Player = StartPlayer("broken");
  Player->StopAnswering();
  Lyrics.Attach(&Follower, Player->BusName().toStdString());
  ASSERT_TRUE(PumpQtUntil([&] { return Follower.FollowedName() == Player->BusName(); }));

  // The event loop keeps turning while every call to the player waits for its timeout.
  QElapsedTimer Since;
  qint64 LongestGapMs = 0;
  QTimer Beat;
  Beat.setInterval(10);
  QObject::connect(&Beat, &QTimer::timeout,
                   [&] { LongestGapMs = std::max(LongestGapMs, Since.restart()); });
  Since.start();
  Beat.start();
  Player->Announce({{"Metadata", "not a dictionary"}, {"PlaybackStatus", 7}, {"Rate", "fast"}});
  QVariantMap Huge = Metadata(QString(100'000, QChar(0x4E2D)), "[00:00.00]x", 1'000'000);
  Huge["xesam:artist"] = 42;
  Huge["mpris:length"] = "long";
  Player->Announce({{"Metadata", Huge}, {"PlaybackStatus", "Playing"}, {"Rate", 1e300}});
  Player->Announce({{"Position", qint64(1) << 60}});
  ASSERT_TRUE(PumpQtUntil([&] { return Follower.Playing(); }));
  PumpQtUntil([] { return false; }, std::chrono::milliseconds(1500));  // past the call timeout
  Beat.stop();

  EXPECT_LT(LongestGapMs, 100);
  ASSERT_TRUE(Follower.Track());
  EXPECT_LE(Follower.Track()->Title.size(), 512u * 3);
  EXPECT_EQ(Follower.Track()->Artist, "");
  EXPECT_EQ(Follower.Track()->LengthMs, 0);
  // A position far past anything: the last line and then the slogan.
  EXPECT_EQ(Follower.PositionMs(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Window.Last, kLyricSlogan);
}

// The controller as the program makes it, with the other players of a private bus.
class FollowingControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Home.Start();
    Home.Main->FollowPlayers(&Follower);
  }

  bool QtApp = (test::EnsureQtApp(), true);
  test::TSessionBus Bus;
  std::string Address = Bus.Variable().substr(Bus.Variable().find('=') + 1);
  TClientConnection Client{Address};
  TMprisFollower Follower{Client.Bus};
  test::TControllerHome Home;  // after the follower: it goes first
};

// "Hide when paused" hides the lyrics while the followed player pauses, as for Vemro's songs.
TEST_F(FollowingControllerTest, HiddenWhenPausedTheLyricsComeAndGoWithTheFollowedPlayer) {
  Home.View.toggleHideLyricsWhenPaused();
  ASSERT_FALSE(Home.Desktop.Shown);
  TFakeMprisPlayer Player(Address, "followed");
  Player.SetTrack(Metadata("Song", QString::fromStdString(LrcLines("L"))));
  Home.Main->SetLyricsFor(Player.BusName().toStdString());
  Player.Play();
  EXPECT_TRUE(PumpQtUntil([&] { return Home.Desktop.Shown; }));
  Player.Pause();
  EXPECT_TRUE(PumpQtUntil([&] { return !Home.Desktop.Shown; }));
  Player.Play();
  EXPECT_TRUE(PumpQtUntil([&] { return Home.Desktop.Shown; }));
}

// The settings panel's list: Vemro, automatic and the players by the names they give
// themselves, with the choice in force whoever made it (the panel or the tray menu).
TEST_F(FollowingControllerTest, TheViewListsThePlayersAndShowsEveryChoiceMade) {
  TMainViewModel& View = Home.View;
  EXPECT_EQ(View.LyricsForNames().size(), 2);
  EXPECT_EQ(View.LyricsForNames().front(), "Vemro");
  EXPECT_EQ(View.LyricsForIndex(), 0);
  auto Player = std::make_unique<TFakeMprisPlayer>(Address, "fake");
  // Listed by its bus name at once, by its Identity once that has been read.
  ASSERT_TRUE(PumpQtUntil([&] {
    View.refreshLyricsFor();
    return View.LyricsForNames().size() == 3 && View.LyricsForNames()[2] == "fake";
  }));

  View.setLyricsFor(2);
  EXPECT_EQ(Home.Main->Settings().LyricsFor, Player->BusName().toStdString());
  EXPECT_EQ(View.LyricsForIndex(), 2);
  Home.Main->SetLyricsFor(kLyricsForAuto);  // as the tray menu does
  EXPECT_EQ(View.LyricsForIndex(), 1);
  View.setLyricsFor(2);
  View.setLyricsFor(9);  // no such entry: nothing changes
  EXPECT_EQ(View.LyricsForIndex(), 2);

  // Gone from the bus, the chosen player stays listed by its bus name.
  Player.reset();
  ASSERT_TRUE(PumpQtUntil([&] {
    View.refreshLyricsFor();
    return View.LyricsForNames().value(2) == "org.mpris.MediaPlayer2.fake";
  }));
  EXPECT_EQ(View.LyricsForIndex(), 2);
  const TXmlConfig Saved(Home.DataFolder() + "Vemro.xml", "MainConfig");
  EXPECT_EQ(Saved.ReadString("Window/LYRICSFOR", "Value", ""), "org.mpris.MediaPlayer2.fake");
}

// mpv with its MPRIS plug-in, on the test's bus with no sound: the lines of the LRC beside
// its file come within 100 ms of its position, through a seek too.
TEST_F(FollowedLyricsTest, FollowsARealPlayer) {
  const std::string Song = Dir.Write("songs/tone.wav", test::WavBytes(30));
  std::string Lrc;
  for (int Second = 1; Second < 30; ++Second)
    Lrc += "[00:" + std::string(Second < 10 ? "0" : "") + std::to_string(Second) + ".00]M" +
           std::to_string(Second) + "\r\n";
  Dir.Write("songs/tone.lrc", Lrc);
  Lyrics.Attach(&Follower, kLyricsForAuto);
  auto Mpv = Bus.Watch({"mpv", "--no-config", "--no-video", "--ao=null", "--no-terminal",
                        "--script=/usr/lib/mpv-mpris/mpris.so", Song},
                       (Dir.Path() / "mpv.txt").string());
  ASSERT_TRUE(PumpQtUntil([&] { return Follower.Playing(); }, std::chrono::seconds(30)));
  const QString Name = Follower.FollowedName();
  TClientConnection Reader{Address};
  // mpv's position, as it was halfway through the question; how long it took is the reading's
  // uncertainty (a loaded machine answers late).
  qint64 SlowestAskMs = 0;
  const auto AskPosition = [&] {
    QDBusMessage Ask = QDBusMessage::createMethodCall(Name, "/org/mpris/MediaPlayer2",
                                                      "org.freedesktop.DBus.Properties", "Get");
    Ask << QString("org.mpris.MediaPlayer2.Player") << QString("Position");
    QElapsedTimer Took;
    Took.start();
    const QDBusReply<QDBusVariant> Reply = Reader.Bus.call(Ask, QDBus::Block, 1000);
    SlowestAskMs = std::max(SlowestAskMs, Took.elapsed());
    return Reply.isValid() ? Reply.value().variant().toLongLong() / 1000 - Took.elapsed() / 2 : -1;
  };
  Window.TruePositionMs = AskPosition;
  ASSERT_TRUE(WaitLine("M2"));
  ExpectOnTime("M2", 2000, SlowestAskMs);
  ASSERT_EQ(Bus.Run({"playerctl", "--player=mpv", "position", "20"}).Code, 0);
  ASSERT_TRUE(WaitLine("M21"));
  ExpectOnTime("M21", 21000, SlowestAskMs);
  EXPECT_EQ(Lyrics.FollowedTrack()->Path, Song);
  EXPECT_NEAR(Follower.PositionMs(), AskPosition(), 100 + SlowestAskMs);
}

}  // namespace
}  // namespace vemro
