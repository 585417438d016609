#pragma once
// SDL 2, the output where no sound server answers, loaded when it is first needed rather
// than with the program: with the X, Wayland and ALSA libraries it brings, it was 19 of
// the 100 libraries resolved before the first sound through the server.

#include <SDL2/SDL.h>

#include <string>

namespace vemro::audio {

struct TSdl {
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_LockAudioDevice) LockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
  decltype(&SDL_GetError) GetError;
};

// Loaded on the first call, from any thread; null (told in the log once) where SDL 2
// cannot be loaded.
const TSdl* Sdl();
// What SDL said last went wrong, or that it could not be loaded.
std::string SdlError();

}  // namespace vemro::audio
