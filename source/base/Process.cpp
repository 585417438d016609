/*
 * Starts programs detached from this one and opens files or URLs through a replaceable opener,
 * xdg-open by default. It also splits command lines the way a shell does and writes or removes the
 * desktop autostart entry. It checks who owns a library and its folders before use and finds the
 * running program's path. SpawnDetached gives each child /dev/null for its standard streams, a
 * session of its own and a thread that reaps it.
 */
#include "base/Process.h"

#include "base/Log.h"
#include "base/SafeFiles.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace vemro {
namespace {

// Guards the opener that SetShellOpener swaps and ShellOpen reads.
std::mutex OpenerLock;

void OpenWithXdgOpen(const std::string& Target) { SpawnDetached({"xdg-open", Target}); }

TShellOpener& CurrentOpener() {
  static TShellOpener Opener = OpenWithXdgOpen;
  return Opener;
}

// The child is reaped by a thread of its own, so that no zombie stays behind and nothing
// waits for it.
void ReapLater(pid_t Child) {
  // Loops only while waitpid is interrupted by a signal; any other result ends the thread.
  std::thread([Child] {
    while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class TSpawnSetup {
public:
  // Standard input is read from /dev/null and output goes to /dev/null. Every descriptor from 3 up
  // is closed, all signals are reset to default with none blocked, and the child starts a new
  // session.
  TSpawnSetup() {
    ::posix_spawn_file_actions_init(&FActions);
    ::posix_spawnattr_init(&FAttr);
    for (int Fd = 0; Fd <= 2; ++Fd)
      ::posix_spawn_file_actions_addopen(&FActions, Fd, "/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    ::posix_spawn_file_actions_addclosefrom_np(&FActions, 3);
    sigset_t All, None;
    sigfillset(&All);
    sigemptyset(&None);
    ::posix_spawnattr_setsigdefault(&FAttr, &All);
    ::posix_spawnattr_setsigmask(&FAttr, &None);
    ::posix_spawnattr_setflags(&FAttr,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~TSpawnSetup() {
    ::posix_spawnattr_destroy(&FAttr);
    ::posix_spawn_file_actions_destroy(&FActions);
  }
  // The spawn objects are destroyed once, by the destructor, so copies are ruled out.
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  const posix_spawn_file_actions_t* Actions() const { return &FActions; }
  const posix_spawnattr_t* Attr() const { return &FAttr; }

private:
  posix_spawn_file_actions_t FActions;
  posix_spawnattr_t FAttr;
};

std::string ConfigHome() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. With HOME unset as well the result is "/.config".
  if (Xdg && Xdg[0] == '/') return Xdg;
  const char* Home = std::getenv("HOME");
  return std::string(Home ? Home : "") + "/.config";
}

// A string value of a desktop entry: backslashes doubled, line feeds escaped.
std::string DesktopStringValue(const std::string& Text) {
  std::string Value;
  for (char C : Text) {
    if (C == '\\') Value += "\\\\";
    else if (C == '\n') Value += "\\n";
    else Value += C;
  }
  return Value;
}

// Exec= quotes its argument; inside the quotes " ` $ \ are escaped and % is doubled, and the
// value's own escaping doubles every backslash again.
std::string DesktopExecValue(const std::string& Path) {
  // For the path /o"p% the argument becomes "/o\"p%%" and the value "/o\\"p%%".
  std::string Arg = "\"";
  for (char C : Path) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') Arg += '\\';
    Arg += C;
    if (C == '%') Arg += '%';
  }
  return DesktopStringValue(Arg + '"');
}

// An installed program lives in <prefix>/lib/vemro/ and is started as <prefix>/bin/vemro;
// the entry names that launcher when it leads to this program, else the program itself.
std::string AutoRunProgram() {
  const std::filesystem::path Program = GetAppPath();
  if (Program.empty()) return {};
  // For /usr/lib/vemro/vemro the launcher is /usr/bin/vemro. When it is missing, equivalent
  // reports an error and returns false, so the program's own path is used.
  const auto Launcher =
      Program.parent_path().parent_path().parent_path() / "bin" / Program.filename();
  std::error_code Error;
  return std::filesystem::equivalent(Launcher, Program, Error) ? Launcher.string()
                                                               : Program.string();
}

}  // namespace

TShellOpener SetShellOpener(TShellOpener Opener) {
  std::lock_guard Guard(OpenerLock);
  // The previous opener is returned, so a caller can put it back.
  std::swap(CurrentOpener(), Opener);
  return Opener;
}

void ShellOpen(const std::string& FileName) {
  TShellOpener Opener;
  {
    std::lock_guard Guard(OpenerLock);
    // The opener is copied under the lock and called outside it. A slow opener then does not block
    // SetShellOpener, and an opener may call it itself. An empty opener does nothing.
    Opener = CurrentOpener();
  }
  if (Opener) Opener(FileName);
}

void OpenUrl(const std::string& Url) {
  ShellOpen(Url.find("http://") == std::string::npos ? "http://" + Url : Url);
}

bool SplitCommandLine(const std::string& CommandLine, std::vector<std::string>& Words) {
  Words.clear();
  std::string Word;
  bool InWord = false;
  char Quote = 0;
  for (size_t I = 0; I < CommandLine.size(); ++I) {
    const char C = CommandLine[I];
    if (Quote == '\'') {
      if (C == '\'') Quote = 0;
      else Word += C;
    } else if (Quote == '"') {
      if (C == '"') Quote = 0;
      else if (C == '\\' && I + 1 < CommandLine.size() &&
               std::string("\"\\$`").find(CommandLine[I + 1]) != std::string::npos)
        Word += CommandLine[++I];
      else Word += C;
    } else if (C == ' ' || C == '\t' || C == '\n') {
      if (InWord) Words.push_back(std::move(Word));
      Word.clear();
      InWord = false;
    } else {
      InWord = true;
      if (C == '\'' || C == '"') Quote = C;
      else if (C == '\\' && I + 1 < CommandLine.size()) Word += CommandLine[++I];
      else Word += C;
    }
  }
  if (InWord) Words.push_back(std::move(Word));
  return Quote == 0;
}

bool SpawnDetached(const std::vector<std::string>& Argv) {
  if (Argv.empty() || Argv[0].empty()) return false;
  std::vector<char*> Args;
  // The pointers point into Argv's strings, which outlive the spawn call; posix_spawnp searches
  // PATH for Args[0].
  for (const auto& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  const TSpawnSetup Setup;
  pid_t Child = 0;
  if (::posix_spawnp(&Child, Args[0], Setup.Actions(), Setup.Attr(), Args.data(), environ) != 0)
    return false;
  ReapLater(Child);
  return true;
}

bool RunProcess(const std::string& CommandLine) {
  std::vector<std::string> Argv;
  return SplitCommandLine(CommandLine, Argv) && SpawnDetached(Argv);
}

std::string AutoRunEntryPath() { return ConfigHome() + "/autostart/runvemro.desktop"; }

void SetAutoRun(bool Enable) {
  const std::filesystem::path Entry = AutoRunEntryPath();
  std::error_code Error;
  if (!Enable) {
    // A missing entry is not an error: remove returns false with no error set.
    if (!std::filesystem::remove(Entry, Error) && Error)
      LogWarning("cannot remove the autostart entry " + Entry.string() + ": " + Error.message());
    return;
  }
  const std::string Program = AutoRunProgram();
  if (Program.empty()) return;
  // A folder that cannot be made is not reported here; the write below then fails and is logged.
  std::filesystem::create_directories(Entry.parent_path(), Error);
  try {
    WriteFileAtomically(Entry.string(),
                        "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Vemro\n"
                        "Comment=Starts the Vemro music player at log-in\n"
                        "Icon=vemro\n"
                        // Desktops skip the entry once the program is gone.
                        "TryExec=" +
                            DesktopStringValue(Program) +
                            "\n"
                            "Exec=" +
                            DesktopExecValue(Program) +
                            "\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
  } catch (const std::runtime_error& Failure) {
    // An autostart folder that cannot be written leaves things as they were.
    LogWarning("cannot write the autostart entry " + Entry.string() + ": " + Failure.what());
  }
}

namespace {

// Empty when Path belongs to root or the user and nobody else may write it.
std::string Untrusted(const std::filesystem::path& Path) {
  struct stat Info {};
  // stat follows symlinks, so the checks apply to the target.
  if (::stat(Path.c_str(), &Info) != 0)
    return Path.string() + " cannot be inspected: " + std::strerror(errno);
  if (Info.st_uid != 0 && Info.st_uid != ::getuid())
    return Path.string() + " belongs to user " + std::to_string(Info.st_uid);
  if (Info.st_mode & (S_IWGRP | S_IWOTH)) return Path.string() + " is writable by others";
  return {};
}

}  // namespace

bool IsTrustedLibrary(const std::string& FileName, std::string& Reason) {
  std::error_code Error;
  // canonical fails when the file does not exist or a link cannot be resolved.
  const std::filesystem::path Named = std::filesystem::absolute(FileName, Error);
  const std::filesystem::path Real = std::filesystem::canonical(FileName, Error);
  if (Error) {
    Reason = FileName + " cannot be resolved: " + Error.message();
    return false;
  }
  // Both the resolved file's folder and the named file's folder are checked, so a symlink placed
  // in a folder others may write is refused too.
  for (const auto& Path : {Real, Real.parent_path(), Named.parent_path()})
    if (Reason = Untrusted(Path); !Reason.empty()) return false;
  return true;
}

std::string GetAppPath() {
  std::error_code Error;
  // Linux's link to the running executable; empty when it cannot be read.
  const auto Path = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::string() : Path.string();
}

std::string GetAppDir() {
  const std::string Path = GetAppPath();
  // The trailing slash is kept. An empty path has no slash: npos + 1 wraps to 0 and the result is
  // empty.
  return Path.substr(0, Path.rfind('/') + 1);
}

// Asks glibc to hand freed heap memory back to the system.
void TrimWorkingSet() { ::malloc_trim(0); }

}  // namespace vemro
