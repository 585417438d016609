#pragma once
// The main window's view-model: what the controller shows, as properties QML binds to,
// and the controller's handlers, as calls QML makes. Without a window (no display, or
// the tests) it is the whole view: it keeps what it is shown, answers the pop-up with
// "No", cancels the choosers and lets a fading row go after its time.
//
// Questions wait for whoever shows them: the window answers through answerMessage,
// filesChosen and folderChosen. One question of each kind is open at a time; a second
// one is answered "No" (or cancelled) at once.

#include "app/MainView.h"
#include "base/Dispatcher.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vemro {

class TPlayerController;
class TPlaylistModel;

class TMainViewModel : public QObject, public IMainView {
  Q_OBJECT
  Q_PROPERTY(QString title READ Title NOTIFY titleChanged)
  Q_PROPERTY(bool playing READ Playing NOTIFY playingChanged)  // the pause image
  Q_PROPERTY(int engineState READ EngineStateCode NOTIFY engineStateChanged)
  Q_PROPERTY(int positionMs READ PositionMs NOTIFY positionChanged)
  Q_PROPERTY(int lengthMs READ LengthMs NOTIFY lengthChanged)
  Q_PROPERTY(int volume READ Volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(int playMode READ PlayModeIndex WRITE setPlayMode NOTIFY playModeChanged)
  Q_PROPERTY(QStringList presetNames READ PresetNames NOTIFY presetNamesChanged)
  Q_PROPERTY(int presetIndex READ PresetIndex WRITE setPreset NOTIFY presetIndexChanged)
  Q_PROPERTY(bool showLyrics READ ShowLyrics NOTIFY showLyricsChanged)
  Q_PROPERTY(bool autoRun READ AutoRun NOTIFY autoRunChanged)
  Q_PROPERTY(bool lyricsLocked READ LyricsLocked NOTIFY lyricsLockedChanged)
  Q_PROPERTY(bool hideLyricsWhenPaused READ HideLyricsWhenPaused NOTIFY hideLyricsWhenPausedChanged)
  Q_PROPERTY(int lyricsSecondLine READ LyricsSecondLine NOTIFY lyricsSecondLineChanged)
  Q_PROPERTY(int lyricsFill READ LyricsFill NOTIFY lyricsFillChanged)
  // "Lyrics for": Vemro, automatic and the players on the desktop, and the one in force.
  Q_PROPERTY(QStringList lyricsForNames READ LyricsForNames NOTIFY lyricsForChanged)
  Q_PROPERTY(int lyricsForIndex READ LyricsForIndex NOTIFY lyricsForChanged)
  Q_PROPERTY(QString lyricFolder READ LyricFolder NOTIFY lyricFolderChanged)
  Q_PROPERTY(QString musicFolder READ MusicFolder NOTIFY musicFolderChanged)
  Q_PROPERTY(bool listEmpty READ ListEmpty NOTIFY listEmptyChanged)
  Q_PROPERTY(QObject* playlist READ Playlist CONSTANT)
  Q_PROPERTY(bool messageOpen READ MessageOpen NOTIFY messageChanged)
  Q_PROPERTY(QString messageText READ MessageText NOTIFY messageChanged)

public:
  explicit TMainViewModel(IDispatcher& Dispatcher, QObject* Parent = nullptr);
  ~TMainViewModel() override;

  // The controller whose handlers the calls below reach; null unbinds.
  void Bind(TPlayerController* Main);
  // A window answers the questions from now on (else they are answered at once).
  void SetInteractive(bool Interactive) { FInteractive = Interactive; }

  // IMainView
  void SetTitleLine(const std::string& Text) override;
  void SetPlayButtonImage(TPlayButtonImage Image) override;
  void SetEngineState(TEngineState State) override;
  void SetNowPlaying(const TNowPlaying& Entry) override;
  void SetProgressMax(int32_t LengthMs) override;
  void SetProgressValue(int32_t PositionMs) override;
  void Seeked(int32_t PositionMs) override;
  void SetPlayModeIndex(int32_t Index) override;
  void SetEqualizerPresets(const std::vector<std::string>& Names, int32_t Selected) override;
  void SetAutoRunChecked(bool Checked) override;
  void SetShowLrcChecked(bool Checked) override;
  void SetLyricsLockChecked(bool Checked) override;
  void SetHideLyricsWhenPausedChecked(bool Checked) override;
  void SetLyricsSecondLine(int32_t Look) override;
  void SetLyricsFill(int32_t Fill) override;
  void SetLyricsForChoices(const std::vector<TLyricsForChoice>& Choices) override;
  void SetVolumeSlider(int32_t Value) override;
  void SetLyricFolderText(const std::string& Text) override;
  void SetMusicFolderText(const std::string& Text) override;
  void SetLyricsText(const std::string& LrcText) override;
  void SetListVisible(bool Visible) override;
  void AskMessage(const std::string& Text, TMessageAnswer Answered) override;
  void ChooseFiles(const std::string& Filter, TFilesChosen Chosen) override;
  void ChooseFolder(const std::string& Title, const std::string& Start,
                    TFolderChosen Chosen) override;
  void FadeOutItem(int32_t Index, int32_t DurationMs, std::function<void()> Done) override;

  QString Title() const { return FTitle; }
  bool Playing() const { return FPlaying; }
  TEngineState EngineState() const { return FEngineState; }
  int EngineStateCode() const { return static_cast<int>(FEngineState); }
  int PositionMs() const { return FPositionMs; }
  int LengthMs() const { return FLengthMs; }
  int Volume() const { return FVolume; }
  int PlayModeIndex() const { return FPlayMode; }
  QStringList PresetNames() const { return FPresetNames; }
  int PresetIndex() const { return FPresetIndex; }
  bool ShowLyrics() const { return FShowLyrics; }
  bool AutoRun() const { return FAutoRun; }
  bool LyricsLocked() const { return FLyricsLocked; }
  bool HideLyricsWhenPaused() const { return FHideLyricsWhenPaused; }
  int LyricsSecondLine() const { return FLyricsSecondLine; }
  int LyricsFill() const { return FLyricsFill; }
  const QStringList& LyricsForNames() const { return FLyricsForNames; }
  int LyricsForIndex() const { return FLyricsForIndex; }
  QString LyricFolder() const { return FLyricFolder; }
  QString MusicFolder() const { return FMusicFolder; }
  bool ListEmpty() const { return FListEmpty; }
  QObject* Playlist() const;
  bool MessageOpen() const { return static_cast<bool>(FMessageAnswer); }
  QString MessageText() const { return FMessageText; }
  const TNowPlaying& NowPlaying() const { return FNowPlaying; }
  const std::string& LyricsText() const { return FLyricsText; }
  const std::string& FileFilter() const { return FFileFilter; }
  const std::string& FolderTitle() const { return FFolderTitle; }
  const std::string& FolderStart() const { return FFolderStart; }

  // The controls' handlers.
  Q_INVOKABLE void togglePlay();
  Q_INVOKABLE void playNext();
  Q_INVOKABLE void playPrevious();
  Q_INVOKABLE void seek(int PositionMs);
  Q_INVOKABLE void setVolume(int Value);
  Q_INVOKABLE void setPlayMode(int Index);
  Q_INVOKABLE void setPreset(int Index);
  Q_INVOKABLE void addFilesFromDialog();
  Q_INVOKABLE void playRow(int Row);
  Q_INVOKABLE void deleteRow(int Row);
  Q_INVOKABLE void clearList();
  Q_INVOKABLE void toggleDesktopLyrics();
  Q_INVOKABLE void toggleLyricsLock();
  Q_INVOKABLE void toggleHideLyricsWhenPaused();
  // 0 like the first line, 1 smaller, 2 hidden.
  Q_INVOKABLE void setLyricsSecondLine(int Look);
  // The karaoke fill: 0 by word where the file has word times, 1 by word, 2 by line, 3 off.
  Q_INVOKABLE void setLyricsFill(int Fill);
  Q_INVOKABLE void resetLyricsPlace();
  // The players on the desktop looked at again, before the choice is shown.
  Q_INVOKABLE void refreshLyricsFor();
  // The choice at Index of lyricsForNames.
  Q_INVOKABLE void setLyricsFor(int Index);
  Q_INVOKABLE void toggleAutoRun();
  Q_INVOKABLE void chooseLyricsFolder();
  Q_INVOKABLE void chooseMusicFolder();
  Q_INVOKABLE void saveSettings();
  Q_INVOKABLE void openHomePage();
  Q_INVOKABLE void refuseShownLyrics();
  Q_INVOKABLE void markNoLyrics();
  // Files and folders dropped on the window; folders count with their playable files.
  Q_INVOKABLE void addPaths(const QStringList& Paths);
  // The program closes as on SIGTERM.
  Q_INVOKABLE void quit();
  // The tray, a later start or the desktop's media controls bring the window up.
  Q_INVOKABLE void raiseWindow();

  // The answers of the window.
  Q_INVOKABLE void answerMessage(bool Yes);
  Q_INVOKABLE void filesChosen(const QStringList& Files);
  Q_INVOKABLE void folderChosen(const QString& Folder);  // "" when cancelled

signals:
  void titleChanged();
  void playingChanged();
  void engineStateChanged();
  void nowPlayingChanged();
  void positionChanged();
  void lengthChanged();
  void seeked(int positionMs);
  void volumeChanged();
  void playModeChanged();
  void presetNamesChanged();
  void presetIndexChanged();
  void showLyricsChanged();
  void autoRunChanged();
  void lyricsLockedChanged();
  void hideLyricsWhenPausedChanged();
  void lyricsSecondLineChanged();
  void lyricsFillChanged();
  void lyricsForChanged();
  void lyricFolderChanged();
  void musicFolderChanged();
  void lyricsTextChanged();
  void listEmptyChanged();
  void messageChanged();
  // The window shows the open dialog (filter as the engine writes it) or the folder browser.
  void filesRequested(const QString& filter);
  void folderRequested(const QString& title, const QString& start);
  void closeRequested();
  void raiseRequested();

private:
  template <class T, class TSignal>
  void Assign(T& Field, const T& Value, TSignal Signal) {
    if (Field == Value) return;
    Field = Value;
    emit(this->*Signal)();
  }

  IDispatcher& FDispatcher;
  TPlayerController* FMain = nullptr;
  bool FInteractive = false;

  QString FTitle;
  bool FPlaying = false;
  TEngineState FEngineState = TEngineState::Stopped;
  TNowPlaying FNowPlaying;
  int FPositionMs = 0;
  int FLengthMs = 0;
  int FVolume = 0;
  int FPlayMode = 0;
  QStringList FPresetNames;
  int FPresetIndex = -1;
  bool FShowLyrics = false;
  bool FAutoRun = false;
  bool FLyricsLocked = false;
  bool FHideLyricsWhenPaused = false;
  int FLyricsSecondLine = 0;
  int FLyricsFill = 0;
  QStringList FLyricsForNames;
  std::vector<std::string> FLyricsForValues;  // by FLyricsForNames
  int FLyricsForIndex = -1;
  QString FLyricFolder;
  QString FMusicFolder;
  std::string FLyricsText;
  bool FListEmpty = true;

  QString FMessageText;
  TMessageAnswer FMessageAnswer;
  std::string FFileFilter;
  TFilesChosen FFilesChosen;
  std::string FFolderTitle;
  std::string FFolderStart;
  TFolderChosen FFolderChosen;
  std::unique_ptr<ITimer> FFade;
  std::function<void()> FFadeDone;
};

}  // namespace vemro
