#pragma once
// The desktop lyrics for another player on the desktop (one that a session-bus client
// sees and hands over through IFollowedPlayer), and the switch of the one lyrics window
// between that player's lyrics and Vemro's own. The followed track has a lyric store and
// synchronisation of its own, so Vemro's lyrics are where they were when its music plays
// again. Its lyrics come, in this order, from the LRC text its player publishes, the LRC
// beside its local file, the lyrics folder and the lyrics service. UI thread only.

#include "base/Dispatcher.h"
#include "lyrics/LrcService.h"
#include "lyrics/LyricStore.h"
#include "lyrics/LyricSync.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemro {

// The "lyrics for" values: Vemro's own music, whichever player plays, or a bus name.
inline constexpr const char* kLyricsForVemro = "vemro";
inline constexpr const char* kLyricsForAuto = "auto";
// Vemro's own MPRIS name, never followed (nor its ".instance<pid>" form).
inline constexpr const char* kOwnMprisName = "org.mpris.MediaPlayer2.vemro";

// True for an MPRIS player's bus name that is not Vemro's own.
bool IsFollowableName(const std::string& BusName);
// A stored "lyrics for" value made sound: "vemro", "auto" or a followable bus name;
// anything else reads as "vemro".
std::string SoundLyricsFor(const std::string& Value);
// True when Text holds timed LRC lines (a plain text has none to follow).
bool IsTimedLrc(const std::string& Text);

// The track another player plays, as it describes it.
struct TFollowedTrack {
  std::string Path;    // the local file of a file:// URL, else the URL; may be empty
  std::string Title;   // xesam:title
  std::string Artist;  // the first of xesam:artist
  std::string Text;    // xesam:asText
  int32_t LengthMs = 0;
  bool operator==(const TFollowedTrack&) const = default;
};

// A player on the bus: its bus name and the name it gives itself.
struct TBusPlayer {
  std::string BusName;
  std::string Identity;
};

// One entry of the "lyrics for" choice.
struct TLyricsForChoice {
  std::string Value;  // what SetLyricsFor takes
  std::string Label;  // the player's Identity or bus name; empty for Vemro and automatic
  bool Chosen = false;
};
// Vemro, automatic, then every player; a chosen player that is not on the bus now is listed
// all the same, so the user sees what is chosen.
std::vector<TLyricsForChoice> LyricsForChoices(const std::vector<TBusPlayer>& Players,
                                               const std::string& Current);

// The player the lyrics follow, among the other players on the desktop. UI thread.
class IFollowedPlayer {
public:
  // The players there are now, Vemro not among them.
  virtual std::vector<TBusPlayer> Players() const = 0;
  // Whom to follow: "auto" (the player that plays, the most recently started when several
  // do), one bus name, or "vemro" (nobody: the players are no longer watched).
  virtual void Follow(const std::string& LyricsFor) = 0;
  // The followed player's track; nullopt while no player is followed.
  virtual std::optional<TFollowedTrack> Track() const = 0;
  virtual bool Playing() const = 0;
  // Where the followed player is now, carried forward from what it last reported.
  virtual int32_t PositionMs() const = 0;
  // Changed runs after every change of the followed player, its track, its playback
  // status or rate, and after a seek. Null removes it.
  virtual void OnChange(std::function<void()> Changed) = 0;

protected:
  ~IFollowedPlayer() = default;
};

class TFollowedLyrics final : private ILyricPlayer {
public:
  // Own is Vemro's player: the settings the lyrics obey and whether Vemro plays. Window
  // is the lyrics window's line. Both must outlive this.
  TFollowedLyrics(IDispatcher& Dispatcher, TLrcService& Service, ILyricLine& Window,
                  const ILyricPlayer& Own);
  ~TFollowedLyrics();
  TFollowedLyrics(const TFollowedLyrics&) = delete;
  TFollowedLyrics& operator=(const TFollowedLyrics&) = delete;

  // Vemro's own synchronisation shows its lines through this.
  ILyricLine& OwnLine() { return FOwnLine; }
  // Player (null: none) must outlive this or be replaced first.
  void Attach(IFollowedPlayer* Player, const std::string& LyricsFor);
  void SetLyricsFor(const std::string& LyricsFor);
  // Vemro started, paused or stopped: "auto" gives the window back to Vemro while it plays.
  void OwnPlayingChanged() { ChooseShown(); }
  // Own's ShowLyrics changed: the followed lines are kept up only while the lyrics show,
  // and are right again the moment they come back.
  void ShowLyricsChanged();
  // Whether the music whose lyrics the window shows plays: the followed player's or Vemro's.
  bool ShownPlaying() const { return FFollowedShown ? IsPlaying() : FOwn.IsPlaying(); }
  // Changed runs when the window may have to follow ShownPlaying (hidden while paused).
  void OnShownPlaying(std::function<void()> Changed) { FShownPlayingChanged = std::move(Changed); }

  // The window shows the followed player's lyrics; the offset buttons and the search
  // dialog then act on its track.
  bool FollowedShown() const { return FFollowedShown; }
  std::optional<TLyricTrack> FollowedTrack() const { return CurrentTrack(); }
  void ShiftOffset(int32_t DeltaMs) { FSync.ShiftOffset(DeltaMs); }
  TSearchedLyrics AcceptSearched(const TLyricTrack& Track, const std::string& Text) {
    return FSync.AcceptSearched(Track, Text);
  }
  const TLyricStore& Store() const { return FStore; }

private:
  // One source's line: kept, and handed to the window while that source is shown.
  class TSourceLine : public ILyricLine {
  public:
    TSourceLine(TFollowedLyrics& Owner, bool Followed) : FOwner(Owner), FFollowed(Followed) {}
    void ShowLine(const std::string& Line) override;
    void ShowTiming(const TLineTiming& Timing, int32_t PositionMs, bool Playing) override;
    const std::string& Line() const { return FLine; }

  private:
    TFollowedLyrics& FOwner;
    const bool FFollowed;
    std::string FLine;
  };

  std::optional<TLyricTrack> CurrentTrack() const override;
  bool IsPlaying() const override { return FPlayer && FPlayer->Playing(); }
  int32_t TrackLengthMs() const override { return FTrack ? FTrack->LengthMs : 0; }
  bool ShowLyrics() const override { return FOwn.ShowLyrics(); }
  bool Online() const override { return FOwn.Online(); }
  std::string LyricFolder() const override { return FOwn.LyricFolder(); }
  std::string PublishedLyrics() const override;

  // The player is no longer watched nor listened to.
  void Detach();
  void PlayerChanged();
  void ChooseShown();
  // The tick runs while the followed player's lines are shown, it plays and the lyrics show.
  void UpdateTicker();
  void Tick();

  ILyricLine& FWindow;
  const ILyricPlayer& FOwn;
  IFollowedPlayer* FPlayer = nullptr;
  std::string FLyricsFor = kLyricsForVemro;
  std::optional<TFollowedTrack> FTrack;
  bool FFollowedShown = false;
  TSourceLine FOwnLine{*this, false};
  TSourceLine FFollowedLine{*this, true};
  std::unique_ptr<ITimer> FTicker;
  std::function<void()> FShownPlayingChanged;
  TLyricStore FStore;
  TLyricSync FSync;  // after the store: it goes first
};

}  // namespace vemro
