// A playlist file from disk: every entry that can be read survives a save and a reload,
// and a saved list, whatever its titles hold, always loads again.
#include "FuzzFile.h"
#include "storage/PlaylistFile.h"

#include <vector>

namespace {

using namespace vemro;

std::vector<TPlaylistRecord> Load(const std::string& File, TXmlOpen Open) {
  std::vector<TPlaylistRecord> Items;
  try {
    TPlaylistFile List(File, "DefaultList", Open);
    try {
      List.LoadItems("PlayerList");
    } catch (const TXmlConversionError&) {
    }
    for (int32_t I = 0; I < List.Count(); ++I) Items.push_back(*List.Items(I));
  } catch (const TXmlParseError&) {
  }
  return Items;
}

std::string Save(const std::string& File, const std::vector<TPlaylistRecord>& Items) {
  TPlaylistFile List(File, "DefaultList", TXmlOpen::Fresh);
  List.ClearList("PlayerList");
  for (const TPlaylistRecord& Item : Items)
    List.AddItem("PlayerList/LIST", Item.Title, Item.Artist, Item.Url, Item.Path, Item.Ltime);
  return List.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string& File = fuzz::WriteScratch("pls", Data, Size);
  std::vector<TPlaylistRecord> Items = Load(File, TXmlOpen::Recover);
  // The input's bytes as titles too: a title may come from any tag or command.
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  for (size_t From = 0; From < Text.size() && Items.size() < 64;) {
    const size_t Cut = std::min(Text.find('\n', From), Text.size());
    Items.push_back({Text.substr(From, Cut - From), Text.substr(From, 3),
                     "/m/" + Text.substr(From, Cut - From), "0", 0});
    From = Cut + 1;
  }
  const std::string Saved = Save(File, Items);
  fuzz::WriteScratch("pls", reinterpret_cast<const uint8_t*>(Saved.data()), Saved.size());
  const std::vector<TPlaylistRecord> Reloaded = Load(File, TXmlOpen::Strict);
  if (Reloaded.size() != Items.size()) __builtin_trap();
  // Stored once, a list is stored as it is.
  if (Save(File, Reloaded) != Saved) __builtin_trap();
  return 0;
}
