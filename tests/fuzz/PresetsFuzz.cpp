// The equalizer preset file.
#include "FuzzFile.h"
#include "VirtualDispatcher.h"
#include "audio/EqualizerPresets.h"

#include <cstdlib>

namespace {

vemro::TAudioEngine& Engine() {
  // Function-local statics are destroyed in reverse order, so the dispatcher, built first,
  // outlives the engine that holds it; every input then shares this one engine.
  static vemro::test::TVirtualDispatcher Dispatcher;
  // Destroyed at exit, before the audio library it initialised.
  static vemro::TAudioEngine Instance(Dispatcher, "");
  return Instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // SDL reads this variable to choose its audio driver; setting it before any engine exists lets
  // the engine start without a sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  TEqualizerPresets Presets(Engine(), fuzz::WriteScratch("dat", Data, Size));
  const auto Names = Presets.LoadEqualizerPresets();
  // The ids are the first, the second and the last preset; with an empty list the last is -1.
  for (int32_t Id : {0, 1, static_cast<int32_t>(Names.size()) - 1})
    Presets.ApplyPresetById(Id, true);
  return 0;
}
