// The version note of a program file: any file may be named.
#include "FuzzFile.h"
#include "update/VersionNote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vemro::TFixedFileInfo Info{};
  vemro::ReadFixedFileInfo(vemro::fuzz::WriteScratch("elf", Data, Size), Info);
  return 0;
}
