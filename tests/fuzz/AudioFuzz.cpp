// One container through the audio library: opened by its extension, decoded to the end,
// seeked, decoded again.
#include "FuzzFile.h"
#include "audio/backend/AudioLibrary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!vemro::BASS_Init(0, 44100, 0, nullptr, nullptr)) std::abort();
  // The library's threads end before its own objects go at exit.
  std::atexit([] { vemro::BASS_Free(); });
#ifdef VEMRO_FUZZ_ADDIN
  if (!vemro::BASS_PluginLoad(VEMRO_FUZZ_ADDIN, 0)) std::abort();
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string& File = fuzz::WriteScratch(VEMRO_FUZZ_EXTENSION, Data, Size);
  const HSTREAM Stream =
      BASS_StreamCreateFile(false, File.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!Stream) return 0;
  float Buffer[4096];
  // A bound on the work per input: a few seconds of sound at most.
  for (int Round = 0;
       Round < 64 && BASS_ChannelGetData(Stream, Buffer, sizeof Buffer) != static_cast<DWORD>(-1);
       ++Round) {
  }
  const QWORD Length = BASS_ChannelGetLength(Stream, BASS_POS_BYTE);
  if (Length != static_cast<QWORD>(-1)) BASS_ChannelSetPosition(Stream, Length / 2, BASS_POS_BYTE);
  BASS_ChannelGetData(Stream, Buffer, sizeof Buffer);
  BASS_StreamFree(Stream);
  return 0;
}
