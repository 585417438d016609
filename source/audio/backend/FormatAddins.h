#pragma once
// Format add-ins: b_*.so libraries whose decoders join the built-in ones. An add-in with
// an up-to-date list of its formats beside it (b_<name>.formats, written by the build)
// is opened only when a file first needs one of them: an add-in such as FFmpeg's pulls
// in dozens of libraries that most playlists never use.

#include "audio/backend/AudioDecoder.h"

#include <mutex>
#include <string>
#include <vector>

namespace vemro::audio {

class TAddinLibrary {
public:
  explicit TAddinLibrary(std::string Path) : FPath(std::move(Path)) {}
  TAddinLibrary(const TAddinLibrary&) = delete;
  TAddinLibrary& operator=(const TAddinLibrary&) = delete;
  ~TAddinLibrary();

  const std::string& Path() const { return FPath; }
  // Opens the library the first time; its table, or nullptr with Error set (the
  // library's error code) when it is refused or does not load. Thread-safe.
  const VemroAudioAddinInfo* Open(int& Error);
  // The format of the opened library with that name, or nullptr.
  const VemroDecoderApi* Format(const std::string& Name);

private:
  const std::string FPath;
  std::mutex FLock;
  bool FTried = false;
  int FError = 0;
  void* FHandle = nullptr;
  const VemroAudioAddinInfo* FInfo = nullptr;
};

// The built-in kinds, then those of every add-in in load order.
std::vector<TDecoderKind> AllDecoderKinds();

// The name of the list of formats beside an add-in: "b_x.so" -> "b_x.formats".
std::string AddinFormatsPath(const std::string& AddinPath);

}  // namespace vemro::audio
