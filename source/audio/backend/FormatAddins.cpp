#include "audio/backend/FormatAddins.h"

#include "audio/backend/AudioLibrary.h"
#include "audio/backend/LibraryInternals.h"
#include "base/Log.h"
#include "base/Process.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <sstream>

namespace vemro {
namespace audio {

TAddinLibrary::~TAddinLibrary() {
  if (FHandle) dlclose(FHandle);
}

const VemroAudioAddinInfo* TAddinLibrary::Open(int& Error) {
  std::lock_guard Guard(FLock);
  if (!FTried) {
    FTried = true;
    std::string Why;
    if (!IsTrustedLibrary(FPath, Why)) {
      LogWarning("format add-in " + FPath + " refused: " + Why);
      FError = BASS_ERROR_FILEOPEN;
    } else if (!(FHandle = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))) {
      // Freeing an add-in leaves its code mapped: the libraries beneath one (FFmpeg's,
      // TLS) are not made to be unloaded and loaded again.
      FError = BASS_ERROR_FILEOPEN;
    } else {
      const auto Entry =
          reinterpret_cast<VemroAudioAddinEntry>(dlsym(FHandle, VEMRO_AUDIO_ADDIN_ENTRY));
      const VemroAudioAddinInfo* Info = Entry ? Entry() : nullptr;
      if (Info && Info->Abi == VEMRO_AUDIO_ADDIN_ABI && (!Info->FormatCount || Info->Formats))
        FInfo = Info;
      else FError = BASS_ERROR_FILEFORM;
    }
  }
  Error = FError;
  return FInfo;
}

const VemroDecoderApi* TAddinLibrary::Format(const std::string& Name) {
  int Error;
  const VemroAudioAddinInfo* Info = Open(Error);
  for (uint32_t I = 0; Info && I < Info->FormatCount; ++I)
    if (Name == Info->Formats[I].Name) return &Info->Formats[I];
  return nullptr;
}

std::string AddinFormatsPath(const std::string& AddinPath) {
  const size_t Dot = AddinPath.rfind('.');
  const size_t Slash = AddinPath.rfind('/');
  const bool HasExtension = Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
  return (HasExtension ? AddinPath.substr(0, Dot) : AddinPath) + ".formats";
}

namespace {

struct TFormatList {
  DWORD Version = 0;
  std::vector<std::pair<std::string, std::string>> Formats;  // name, patterns
};

struct TPlugin {
  HPLUGIN Handle = 0;
  std::shared_ptr<TAddinLibrary> Addin;
  TFormatList List;
  std::vector<BASS_PLUGINFORM> Forms;
  BASS_PLUGININFO Info{};
};

std::mutex PluginLock;
// A list, so a BASS_PLUGININFO handed out stays where it is while others come and go.
std::list<TPlugin> Plugins;
DWORD LastPluginHandle = 0;

// The list of formats written beside the add-in: a first line
// "VemroAudioAddin <abi> <version>", then one "<name>\t<patterns>" a line. Only a list at
// least as new as the add-in counts; otherwise the add-in is asked itself.
std::optional<TFormatList> ReadFormatList(const std::string& AddinPath) {
  const std::string ListPath = AddinFormatsPath(AddinPath);
  struct stat Addin {
  }, List{};
  std::string Why;
  if (stat(AddinPath.c_str(), &Addin) != 0 || stat(ListPath.c_str(), &List) != 0 ||
      List.st_mtim.tv_sec < Addin.st_mtim.tv_sec ||
      (List.st_mtim.tv_sec == Addin.st_mtim.tv_sec &&
       List.st_mtim.tv_nsec < Addin.st_mtim.tv_nsec) ||
      !IsTrustedLibrary(ListPath, Why))
    return std::nullopt;
  std::ifstream In(ListPath);
  std::string Line, Tag;
  uint32_t Abi = 0;
  TFormatList Result;
  if (!std::getline(In, Line) || !(std::istringstream(Line) >> Tag >> Abi >> Result.Version) ||
      Tag != VEMRO_AUDIO_ADDIN_ENTRY || Abi != VEMRO_AUDIO_ADDIN_ABI)
    return std::nullopt;
  while (std::getline(In, Line)) {
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos || Tab == 0) return std::nullopt;
    Result.Formats.emplace_back(Line.substr(0, Tab), Line.substr(Tab + 1));
  }
  return Result;
}

// The add-in's own table, opening it now.
std::optional<TFormatList> AskAddin(TAddinLibrary& Addin) {
  int Error = 0;
  const VemroAudioAddinInfo* Info = Addin.Open(Error);
  if (!Info) {
    SetLastError(Error);
    return std::nullopt;
  }
  TFormatList Result{Info->Version, {}};
  for (uint32_t I = 0; I < Info->FormatCount; ++I)
    Result.Formats.emplace_back(Info->Formats[I].Name, Info->Formats[I].Patterns);
  return Result;
}

}  // namespace

std::vector<TDecoderKind> AllDecoderKinds() {
  std::vector<TDecoderKind> Kinds = BuiltInDecoders();
  std::lock_guard Guard(PluginLock);
  for (const auto& Plugin : Plugins)
    for (const auto& [Name, Patterns] : Plugin.List.Formats)
      Kinds.push_back({Name, Patterns, nullptr, Plugin.Addin});
  return Kinds;
}

}  // namespace audio

using namespace audio;

HPLUGIN BASS_PluginLoad(const char* File, DWORD) {
  if (!File || !*File) {
    SetLastError(BASS_ERROR_ILLPARAM);
    return 0;
  }
  const std::string Path =
      std::string(File).find('/') == std::string::npos ? GetAppDir() + File : File;
  std::lock_guard Guard(PluginLock);
  for (const auto& Plugin : Plugins)
    if (Plugin.Addin->Path() == Path) {
      SetLastError(BASS_ERROR_ALREADY);
      return 0;
    }
  std::string Why;
  if (!IsTrustedLibrary(Path, Why)) {
    LogWarning("format add-in " + Path + " refused: " + Why);
    SetLastError(BASS_ERROR_FILEOPEN);
    return 0;
  }
  auto Addin = std::make_shared<TAddinLibrary>(Path);
  auto List = ReadFormatList(Path);
  if (!List) List = AskAddin(*Addin);
  if (!List) return 0;
  TPlugin& Plugin = Plugins.emplace_back();
  Plugin.Handle = 0x20000000u | ++LastPluginHandle;
  Plugin.Addin = std::move(Addin);
  Plugin.List = std::move(*List);
  for (size_t I = 0; I < Plugin.List.Formats.size(); ++I) {
    const auto& [Name, Patterns] = Plugin.List.Formats[I];
    Plugin.Forms.push_back({static_cast<DWORD>(I), Name.c_str(), Patterns.c_str()});
  }
  Plugin.Info = {Plugin.List.Version, static_cast<DWORD>(Plugin.Forms.size()), Plugin.Forms.data()};
  SetLastError(BASS_OK);
  return Plugin.Handle;
}

const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN Handle) {
  std::lock_guard Guard(PluginLock);
  for (const auto& Plugin : Plugins)
    if (Plugin.Handle == Handle) {
      SetLastError(BASS_OK);
      return &Plugin.Info;
    }
  SetLastError(BASS_ERROR_HANDLE);
  return nullptr;
}

BOOL BASS_PluginFree(HPLUGIN Handle) {
  std::lock_guard Guard(PluginLock);
  const size_t Before = Plugins.size();
  Plugins.remove_if([&](const TPlugin& P) { return Handle == 0 || P.Handle == Handle; });
  const bool Freed = Handle == 0 || Plugins.size() < Before;
  SetLastError(Freed ? BASS_OK : BASS_ERROR_HANDLE);
  return Freed ? 1 : 0;
}

}  // namespace vemro
