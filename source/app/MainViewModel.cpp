/*
 * Serves as the main window's view of the controller. Each IMainView setter goes through Assign,
 * which stores the value and emits its change signal only when the value differs, so QML re-reads
 * only what changed. Each kind of question keeps one pending callback. The window answers it
 * through answerMessage, filesChosen or folderChosen. Without a window, or while one question is
 * already open, the callback gets "No" or a cancel posted through the dispatcher. The control
 * handlers forward to the bound controller and do nothing while none is bound.
 */
#include "app/MainViewModel.h"

#include "app/PlayerController.h"
#include "app/Translation.h"

namespace vemro {
namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Texts that reach the window from below the controller.
[[maybe_unused]] constexpr const char* kTextsFromBelow[] = {
    QT_TRANSLATE_NOOP("vemro", "所有音乐"),  // the engine's file filter
};

// A filter "Name|*.a;*.b|Name|..." with its names in the user's language.
QString TranslatedFilter(const std::string& Filter) {
  // Even parts are names and odd parts are patterns, so only the names are translated:
  // "Name|*.mp3;*.flac" keeps "*.mp3;*.flac" as it is.
  QStringList Parts = Q(Filter).split(u'|');
  for (qsizetype I = 0; I < Parts.size(); I += 2) Parts[I] = UiText(Parts[I].toStdString());
  return Parts.join(u'|');
}

}  // namespace

TMainViewModel::TMainViewModel(IDispatcher& Dispatcher, QObject* Parent)
    : QObject(Parent), FDispatcher(Dispatcher) {}

TMainViewModel::~TMainViewModel() = default;

void TMainViewModel::Bind(TPlayerController* Main) { FMain = Main; }

// The property is CONSTANT, so QML reads it once; Bind must come before the window loads, or the
// list stays null.
QObject* TMainViewModel::Playlist() const { return FMain ? &FMain->ListModel() : nullptr; }

// ---- what the controller shows --------------------------------------------------------

void TMainViewModel::SetTitleLine(const std::string& Text) {
  Assign(FTitle, Q(Text), &TMainViewModel::titleChanged);
}

void TMainViewModel::SetPlayButtonImage(TPlayButtonImage Image) {
  // True while the button shows the pause image, that is while the player is playing.
  Assign(FPlaying, Image == TPlayButtonImage::Pause, &TMainViewModel::playingChanged);
}

void TMainViewModel::SetEngineState(TEngineState State) {
  Assign(FEngineState, State, &TMainViewModel::engineStateChanged);
}

void TMainViewModel::SetNowPlaying(const TNowPlaying& Entry) {
  Assign(FNowPlaying, Entry, &TMainViewModel::nowPlayingChanged);
}

void TMainViewModel::SetProgressMax(int32_t LengthMs) {
  Assign(FLengthMs, static_cast<int>(LengthMs), &TMainViewModel::lengthChanged);
}

void TMainViewModel::SetProgressValue(int32_t PositionMs) {
  Assign(FPositionMs, static_cast<int>(PositionMs), &TMainViewModel::positionChanged);
}

void TMainViewModel::Seeked(int32_t PositionMs) {
  // The position is stored before seeked is emitted, so a listener that reads positionMs already
  // sees the new value.
  SetProgressValue(PositionMs);
  emit seeked(PositionMs);
}

void TMainViewModel::SetPlayModeIndex(int32_t Index) {
  Assign(FPlayMode, static_cast<int>(Index), &TMainViewModel::playModeChanged);
}

void TMainViewModel::SetEqualizerPresets(const std::vector<std::string>& Names, int32_t Selected) {
  QStringList List;
  for (const std::string& Name : Names) List.append(Q(Name));
  Assign(FPresetNames, List, &TMainViewModel::presetNamesChanged);
  // The names are assigned before the index, so a reaction to presetIndexChanged finds the
  // matching list.
  Assign(FPresetIndex, static_cast<int>(Selected), &TMainViewModel::presetIndexChanged);
}

void TMainViewModel::SetAutoRunChecked(bool Checked) {
  Assign(FAutoRun, Checked, &TMainViewModel::autoRunChanged);
}

void TMainViewModel::SetShowLrcChecked(bool Checked) {
  Assign(FShowLyrics, Checked, &TMainViewModel::showLyricsChanged);
}

void TMainViewModel::SetLyricsLockChecked(bool Checked) {
  Assign(FLyricsLocked, Checked, &TMainViewModel::lyricsLockedChanged);
}

void TMainViewModel::SetLyricsSecondLine(int32_t Look) {
  Assign(FLyricsSecondLine, static_cast<int>(Look), &TMainViewModel::lyricsSecondLineChanged);
}

void TMainViewModel::SetLyricsFill(int32_t Fill) {
  Assign(FLyricsFill, static_cast<int>(Fill), &TMainViewModel::lyricsFillChanged);
}

void TMainViewModel::SetHideLyricsWhenPausedChecked(bool Checked) {
  Assign(FHideLyricsWhenPaused, Checked, &TMainViewModel::hideLyricsWhenPausedChanged);
}

void TMainViewModel::SetVolumeSlider(int32_t Value) {
  Assign(FVolume, static_cast<int>(Value), &TMainViewModel::volumeChanged);
}

void TMainViewModel::SetLyricFolderText(const std::string& Text) {
  Assign(FLyricFolder, Q(Text), &TMainViewModel::lyricFolderChanged);
}

void TMainViewModel::SetMusicFolderText(const std::string& Text) {
  Assign(FMusicFolder, Q(Text), &TMainViewModel::musicFolderChanged);
}

void TMainViewModel::SetLyricsText(const std::string& LrcText) {
  Assign(FLyricsText, LrcText, &TMainViewModel::lyricsTextChanged);
}

void TMainViewModel::SetListVisible(bool Visible) {
  // The stored flag is the inverse, so showing the list sets listEmpty to false.
  Assign(FListEmpty, !Visible, &TMainViewModel::listEmptyChanged);
}

// ---- questions ------------------------------------------------------------------------

void TMainViewModel::AskMessage(const std::string& Text, TMessageAnswer Answered) {
  // The answer is posted rather than called from here, so the caller's callback still runs exactly
  // once and never inside AskMessage itself.
  if (!FInteractive || FMessageAnswer) {
    FDispatcher.Post([Answered = std::move(Answered)] { Answered(false); });
    return;
  }
  // Text is translated into the user's language before it is shown.
  FMessageText = UiText(Text);
  FMessageAnswer = std::move(Answered);
  emit messageChanged();
}

void TMainViewModel::answerMessage(bool Yes) {
  if (!FMessageAnswer) return;
  // The field is emptied before the signal and the callback, so messageOpen already reads false
  // and the callback may ask a new question.
  TMessageAnswer Answered = std::move(FMessageAnswer);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
  FMessageAnswer = nullptr;
  emit messageChanged();
  Answered(Yes);
}

void TMainViewModel::ChooseFiles(const std::string& Filter, TFilesChosen Chosen) {
  if (!FInteractive || FFilesChosen) {
    FDispatcher.Post([Chosen = std::move(Chosen)] { Chosen({}); });
    return;
  }
  // FileFilter keeps the engine's untranslated form, while the window receives the translated one.
  FFileFilter = Filter;
  FFilesChosen = std::move(Chosen);
  emit filesRequested(TranslatedFilter(Filter));
}

void TMainViewModel::filesChosen(const QStringList& Files) {
  if (!FFilesChosen) return;
  TFilesChosen Chosen = std::move(FFilesChosen);
  FFilesChosen = nullptr;
  std::vector<std::string> List;
  for (const QString& File : Files) List.push_back(File.toStdString());
  // An empty Files list reaches the callback as an empty vector, which means cancelled.
  Chosen(std::move(List));
}

void TMainViewModel::ChooseFolder(const std::string& Title, const std::string& Start,
                                  TFolderChosen Chosen) {
  if (!FInteractive || FFolderChosen) {
    FDispatcher.Post([Chosen = std::move(Chosen)] { Chosen(std::nullopt); });
    return;
  }
  FFolderTitle = Title;
  FFolderStart = Start;
  FFolderChosen = std::move(Chosen);
  emit folderRequested(UiText(Title), Q(Start));
}

void TMainViewModel::folderChosen(const QString& Folder) {
  if (!FFolderChosen) return;
  TFolderChosen Chosen = std::move(FFolderChosen);
  FFolderChosen = nullptr;
  // The window's "" for a cancel becomes std::nullopt.
  Chosen(Folder.isEmpty() ? std::nullopt : std::optional<std::string>(Folder.toStdString()));
}

void TMainViewModel::FadeOutItem(int32_t, int32_t DurationMs, std::function<void()> Done) {
  // The window animates the row that went; the list stays busy for as long as it shows.
  FFadeDone = std::move(Done);
  // Each call makes a new timer, and the unique_ptr destroys the one from any earlier call.
  FFade = FDispatcher.CreateTimer();
  FFade->SetInterval(DurationMs);
  FFade->SetHandler([this] {
    // Disabled at once, so each timer delivers its Done only once.
    FFade->SetEnabled(false);
    // Done may start the next fade, which replaces this very timer.
    FDispatcher.Post(std::move(FFadeDone));
  });
  FFade->SetEnabled(true);
}

// ---- the controls' handlers -----------------------------------------------------------

void TMainViewModel::togglePlay() {
  if (FMain) FMain->TogglePlay();
}
void TMainViewModel::refuseShownLyrics() {
  if (FMain) FMain->RefuseShownLyrics();
}
void TMainViewModel::markNoLyrics() {
  if (FMain) FMain->MarkNoLyrics();
}
void TMainViewModel::playNext() {
  if (FMain) FMain->PlayNext();
}
void TMainViewModel::playPrevious() {
  if (FMain) FMain->PlayPrevious();
}
void TMainViewModel::seek(int PositionMs) {
  if (FMain) FMain->SeekTo(PositionMs);
}

void TMainViewModel::setVolume(int Value) {
  // The value is clamped before it is stored and sent: 130 becomes 100, and the slider moves even
  // while no controller is bound.
  SetVolumeSlider(std::clamp(Value, 0, 100));
  if (FMain) FMain->SetVolume(FVolume);
}

void TMainViewModel::setPlayMode(int Index) {
  // Only modes 0 to 2 are accepted; 3 or -1 leaves everything unchanged.
  if (Index < 0 || Index > 2) return;
  SetPlayModeIndex(Index);
  if (FMain) FMain->SetPlayMode(Index);
}

void TMainViewModel::setPreset(int Index) {
  // No range check is made here; the controller receives the index as given.
  Assign(FPresetIndex, Index, &TMainViewModel::presetIndexChanged);
  if (FMain) FMain->ApplyEqualizerPreset(Index);
}

void TMainViewModel::addFilesFromDialog() {
  if (FMain) FMain->AddFilesFromDialog();
}
void TMainViewModel::playRow(int Row) {
  if (FMain) FMain->PlayRow(Row);
}
void TMainViewModel::deleteRow(int Row) {
  if (FMain) FMain->AskDeleteRow(Row);
}
void TMainViewModel::clearList() {
  if (FMain) FMain->ClearPlaylist();
}
void TMainViewModel::toggleDesktopLyrics() {
  if (FMain) FMain->ToggleDesktopLyrics();
}

void TMainViewModel::toggleLyricsLock() {
  // The flag is only read here; FLyricsLocked changes when the controller calls
  // SetLyricsLockChecked back.
  if (FMain) FMain->SetLyricsLocked(!FLyricsLocked);
}

void TMainViewModel::toggleHideLyricsWhenPaused() {
  if (FMain) FMain->SetHideLyricsWhenPaused(!FHideLyricsWhenPaused);
}

void TMainViewModel::setLyricsSecondLine(int Look) {
  // Values above TSecondLine::Hidden, or below 0, are ignored.
  if (FMain && Look >= 0 && Look <= static_cast<int>(TSecondLine::Hidden))
    FMain->SetLyricsSecondLine(static_cast<TSecondLine>(Look));
}

void TMainViewModel::setLyricsFill(int Fill) {
  if (FMain && Fill >= 0 && Fill <= static_cast<int>(TLyricFill::Off))
    FMain->SetLyricsFill(static_cast<TLyricFill>(Fill));
}

void TMainViewModel::SetLyricsForChoices(const std::vector<TLyricsForChoice>& Choices) {
  QStringList Names;
  std::vector<std::string> Values;
  int Index = -1;
  for (const TLyricsForChoice& Choice : Choices) {
    // Index is the position of the chosen entry, -1 when none is chosen, and the last one wins if
    // several are marked.
    if (Choice.Chosen) Index = Names.size();
    Values.push_back(Choice.Value);
    if (Choice.Value == kLyricsForVemro) Names.append(QStringLiteral("Vemro"));
    else if (Choice.Value == kLyricsForAuto)
      Names.append(UiText(QT_TRANSLATE_NOOP("vemro", "自动（正在播放的播放器）")));
    else Names.append(Q(Choice.Label));
  }
  // One signal covers names, values and index, and it is emitted only when one of them differs.
  if (Names == FLyricsForNames && Values == FLyricsForValues && Index == FLyricsForIndex) return;
  FLyricsForNames = Names;
  FLyricsForValues = std::move(Values);
  FLyricsForIndex = Index;
  emit lyricsForChanged();
}

void TMainViewModel::refreshLyricsFor() {
  if (FMain) FMain->RefreshLyricsForChoices();
}

void TMainViewModel::setLyricsFor(int Index) {
  // FLyricsForValues runs parallel to the shown names, so a row index picks its value directly.
  if (FMain && Index >= 0 && Index < static_cast<int>(FLyricsForValues.size()))
    FMain->SetLyricsFor(FLyricsForValues[Index]);
}

void TMainViewModel::resetLyricsPlace() {
  if (FMain) FMain->ResetLyricsPlace();
}

void TMainViewModel::toggleAutoRun() {
  if (FMain) FMain->ToggleAutoRun();
}
void TMainViewModel::chooseLyricsFolder() {
  if (FMain) FMain->ChooseLyricsFolder();
}
void TMainViewModel::chooseMusicFolder() {
  if (FMain) FMain->ChooseMusicFolder();
}
void TMainViewModel::saveSettings() {
  if (FMain) FMain->SaveSettings();
}
void TMainViewModel::openHomePage() {
  if (FMain) FMain->OpenHomePage();
}

void TMainViewModel::addPaths(const QStringList& Paths) {
  if (!FMain) return;
  std::vector<std::string> List;
  for (const QString& Path : Paths) List.push_back(Path.toStdString());
  FMain->AddPaths(List);
}

// Only the signal is emitted; whoever handles it closes the program.
void TMainViewModel::quit() { emit closeRequested(); }

void TMainViewModel::raiseWindow() { emit raiseRequested(); }

}  // namespace vemro
