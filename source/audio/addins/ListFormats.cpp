// vemro-addin-formats ADDIN.so LIST: writes the list of the add-in's formats that the
// player reads at start instead of loading the add-in (see audio/Plugins.h).

#include "abi/AudioAddin.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ADDIN.so LIST\n", argv[0]);
    return 2;
  }
  void* Library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  const auto Entry =
      Library ? reinterpret_cast<VemroAudioAddinEntry>(dlsym(Library, VEMRO_AUDIO_ADDIN_ENTRY))
              : nullptr;
  const VemroAudioAddinInfo* Info = Entry ? Entry() : nullptr;
  if (!Info) {
    std::fprintf(stderr, "%s: %s is no format add-in\n", argv[0], argv[1]);
    return 1;
  }
  std::ofstream Out(argv[2], std::ios::trunc);
  Out << VEMRO_AUDIO_ADDIN_ENTRY << " " << Info->Abi << " " << Info->Version << "\n";
  for (uint32_t I = 0; I < Info->FormatCount; ++I)
    Out << Info->Formats[I].Name << "\t" << Info->Formats[I].Patterns << "\n";
  return Out.flush() ? 0 : 1;
}
