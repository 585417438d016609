#pragma once
// Parsers that read only from files get the fuzzer's bytes through one scratch file per
// process, named with the extension they choose by.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vemro::fuzz {

inline std::string ScratchFile(const std::string& Extension) {
  return (std::filesystem::temp_directory_path() /
          ("vemro-fuzz-" + std::to_string(getpid()) + "." + Extension))
      .string();
}

// Writes the bytes to the scratch file and returns its name.
inline const std::string& WriteScratch(const std::string& Extension, const uint8_t* Data,
                                       size_t Size) {
  static const std::string Name = ScratchFile(Extension);
  if (FILE* Out = std::fopen(Name.c_str(), "wb")) {
    if (Size > 0) std::fwrite(Data, 1, Size, Out);
    std::fclose(Out);
  }
  return Name;
}

}  // namespace vemro::fuzz
