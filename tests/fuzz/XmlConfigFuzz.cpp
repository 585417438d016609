// A configuration file from disk: loaded, changed and saved, it loads again with the change.
#include "FuzzFile.h"
#include "storage/XmlConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vemro;
  const std::string& File = fuzz::WriteScratch("xml", Data, Size);
  std::string Saved;
  try {
    TXmlConfig Config(File, "MainConfig");
    Config.ReadInteger("Window/EQ", "ID", 0);
    Config.ReadString("Window/SKIN", "", "");
    Config.WriteString("Window/LRC", "PATH",
                       std::string(reinterpret_cast<const char*>(Data), Size > 64 ? 64 : Size));
    Config.WriteInteger("Window/EQ", "ID", 7);
    Saved = Config.Bytes();
    Config.DiscardChanges();
  } catch (const TXmlError&) {
    return 0;  // not a document, or one that cannot be saved: both are reported
  }
  fuzz::WriteScratch("xml", reinterpret_cast<const uint8_t*>(Saved.data()), Saved.size());
  TXmlConfig Reloaded(File, "MainConfig");  // throws, and so fails, when the save broke it
  if (Reloaded.ReadInteger("Window/EQ", "ID", 0) != 7) __builtin_trap();
  return 0;
}
