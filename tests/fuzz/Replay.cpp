// Without libFuzzer (a gcc or sanitizer build), each target runs over the files it is
// given, so the committed corpora stay regression tests everywhere.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

namespace {

void Run(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), {}};
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}

}  // namespace

int main(int Argc, char** Argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&Argc, &Argv);
  int Inputs = 0;
  for (int I = 1; I < Argc; ++I) {
    const std::filesystem::path Path = Argv[I];
    if (std::filesystem::is_directory(Path)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Path))
        if (Entry.is_regular_file()) Run(Entry.path()), ++Inputs;
    } else {
      Run(Path), ++Inputs;
    }
  }
  std::cout << "ran " << Inputs << " inputs\n";
  return Inputs > 0 ? 0 : 1;
}
