// The real player on a private session bus, driven and read through MPRIS2 by the
// desktop's own clients: playerctl, gdbus and dbus-send.

#include "FakeMprisPlayer.h"
#include "MainFixtures.h"
#include "PlayerProcess.h"
#include "QtTestApp.h"
#include "SessionBus.h"
#include "base/StringUtils.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <QUrl>

#include <chrono>
#include <regex>

namespace vemro {
namespace {

using namespace std::chrono_literals;
using test::TSessionBus;

// The bus name the player owns. gdbus and dbus-send address it directly, while playerctl picks the
// player by the last part of that name, "vemro".
const std::string kService = "org.mpris.MediaPlayer2.vemro";
const std::string kPath = "/org/mpris/MediaPlayer2";
// Stands for a cover: the picture's type is told by these first bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";

// Plain substring test. An empty Part always matches, since find of an empty string returns 0.
bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Each of Parts, one after the other.
bool InOrder(const std::string& Text, const std::vector<std::string>& Parts) {
  // Each search starts just past the end of the previous match, so the parts must appear in the
  // given order without overlapping, with any text between them. Example: in "Playing b\nPlaying
  // a" the parts {"Playing b", "Playing a"} are found at 0 and then at 10, giving true. Reversed,
  // "Playing a" is found at 10, At becomes 19, and "Playing b" is not found after that, giving
  // false.
  size_t At = 0;
  for (const std::string& Part : Parts) {
    At = Text.find(Part, At);
    if (At == std::string::npos) return false;
    At += Part.size();
  }
  return true;
}

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  // Counts matches that do not overlap, because each search resumes past the whole match. The
  // tests count one ".Seeked (" per signal the monitor printed.
  for (size_t At = 0; (At = Text.find(Part, At)) != std::string::npos; At += Part.size()) ++N;
  return N;
}

// Each test gets its own session bus and player home. TearDown terminates a player that is still
// running. A test that lets the player exit by itself sets FPlayer back to 0, so a finished
// process is not terminated again.
class MprisEndToEnd : public ::testing::Test {
protected:
  void TearDown() override {
    if (FPlayer > 0) test::TPlayerHome::Terminate(FPlayer);
  }

  // Starts the player on the bus and waits for its name there.
  void StartPlayer() {
    // The only extra environment entry is the bus variable, which is how the player finds the
    // private bus rather than the desktop's.
    FPlayer = Home.Spawn({}, "", {Bus.Variable()});
    ASSERT_TRUE(Home.WaitServed());
    // WaitOutput polls playerctl until it lists "vemro". The ASSERT_EQ then demands that the list
    // be exactly this one player.
    const std::string Players = Bus.WaitOutput({"playerctl", "--list-all"}, "vemro");
    ASSERT_EQ(Players, "vemro");
  }
  // Songs come through OpenUri, not the command record that every player of this user
  // (other tests' too) shares. An open in flight takes no other song: this one waits
  // for the song to play.
  void Open(const std::string& Path, const std::string& Title) {
    // playerctl's exit code tells whether the OpenUri call succeeded. The following wait for
    // "Playing <title>" makes sure the song is playing before the next Open.
    ASSERT_EQ(PlayerctlCode({"open", FileUrl(Path)}), 0);
    ASSERT_EQ(WaitPlayerctl({"metadata", "--format", "{{status}} {{title}}"}, "Playing " + Title),
              "Playing " + Title);
  }
  static std::string FileUrl(const std::string& Path) {
    return QUrl::fromLocalFile(QString::fromStdString(Path)).toEncoded().toStdString();
  }

  // The default of 20 s keeps a song from ending in the middle of a test.
  std::string Song(const std::string& Name, double Seconds = 20) {
    return Home.Home().Write("songs/" + Name, test::WavBytes(Seconds));
  }
  // Returns playerctl's trimmed standard output. PlayerctlCode below returns its exit code
  // instead, and WaitPlayerctl polls until the output equals Expected.
  std::string Playerctl(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{"playerctl", "--player=vemro"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Trim(Bus.Run(Argv).Out);
  }
  int PlayerctlCode(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{"playerctl", "--player=vemro"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Bus.Run(Argv).Code;
  }
  std::string WaitPlayerctl(const std::vector<std::string>& Args, const std::string& Expected) {
    std::vector<std::string> Argv{"playerctl", "--player=vemro"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Bus.WaitOutput(Argv, Expected);
  }
  // The "0" prefix lets an empty answer parse as 0.0 instead of making std::stod throw. "10.5"
  // becomes "010.5", which is still 10.5.
  double PositionSeconds() { return std::stod("0" + Playerctl({"position"})); }
  // gdbus call of a method of the player; its output.
  std::string Call(const std::string& Method, const std::vector<std::string>& Args = {}) {
    // Method must carry its interface, as in "org.mpris.MediaPlayer2.Player.SetPosition", because
    // gdbus is given no interface of its own.
    std::vector<std::string> Argv{"gdbus",         "call", "--session", "--dest", kService,
                                  "--object-path", kPath,  "--method",  Method};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Trim(Bus.Run(Argv).Out);
  }
  // The value comes back through Properties.Get, so it is wrapped in gdbus's printing of a variant
  // rather than given bare.
  std::string Property(const std::string& Interface, const std::string& Name) {
    return Call("org.freedesktop.DBus.Properties.Get", {Interface, Name});
  }
  // A monitor of the player's signals, ready once it has found the player.
  std::unique_ptr<TSessionBus::TWatcher> Monitor() {
    // Signals sent before gdbus monitor has resolved the owner of the name would be missed. The
    // wait for its "is owned by" line makes the watcher ready before the test acts. EXPECT_TRUE is
    // used because ASSERT_* cannot be used in a function that returns a value.
    auto Watcher = Bus.Watch({"gdbus", "monitor", "--session", "--dest", kService},
                             Home.Home().File("monitor.txt"));
    EXPECT_TRUE(
        Watcher->WaitFor([](const std::string& Out) { return Contains(Out, "is owned by"); }));
    return Watcher;
  }

  TSessionBus Bus;
  test::TPlayerHome Home;
  pid_t FPlayer = 0;
};

// Before any song, the introspection must already show every property with its starting value.
// CanPlay is false, and Metadata is empty. The Volume line has no semicolon, so any further digits
// gdbus prints after 0.65 still match.
TEST_F(MprisEndToEnd, InterfacesHaveTheirTypesAndValuesFromTheStart) {
  StartPlayer();
  const std::string Xml =
      Trim(Bus.Run({"gdbus", "introspect", "--session", "--dest", kService, "--object-path", kPath})
               .Out);
  for (const char* Line : {"interface org.mpris.MediaPlayer2 {",
                           "Raise();",
                           "Quit();",
                           "readonly b CanQuit = true;",
                           "readonly b CanRaise = true;",
                           "readonly b HasTrackList = false;",
                           "readonly s Identity = 'Vemro';",
                           "readonly s DesktopEntry = 'vemro';",
                           "readonly as SupportedUriSchemes = ['file', 'http', 'https'];",
                           "interface org.mpris.MediaPlayer2.Player {",
                           "PlayPause();",
                           "Play();",
                           "Pause();",
                           "Stop();",
                           "Next();",
                           "Previous();",
                           "Seek(in  x Offset);",
                           "SetPosition(in  o TrackId,",
                           "in  x Position);",
                           "OpenUri(in  s Uri);",
                           "Seeked(x Position);",
                           "readonly s PlaybackStatus = 'Stopped';",
                           "readwrite s LoopStatus = 'None';",
                           "readonly d Rate = 1.0;",
                           "readonly b Shuffle = false;",
                           "readonly a{sv} Metadata = {};",
                           "readwrite d Volume = 0.65",
                           "readonly x Position = 0;",
                           "readonly b CanPlay = false;",
                           "readonly b CanGoNext = false;",
                           "readonly b CanSeek = false;",
                           "readonly b CanControl = true;"})
    EXPECT_TRUE(Contains(Xml, Line)) << Line << "\n" << Xml;
  // Each type is quoted, so that it matches a whole element of the list and not the start of a
  // longer type.
  const std::string Types = Property("org.mpris.MediaPlayer2", "SupportedMimeTypes");
  for (const char* Type :
       {"'audio/mpeg'", "'audio/x-wav'", "'audio/ogg'", "'audio/flac'", "'audio/mp4'"})
    EXPECT_TRUE(Contains(Types, Type)) << Type << " in " << Types;
  EXPECT_FALSE(Contains(Types, "video/")) << Types;

  // The expected title comes from the MP3's tag, not from the file name "tagged".
  const std::string Path =
      Home.Home().Write("songs/tagged.mp3", test::TaggedMp3Bytes(20, "月亮", "Artist"));
  Open(Path, "月亮");
  // gdbus shows the D-Bus type of every value that is not a string.
  const std::string Metadata = Property("org.mpris.MediaPlayer2.Player", "Metadata");
  // For mpris:length only the int64 type is checked, since the value is the decoder's estimate.
  for (const std::string Entry :
       {"'mpris:trackid': <objectpath '/org/vemro/Track/1'>", "'xesam:artist': <['Artist']>",
        "'xesam:title': <'月亮'>", "'mpris:length': <int64 "})
    EXPECT_TRUE(Contains(Metadata, Entry)) << Entry << " in " << Metadata;
  EXPECT_TRUE(Contains(Property("org.mpris.MediaPlayer2.Player", "Position"), "<int64 "));
  // dbus-send names the types as the wire has them.
  const std::string Reply =
      Trim(Bus.Run({"dbus-send", "--session", "--print-reply", "--dest=" + kService, kPath,
                    "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                    "string:Volume"})
               .Out);
  // The spacing follows dbus-send's layout of a variant holding a double.
  EXPECT_TRUE(Contains(Reply, "variant       double 0.65")) << Reply;
}

// After the two Opens the list holds a at index 0 and b at index 1. This is why Query(51) reads 1
// after next and 0 after previous.
TEST_F(MprisEndToEnd, TransportFollowsPlayerctlAndEveryStatusChangeIsAnnounced) {
  StartPlayer();
  Open(Song("a.wav"), "a");
  Open(Song("b.wav"), "b");
  // playerctl --follow prints what PropertiesChanged tells it.
  auto Follow = Bus.Watch(
      {"playerctl", "--player=vemro", "--follow", "metadata", "--format", "{{status}} {{title}}"},
      Home.Home().File("follow.txt"));
  // Waiting for the follower to print the current state first means no later change happens before
  // it listens.
  ASSERT_TRUE(Follow->WaitFor([](const std::string& Out) { return Contains(Out, "Playing b"); }));

  EXPECT_EQ(PlayerctlCode({"previous"}), 0);
  ASSERT_EQ(WaitPlayerctl({"metadata", "title"}, "a"), "a");
  EXPECT_EQ(PlayerctlCode({"play-pause"}), 0);
  ASSERT_EQ(WaitPlayerctl({"status"}, "Paused"), "Paused");
  EXPECT_EQ(PlayerctlCode({"play"}), 0);
  ASSERT_EQ(WaitPlayerctl({"status"}, "Playing"), "Playing");
  EXPECT_EQ(PlayerctlCode({"next"}), 0);
  ASSERT_EQ(WaitPlayerctl({"metadata", "title"}, "b"), "b");
  EXPECT_EQ(Home.Query(51), 1);
  EXPECT_EQ(PlayerctlCode({"previous"}), 0);
  ASSERT_EQ(WaitPlayerctl({"metadata", "title"}, "a"), "a");
  EXPECT_EQ(Home.Query(51), 0);
  EXPECT_EQ(PlayerctlCode({"pause"}), 0);
  ASSERT_EQ(WaitPlayerctl({"status"}, "Paused"), "Paused");
  EXPECT_EQ(PlayerctlCode({"stop"}), 0);
  ASSERT_EQ(WaitPlayerctl({"status"}, "Stopped"), "Stopped");
  // Stopping puts the position back to zero.
  EXPECT_EQ(Playerctl({"position"}), "0.000000");
  EXPECT_EQ(PlayerctlCode({"play-pause"}), 0);
  ASSERT_EQ(WaitPlayerctl({"status"}, "Playing"), "Playing");

  // Every transition must show up in this order. InOrder allows other lines between them, so
  // repeated announcements are not a failure.
  const std::vector<std::string> Seen{"Playing b", "Playing a", "Paused a",
                                      "Playing a", "Playing b", "Playing a",
                                      "Paused a",  "Stopped a", "Playing a"};
  EXPECT_TRUE(Follow->WaitFor([&](const std::string& Out) { return InOrder(Out, Seen); }))
      << Follow->Output();
}

TEST_F(MprisEndToEnd, TheLastSongEndingStopsThePlayer) {
  StartPlayer();
  auto Follow = Bus.Watch({"playerctl", "--player=vemro", "--follow", "status"},
                          Home.Home().File("follow.txt"));
  // The first "Stopped" shows the follower is listening before the 0.5 s song is opened. Its end
  // must then produce a second "Stopped".
  ASSERT_TRUE(Follow->WaitFor([](const std::string& Out) { return Contains(Out, "Stopped"); }));
  ASSERT_EQ(PlayerctlCode({"open", FileUrl(Song("short.wav", 0.5))}), 0);
  EXPECT_TRUE(Follow->WaitFor([](const std::string& Out) {
    return InOrder(Out, {"Stopped", "Playing", "Stopped"});
  })) << Follow->Output();
}

TEST_F(MprisEndToEnd, PositionMovesOnlyBySeeksAndOnlySeeksAreSignalled) {
  StartPlayer();
  Open(Song("a.wav"), "a");
  auto Signals = Monitor();

  // Seeked carries microseconds, so a jump to 10 s is announced as 10000000.
  EXPECT_EQ(PlayerctlCode({"position", "10"}), 0);  // SetPosition with the playing track's id
  ASSERT_TRUE(Signals->WaitFor([](const std::string& Out) {
    return Contains(Out, "Seeked (int64 10000000,)");
  })) << Signals->Output();
  EXPECT_GE(PositionSeconds(), 10.0);
  // The music moves on for a while: no Seeked for that.
  Bus.WaitOutput({"playerctl", "--player=vemro", "position"},
                 [](const std::string& Out) { return std::stod("0" + Out) >= 11.0; });
  EXPECT_GE(PositionSeconds(), 11.0);
  // The relative seek goes 3 s back from 11 s or more, which lands near 8 s. It stays under 10.5
  // unless over 2.5 s pass before the position is read. The count of 2 shows that the music
  // playing on gave no Seeked of its own.
  EXPECT_EQ(PlayerctlCode({"position", "3-"}), 0);  // Seek, relative
  ASSERT_TRUE(
      Signals->WaitFor([](const std::string& Out) { return Count(Out, ".Seeked (") == 2; }));
  EXPECT_LT(PositionSeconds(), 10.5);

  // A position meant for another track is ignored; the right track's is taken.
  Call("org.mpris.MediaPlayer2.Player.SetPosition", {"/org/vemro/Track/99", "15000000"});
  Call("org.mpris.MediaPlayer2.Player.SetPosition", {"/org/vemro/Track/1", "5000000"});
  ASSERT_TRUE(Signals->WaitFor(
      [](const std::string& Out) { return Contains(Out, "Seeked (int64 5000000,)"); }));
  const std::string Out = Signals->Output();
  EXPECT_EQ(Count(Out, ".Seeked ("), 3u) << Out;
  EXPECT_FALSE(Contains(Out, "Seeked (int64 15000000,)")) << Out;
  // Position is read, never announced.
  EXPECT_FALSE(Contains(Out, "'Position'")) << Out;
  // The position must be at or after the 5 s seek but below the earlier 10 s, which proves the
  // ignored 15 s never applied.
  const double Now = PositionSeconds();
  EXPECT_GE(Now, 5.0);
  EXPECT_LT(Now, 10.0);
}

TEST_F(MprisEndToEnd, VolumeAndLoopAreSetAnnouncedAndSavedOnQuit) {
  StartPlayer();
  Open(Song("a.wav"), "a");
  auto Signals = Monitor();
  EXPECT_EQ(PlayerctlCode({"volume", "0.3"}), 0);
  EXPECT_EQ(Playerctl({"volume"}), "0.300000");
  EXPECT_TRUE(Signals->WaitFor([](const std::string& Out) {
    // The announced double prints with more digits than playerctl shows, as 0.29999…, so only that
    // prefix is matched.
    return Contains(Out, "'Volume': <0.29999");
  })) << Signals->Output();
  // Each loop value must be accepted, read back the same, and announced in a PropertiesChanged
  // signal.
  for (const char* Loop : {"Track", "None", "Playlist"}) {
    EXPECT_EQ(PlayerctlCode({"loop", Loop}), 0);
    EXPECT_EQ(Playerctl({"loop"}), Loop);
    EXPECT_TRUE(Signals->WaitFor([&](const std::string& Out) {
      return Contains(Out, std::string("'LoopStatus': <'") + Loop + "'>");
    })) << Signals->Output();
  }
  // Each announcement names what changed, not the whole player.
  EXPECT_FALSE(Contains(Signals->Output(), "'Metadata'")) << Signals->Output();
  // Values that mean nothing change nothing.
  for (const auto& [Name, Value] : {std::pair{"LoopStatus", "variant:string:Sometimes"},
                                    std::pair{"Volume", "variant:double:nan"}})
    Bus.Run({"dbus-send", "--session", "--print-reply", "--dest=" + kService, kPath,
             "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
             std::string("string:") + Name, Value});
  EXPECT_EQ(Playerctl({"loop"}), "Playlist");
  EXPECT_EQ(Playerctl({"volume"}), "0.300000");
  // A volume above 1.0 is stored as 1.0.
  EXPECT_EQ(PlayerctlCode({"volume", "7"}), 0);  // beyond the top: the top
  EXPECT_EQ(Playerctl({"volume"}), "1.000000");

  // Quit closes as the close button does: list and settings saved, exit code 0.
  const auto Reply = Bus.Run({"dbus-send", "--session", "--print-reply", "--dest=" + kService,
                              kPath, "org.mpris.MediaPlayer2.Quit"});
  EXPECT_EQ(Reply.Code, 0);
  // The exit code must be 0 within 30 s. FPlayer is then cleared so TearDown leaves the exited
  // process alone.
  EXPECT_EQ(test::TPlayerHome::WaitExit(FPlayer, 30s), 0);
  FPlayer = 0;
  const std::string Config = test::ReadFileBytes(Home.DataFolder() + "Vemro.xml");
  // Volume 1.0 is saved as 100, just as the default 0.65 is saved as 65. The loop status Playlist
  // is saved as PLAY PATTERN 1.
  EXPECT_TRUE(Contains(Config, "<Volume Value=\"100\"/>")) << Config;
  EXPECT_TRUE(Contains(Config, "<PLAY PATTERN=\"1\"/>")) << Config;
  EXPECT_TRUE(Contains(test::ReadFileBytes(Home.DataFolder() + "Default.pls"), "a.wav"));
}

TEST_F(MprisEndToEnd, MetadataCarriesTagsCoverAndTheLyricsOnceLoaded) {
  const std::string Path =
      Home.Home().Write("songs/Night Song.mp3", test::TaggedMp3Bytes(20, "夜曲", "Jay"));
  {
    TagLib::MPEG::File File(Path.c_str());
    File.ID3v2Tag(true)->setAlbum("November");
    auto* Cover = new TagLib::ID3v2::AttachedPictureFrame;
    Cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    Cover->setMimeType("image/png");
    Cover->setPicture(TagLib::ByteVector(kPng.data(), static_cast<unsigned>(kPng.size())));
    File.ID3v2Tag()->addFrame(Cover);
    ASSERT_TRUE(File.save(TagLib::MPEG::File::ID3v2));
  }
  // The lyrics file sits beside the song with the same base name and uses LF line endings.
  const std::string Lyrics = "[ti:夜曲]\n[00:01.00]一群嗜血的蚂蚁\n[00:03.00]被腐肉所吸引";
  Home.Home().Write("songs/Night Song.lrc", Lyrics);
  StartPlayer();
  Open(Path, "夜曲");

  // The length is the decoder's estimate, near the 20 s.
  const std::regex Expected("夜曲\\|Jay\\|November\\|(19|20)\\d{6}\\|file://" +
                            Home.Home().Path().string() + "/songs/Night%20Song\\.mp3");
  const std::string Shown = Bus.WaitOutput(
      {"playerctl", "--player=vemro", "metadata", "--format",
       "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|{{xesam:url}}"},
      [&](const std::string& Out) { return std::regex_match(Out, Expected); });
  EXPECT_TRUE(std::regex_match(Shown, Expected)) << Shown;

  const std::string ArtUrl =
      Bus.WaitOutput({"playerctl", "--player=vemro", "metadata", "mpris:artUrl"},
                     [](const std::string& Out) { return !Out.empty(); });
  const std::string CoverFolder = "file://" + Home.Home().Path().string() + "/.cache/vemro/cover-";
  ASSERT_TRUE(ArtUrl.starts_with(CoverFolder) && ArtUrl.ends_with(".png")) << ArtUrl;
  EXPECT_EQ(test::ReadFileBytes(ArtUrl.substr(7)), kPng);

  // The text as the player loaded it: its lines end in CR LF.
  const auto WithoutCr = [](std::string Text) {
    std::erase(Text, '\r');
    return Text;
  };
  const std::string AsText =
      Bus.WaitOutput({"playerctl", "--player=vemro", "metadata", "xesam:asText"},
                     [&](const std::string& Out) { return WithoutCr(Out) == Lyrics; });
  EXPECT_EQ(WithoutCr(AsText), Lyrics);
}

TEST_F(MprisEndToEnd, OpenUriAddsAndPlaysWhatTheDesktopHandsOver) {
  StartPlayer();
  Open(Song("a.wav"), "a");
  // "c d.wav" is written without being opened, so only the hand-encoded URL below brings it in.
  Song("c d.wav");
  EXPECT_EQ(PlayerctlCode({"open", "file://" + Home.Home().Path().string() + "/songs/c%20d.wav"}),
            0);
  EXPECT_EQ(WaitPlayerctl({"metadata", "title"}, "c d"), "c d");
  // After the URL, the list has grown to two entries, and the new one at index 1 is playing.
  EXPECT_EQ(Home.Query(50), 2);
  EXPECT_EQ(Home.Query(51), 1);
  // Refused with an error, and nothing added.
  EXPECT_NE(PlayerctlCode({"open", "ftp://127.0.0.1/x.mp3"}), 0);
  EXPECT_NE(PlayerctlCode({"open", "file:///no/such/song.mp3"}), 0);
  EXPECT_EQ(Home.Query(50), 2);
}

// The lyrics follow whichever player plays; the players on the bus send nonsense or never
// answer, and the player's own messages are answered at once all the while.
TEST_F(MprisEndToEnd, PlayersThatSendNonsenseOrNeverAnswerHoldNothingUp) {
  test::EnsureQtApp();
  // The configuration is written before the start, so that the player reads LYRICSFOR "auto" and
  // follows other players on the bus.
  Home.Home().Write("Documents/vemro/Vemro.xml",
                    "<?xml version=\"1.0\" encoding=\"GB2312\"?><MainConfig><Window>"
                    "<LYRICSFOR Value=\"auto\"/></Window></MainConfig>");
  StartPlayer();
  // Bus.Variable() is "NAME=address". Only the first '=' is split on, because the address itself
  // holds more of them.
  const std::string Address = Bus.Variable().substr(Bus.Variable().find('=') + 1);
  test::TFakeMprisPlayer Silent(Address, "silent");
  // A player that stops answering but says it is playing draws calls that can only end in their
  // timeout.
  Silent.StopAnswering();
  Silent.Announce({{"PlaybackStatus", "Playing"}});
  test::TFakeMprisPlayer Broken(Address, "broken");
  // Every value announced here has the wrong D-Bus type for its property.
  Broken.Announce({{"Metadata", "not a dictionary"}, {"PlaybackStatus", 7}, {"Rate", "fast"}});
  QVariantMap Huge{{"xesam:title", QString(100'000, QChar(0x4E2D))},
                   {"xesam:artist", 42},
                   {"xesam:asText", "[00:00.00]x"},
                   {"mpris:length", "long"}};
  Broken.SetTrack(Huge);
  Broken.Play();
  // A position of 2^60 microseconds.
  Broken.Announce({{"Position", qint64(1) << 60}});

  // Long enough for the calls to the silent player to wait out their timeout.
  std::chrono::milliseconds Slowest{0};
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < Until) {
    test::PumpQtUntil([] { return false; }, std::chrono::milliseconds(20));
    const auto Asked = std::chrono::steady_clock::now();
    ASSERT_EQ(Home.Query(15), 1);
    Slowest = std::max(Slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - Asked));
  }
  EXPECT_LT(Slowest.count(), 100);
  // The player never played anything of its own, so it still reports Stopped while following the
  // other players.
  EXPECT_EQ(Playerctl({"status"}), "Stopped");  // still itself on the bus
}

}  // namespace
}  // namespace vemro
