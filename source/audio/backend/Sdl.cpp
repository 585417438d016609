#include "audio/backend/Sdl.h"

#include "base/LibraryFunctions.h"
#include "base/Log.h"

#include <optional>

namespace vemro::audio {
namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own lines ("ALSA lib pcm.c:...") to the terminal when SDL probes a
// machine without a sound card; the player says what went wrong in its own words instead.
// With --verbose they stay. The library is left loaded, so that SDL finds the same one,
// quiet.
void QuietAlsa() {
  if (LogEnabled(TLogLevel::Debug)) return;
  void* Alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!Alsa) return;
  using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
  int (*SetHandler)(THandler) = nullptr;
  if (FindFunction(Alsa, "snd_lib_error_set_handler", SetHandler)) SetHandler(&IgnoreAlsaMessage);
}

std::optional<TSdl> LoadSdl() {
  QuietAlsa();
  void* Library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    LogError(std::string("no sound without a sound server: ") + dlerror());
    return std::nullopt;
  }
  TSdl Api{};
  if (!(FindFunction(Library, "SDL_InitSubSystem", Api.InitSubSystem) &&
        FindFunction(Library, "SDL_GetAudioDeviceName", Api.GetAudioDeviceName) &&
        FindFunction(Library, "SDL_OpenAudioDevice", Api.OpenAudioDevice) &&
        FindFunction(Library, "SDL_PauseAudioDevice", Api.PauseAudioDevice) &&
        FindFunction(Library, "SDL_LockAudioDevice", Api.LockAudioDevice) &&
        FindFunction(Library, "SDL_UnlockAudioDevice", Api.UnlockAudioDevice) &&
        FindFunction(Library, "SDL_CloseAudioDevice", Api.CloseAudioDevice) &&
        FindFunction(Library, "SDL_GetCurrentAudioDriver", Api.GetCurrentAudioDriver) &&
        FindFunction(Library, "SDL_GetError", Api.GetError))) {
    const char* Missing = dlerror();
    LogError(std::string("no sound without a sound server: ") + kLibrary + " lacks a function" +
             (Missing ? std::string(" (") + Missing + ")" : ""));
    return std::nullopt;
  }
  return Api;
}

}  // namespace

const TSdl* Sdl() {
  static const std::optional<TSdl> Api = LoadSdl();
  return Api ? &*Api : nullptr;
}

std::string SdlError() {
  const TSdl* Api = Sdl();
  return Api ? Api->GetError() : std::string(kLibrary) + " cannot be loaded";
}

}  // namespace vemro::audio
