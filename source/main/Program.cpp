#include "main/Program.h"

#include "Version.h"
#include "app/CommandChannel.h"
#include "app/CommandLine.h"
#include "app/CommandRecord.h"
#include "app/FailureHandoff.h"
#include "app/MainViewModel.h"
#include "app/PlayerController.h"
#include "app/QtDispatcher.h"
#include "app/Translation.h"
#include "base/Log.h"
#include "base/Process.h"
#include "main/VemroApplication.h"
#include "platform/Mpris.h"
#include "platform/MprisFollower.h"
#include "platform/Platform.h"
#include "platform/X11Window.h"
#include "ui/lyrics/DesktopLyricsControlBar.h"
#include "ui/lyrics/DesktopLyricsWindow.h"
#include "ui/main_window/MainWindow.h"
#include "ui/shell/LyricsForMenu.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vemro {
namespace {

// A running instance may still be setting up its socket; a second start gives it a
// moment rather than losing its file.
constexpr auto kHandOverPatience = std::chrono::seconds(5);

int gSignalPipe[2] = {-1, -1};

// How long the windows wait for a song named at the start to be heard.
constexpr int kFirstSongWaitMs = 250;

// The desktop lyrics where no window can show them: the lines go nowhere.
class THiddenDesktopLyrics : public IDesktopLyrics {
public:
  void ShowLine(const std::string&) override {}
  bool LyricsShown() const override { return FShown; }
  void SetLyricsShown(bool Shown) override { FShown = Shown; }
  void CloseControlBar() override {}
  void SetLocked(bool) override {}
  void SetTextSize(int32_t) override {}
  void SetSecondLine(TSecondLine) override {}
  void SetFill(TLyricFill) override {}
  TLyricsPlace Place() const override { return {}; }
  void PlaceFrom(const std::vector<TLyricsPlace>&) override {}

private:
  bool FShown = false;
};

void OnCloseSignal(int) {
  const char Byte = 1;
  [[maybe_unused]] const auto Ignored = write(gSignalPipe[1], &Byte, 1);
}

void PrepareAudio() {
  if (const char* Driver = std::getenv("VEMRO_AUDIO_DRIVER"); Driver && *Driver)
    setenv("SDL_AUDIODRIVER", Driver, 1);
}

// Each command waits for the one before it: the running instance answers 1807 only after
// it has handled the frames before it, and so the record, on the same connection.
void HandOver(TCommandRecord& Record, const std::vector<TCommand>& Commands,
              const std::string& Folder) {
  if (Commands.empty()) {
    LogInfo("already running; nothing to hand over");
    return;
  }
  const auto Turn = TInstanceLock::WaitHandOverTurn(Folder);
  const auto Deadline = std::chrono::steady_clock::now() + kHandOverPatience;
  std::unique_ptr<TCommandClient> Client;
  while (!(Client = TCommandClient::Connect(CommandSocketPath(Folder))) &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  size_t Handed = 0;
  for (; Client && Handed < Commands.size(); ++Handed) {
    Record.Write(Commands[Handed]);
    if (!Client->Post({kCommandRecordMessage, 1, 1}) ||
        !Client->Send({kRemoteControlMessage, 15, 0}))
      break;
  }
  if (Handed < Commands.size())
    LogError("the running player did not answer; " + std::to_string(Commands.size() - Handed) +
             " of " + std::to_string(Commands.size()) + " file(s) not handed over");
  else
    std::cerr << "vemro: "
              << UiText(QT_TRANSLATE_NOOP("vemro", "已将 %1 个文件交给正在运行的播放器"))
                     .arg(Handed)
                     .toStdString()
              << "\n";
}

// A song named at the start is heard before the windows are built: building them takes
// longer than opening a file, and the open's completion would wait for them on this thread.
// A song that is slow to open (a network stream) is waited for only a moment.
void LetTheFirstSongStart(const TMainViewModel& View) {
  QEventLoop Wait;
  QTimer::singleShot(kFirstSongWaitMs, &Wait, &QEventLoop::quit);
  QObject::connect(&View, &TMainViewModel::engineStateChanged, &Wait, [&] {
    const TEngineState State = View.EngineState();
    if (State == TEngineState::Playing || State == TEngineState::OpenFailed) Wait.quit();
  });
  Wait.exec();
}

// SIGTERM and SIGINT close the player as closing its window does.
bool InstallCloseSignals() {
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction Action {};
  Action.sa_handler = OnCloseSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &Action, nullptr) == 0 && sigaction(SIGINT, &Action, nullptr) == 0;
}

int RunFirstInstance(int Argc, char** Argv, TCommandRecord& Record, const std::string& Folder,
                     const TInstanceLock& Lock, std::vector<std::string> Args) {
  PreparePlatform();
  TAudioEngine::ConnectOutputEarly();
  TVemroApplication App(Argc, Argv);
  QApplication::setApplicationName("Vemro4");
  // The desktop finds the player's entry, icon and name by it.
  QGuiApplication::setDesktopFileName("vemro");
  InstallTranslation();
  InstallFailureHandoff(GetAppDir(), Lock.Descriptor());
  TQtDispatcher Dispatcher;
  TMainViewModel View(Dispatcher);
  THiddenDesktopLyrics HiddenLyrics;
  auto LyricsWindow = DesktopLyricsCanShow() ? std::make_unique<TDesktopLyricsWindow>() : nullptr;
  auto LyricsBar = LyricsWindow
                       ? std::make_unique<TDesktopLyricsControlBar>(*LyricsWindow, Dispatcher)
                       : nullptr;
  IDesktopLyrics& DesktopLyrics =
      LyricsWindow ? *LyricsWindow : static_cast<IDesktopLyrics&>(HiddenLyrics);
  // Made before the controller and gone after it: the lyrics may follow another player.
  TMprisFollower OtherPlayers(QDBusConnection::sessionBus());
  const bool SongNamed = !Args.empty();
  auto Main = std::make_unique<TPlayerController>(Dispatcher, View, DesktopLyrics, Record,
                                                  TStartup{std::move(Args), GetAppDir()});
  Main->FollowPlayers(&OtherPlayers);
  View.Bind(Main.get());
  if (LyricsBar) LyricsBar->SetHost(Main.get());
  if (SongNamed) LetTheFirstSongStart(View);
  Main->StartNetworkChecks();
  std::unique_ptr<TLyricsForMenu> LyricsForMenu;  // before the window: it goes after it
  std::unique_ptr<TMainWindow> Window;
  if (QGuiApplication::platformName() != "offscreen") {
    Window = std::make_unique<TMainWindow>(View);
    View.SetInteractive(true);
    LyricsForMenu = std::make_unique<TLyricsForMenu>(View);
    Window->AddMenu(*LyricsForMenu);
  }
  auto Mpris = std::make_unique<TMpris>(View, *Main);
  Mpris->Publish(QDBusConnection::sessionBus());
  TCommandServer Server(CommandSocketPath(Folder),
                        [&Main](const TMessageFrame& Frame) { return Main->HandleMessage(Frame); });

  bool Closed = false;
  const auto Close = [&] {
    if (Closed) return;
    Closed = true;
    Main->FormClose();
    QCoreApplication::quit();
  };
  QSocketNotifier CloseRequest(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&CloseRequest, &QSocketNotifier::activated, [&] {
    char Drain[16];
    while (read(gSignalPipe[0], Drain, sizeof(Drain)) > 0) {
    }
    Close();
  });
  QObject::connect(&View, &TMainViewModel::closeRequested, Close);
  App.exec();
  Mpris.reset();
  Window.reset();
  View.Bind(nullptr);
  if (LyricsBar) LyricsBar->SetHost(nullptr);
  Main.reset();
  return 0;
}

// Tells the command line's problems; answers --help, --version and a bad option, which need
// no player (nullopt: a player is to run).
std::optional<int> AnswerCommandLine(const TCommandLine& Line) {
  for (const std::string& Problem : Line.Problems) std::cerr << "vemro: " << Problem << "\n";
  switch (Line.Action) {
    case TCommandLine::TAction::Fail:
      std::cerr << UiText(QT_TRANSLATE_NOOP("vemro", "用 “vemro --help” 查看用法。")).toStdString()
                << "\n";
      return 2;
    case TCommandLine::TAction::Help: std::cout << UsageText(); return 0;
    case TCommandLine::TAction::Version: std::cout << "Vemro " << kVersionText << "\n"; return 0;
    case TCommandLine::TAction::Run: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int RunProgram(int Argc, char** Argv) {
  UseLanguage(ChooseLanguage(), GetAppDir());
  const TCommandLine Line = ParseCommandLine({Argv + std::min(Argc, 1), Argv + Argc});
  if (Line.Verbose) SetLogLevel(TLogLevel::Debug);
  if (const auto ExitCode = AnswerCommandLine(Line)) return *ExitCode;
  PrepareAudio();
  std::unique_ptr<TCommandRecord> Record;
  std::string Folder;
  try {
    std::string RefusedFolder, RefusedRecord;
    Folder = InstanceFolder(RefusedFolder);
    if (!RefusedFolder.empty())
      LogWarning("refused " + RefusedFolder + "; using " + Folder + " instead");
    Record = OpenCommandRecord(CommandRecordName(), Folder, RefusedRecord);
    if (!RefusedRecord.empty())
      LogWarning("refused " + RefusedRecord + "; using " + Folder + "command.record instead");
  } catch (const std::runtime_error& Error) {
    LogError(Error.what());
    return 0;
  }
  auto Lock = TInstanceLock::TryAcquire(Folder);
  if (!Lock) {
    HandOver(*Record, CommandsFromArguments(Line.Operands), Folder);
    return 0;
  }
  // Only the running instance starts the record afresh: a later start clearing it could
  // wipe the command another start is handing over.
  Record->Clear();
  if (!InstallCloseSignals()) {
    LogError(std::string("cannot install the signal handlers: ") + std::strerror(errno));
    return 0;
  }
  try {
    return RunFirstInstance(Argc, Argv, *Record, Folder, *Lock, Line.Operands);
  } catch (const std::exception& Error) {
    LogError(Error.what());
    return 0;
  }
}

}  // namespace vemro
