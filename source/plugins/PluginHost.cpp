/*
 * Loads shared libraries from a folder in name order into a fixed table of at most 64 entries, and
 * passes player messages to each through its exported procedure. A library is kept only if it is a
 * regular file, passes IsTrustedLibrary, opens, is not already in the table and reports matching
 * versions; it is then sent the accepted message. Every call into a plug-in goes through
 * SendGuarded. Unloaded entries stay in the table, empty, until UnloadAll resets the count.
 */
#include "plugins/PluginHost.h"

#include "base/Log.h"
#include "base/Process.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vemro {

namespace {

// A plug-in's failure must never take the player with it: whatever its procedure
// throws stays on its side. False when it threw.
bool SendGuarded(TPluginProc Proc, int32_t Msg, void* Data, int32_t Extra, int32_t& Answer) {
  try {
    Answer = Proc(Msg, Data, Extra);
    return true;
  } catch (...) {
    LogWarning("a plug-in failed on message " + std::to_string(Msg));
    return false;
  }
}

// The library's info record when it describes itself as a plug-in of this
// interface, else nullptr.
TPluginInfo* AskPluginInfo(void* Handle) {
  // The query runs the library's own code, so an exception from it refuses the library instead of
  // escaping.
  try {
    auto InfoFunc = reinterpret_cast<TPluginInfoFunc>(dlsym(Handle, VEMRO_PLUGIN_EXPORT_NAME));
    if (!InfoFunc) return nullptr;
    TPluginInfo* Info = InfoFunc(VEMRO_PLUGIN_HOST_VERSION);
    if (!Info || Info->Version != VEMRO_PLUGIN_VERSION ||
        Info->InterfaceVersion != VEMRO_PLUGIN_INTERFACE_VERSION)
      return nullptr;
    return Info;
  } catch (...) {
    return nullptr;
  }
}

std::vector<std::filesystem::path> PluginFiles(const std::string& Folder) {
  std::vector<std::filesystem::path> Files;
  // If the folder cannot be read, the error ends the loop and the list holds what was found so
  // far.
  std::error_code Error;
  for (std::filesystem::directory_iterator It(Folder, Error), End; !Error && It != End;
       It.increment(Error)) {
    if (It->path().extension() == ".so") Files.push_back(It->path());
  }
  // Directory order is arbitrary here; name order makes the load order repeatable.
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

TPluginHost::TPluginHost(const std::string& PluginFolder) { LoadFolder(PluginFolder); }

TPluginHost::~TPluginHost() { UnloadAll(); }

void TPluginHost::LoadFolder(const std::string& Folder) {
  if (Folder.empty()) return;
  for (const auto& File : PluginFiles(Folder)) LoadPlugin(File.string());
}

bool TPluginHost::LoadPlugin(const std::string& FileName) {
  std::error_code Error;
  if (FCount == kMaxPlugins || FileName.empty() ||
      !std::filesystem::is_regular_file(FileName, Error))
    return false;
  if (std::string Reason; !IsTrustedLibrary(FileName, Reason)) {
    LogWarning("plug-in " + FileName + " refused: " + Reason);
    return false;
  }
  // RTLD_NOW resolves every symbol at once, so a library with a missing symbol fails here and not
  // in the middle of a call. RTLD_LOCAL keeps its symbols from other plug-ins.
  void* Handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    LogWarning("plug-in refused: " + std::string(dlerror()));
    return false;
  }
  // Opening a library already open returns its existing handle with one more reference. The
  // dlclose drops that reference, so the table keeps a single entry.
  if (IsLoaded(Handle)) {
    dlclose(Handle);
    return false;
  }
  TPluginInfo* Info = AskPluginInfo(Handle);
  if (!Info) {
    LogWarning("plug-in refused: " + FileName +
               " is not a plug-in of this player's interface version");
    dlclose(Handle);
    return false;
  }
  int32_t Ignored;
  if (Info->Proc) SendGuarded(Info->Proc, VEMRO_PLUGIN_MSG_ACCEPTED, nullptr, 0, Ignored);
  FPlugins[FCount] = {Handle, Info};
  ++FCount;
  return true;
}

void TPluginHost::UnloadPlugin(uint8_t Index) {
  if (Index >= FCount) return;
  TEntry& Entry = FPlugins[Index];
  int32_t Ignored;
  if (Entry.Info && Entry.Info->Proc)
    SendGuarded(Entry.Info->Proc, VEMRO_PLUGIN_MSG_UNLOADING, nullptr, 0, Ignored);
  // The entry is emptied in place so later indexes keep their plug-ins. A second unload of the
  // same entry sends nothing and closes nothing.
  Entry.Info = nullptr;
  if (Entry.Handle) dlclose(Entry.Handle);
  Entry.Handle = nullptr;
}

void TPluginHost::UnloadAll() {
  for (uint8_t Index = 0; Index < FCount; ++Index) UnloadPlugin(Index);
  FCount = 0;
}

int32_t TPluginHost::Notify(int32_t Msg, void* Data, int32_t Extra) {
  // SendGuarded writes Result only when the call succeeds, so each answering plug-in overwrites
  // the previous answer and one that throws leaves it unchanged.
  int32_t Result = 1;
  for (uint8_t Index = 0; Index < FCount; ++Index) {
    const TPluginInfo* Info = FPlugins[Index].Info;
    if (Info && Info->Proc) SendGuarded(Info->Proc, Msg, Data, Extra, Result);
  }
  return Result;
}

void TPluginHost::NotifyTrack(int32_t Msg, const std::string& Path, const std::string& Title,
                              const std::string& Artist, double LengthDays) {
  TPluginTrackInfo Track{};
  // These pointers borrow the caller's strings and hold only for the length of this call.
  Track.Path = Path.c_str();
  Track.Length = LengthDays;
  Track.Title = Title.c_str();
  Track.TitleLen = static_cast<int32_t>(Title.size());
  Track.Artist = Artist.c_str();
  Track.ArtistLen = static_cast<int32_t>(Artist.size());
  Notify(Msg, &Track, 0);
}

const TPluginInfo* TPluginHost::Plugin(uint8_t Index) const {
  return Index < FCount ? FPlugins[Index].Info : nullptr;
}

bool TPluginHost::IsLoaded(void* Handle) const {
  return std::any_of(FPlugins.begin(), FPlugins.begin() + FCount,
                     [Handle](const TEntry& Entry) { return Entry.Handle == Handle; });
}

}  // namespace vemro
