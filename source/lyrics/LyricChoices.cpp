/*
 * Keeps per-song lyric choices in a map keyed by song path. The map is read from an XML document
 * at construction and rewritten whole after every change. Load fills FSongs from Song elements.
 * Any TXmlError during loading empties the map, moves the file aside and logs a warning. Each
 * mutator edits FSongs[Song], which creates a default entry when none exists, and then calls
 * Changed. Changed calls Save, which prunes entries and writes the document atomically. Changed
 * logs a failure of type std::runtime_error instead of passing it on.
 */
#include "lyrics/LyricChoices.h"

#include "base/Log.h"
#include "base/SafeFiles.h"
#include "storage/XmlDocument.h"

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace vemro {
namespace {

const std::string kRoot = "LyricChoices";

bool IsElement(TXmlNode Node, const char* Name) {
  return Node->type == XML_ELEMENT_NODE && xmlStrEqual(Node->name, BAD_CAST Name);
}

// A song played from a file that no longer exists is never looked up again.
bool SongIsGone(const std::string& Song) {
  std::error_code Error;
  // A song containing "://" is never gone. An error from exists, such as a denied permission, also
  // keeps the song.
  return Song.find("://") == std::string::npos && !std::filesystem::exists(Song, Error) && !Error;
}

TSongLyricChoice ReadSong(TXmlNode Node) {
  TSongLyricChoice Choice;
  // Only the exact value "1" sets the mark; any other value, or no attribute, leaves it false.
  Choice.NoLyrics = TXmlDocument::Attribute(Node, "NoLyrics") == "1";
  Choice.ChosenFile = TXmlDocument::Attribute(Node, "Chosen");
  for (TXmlNode Refused = Node->children; Refused; Refused = Refused->next) {
    if (!IsElement(Refused, "Refused")) continue;
    // A Refused element may carry File, Id or both, and each is read independently. An Id that
    // does not start with a number, or that overflows int32_t, is skipped.
    if (TXmlDocument::HasAttribute(Refused, "File"))
      Choice.RefusedFiles.push_back(TXmlDocument::Attribute(Refused, "File"));
    const std::string Id = TXmlDocument::Attribute(Refused, "Id");
    int32_t Value = 0;
    if (!Id.empty() && std::from_chars(Id.data(), Id.data() + Id.size(), Value).ec == std::errc())
      Choice.RefusedIds.push_back(Value);
  }
  return Choice;
}

void WriteSong(TXmlNode Root, const std::string& Path, const TSongLyricChoice& Choice) {
  TXmlNode Node = TXmlDocument::AppendChild(Root, "Song");
  TXmlDocument::AddAttribute(Node, "Path", Path);
  if (Choice.NoLyrics) TXmlDocument::AddAttribute(Node, "NoLyrics", "1");
  if (!Choice.ChosenFile.empty()) TXmlDocument::AddAttribute(Node, "Chosen", Choice.ChosenFile);
  // Every refused file and every refused id gets its own Refused element with one attribute. Files
  // are written before ids, each in vector order.
  for (const std::string& File : Choice.RefusedFiles)
    TXmlDocument::AddAttribute(TXmlDocument::AppendChild(Node, "Refused"), "File", File);
  for (int32_t Id : Choice.RefusedIds)
    TXmlDocument::AddAttribute(TXmlDocument::AppendChild(Node, "Refused"), "Id",
                               std::to_string(Id));
}

template <class T>
void AddOnce(std::vector<T>& Values, const T& Value) {
  // This is a linear search, and it keeps each list free of duplicates.
  if (std::find(Values.begin(), Values.end(), Value) == Values.end()) Values.push_back(Value);
}

}  // namespace

TLyricChoices::TLyricChoices(std::string FileName) : FFileName(std::move(FileName)) {
  if (!FFileName.empty()) Load();
}

void TLyricChoices::Load() {
  try {
    TXmlDocument Document(FFileName, kRoot);
    const TXmlNode Root = Document.Root();
    if (!Root || !IsElement(Root, kRoot.c_str()))
      throw TXmlParseError(FFileName + ": not a lyric choices document");
    for (TXmlNode Node = Root->children; Node; Node = Node->next) {
      // Elements that are not Song, or that have an empty Path, are skipped. When a Path appears
      // more than once, the last one wins.
      const std::string Path = IsElement(Node, "Song") ? TXmlDocument::Attribute(Node, "Path") : "";
      if (!Path.empty()) FSongs[Path] = ReadSong(Node);
    }
  } catch (const TXmlError& Error) {
    // Lost choices only bring back lyrics the user refused; the player goes on.
    FSongs.clear();
    FMovedAsideTo = MoveAsideBroken(FFileName);
    LogWarning(std::string("lyric choices not read: ") + Error.what());
  }
}

TSongLyricChoice TLyricChoices::Of(const std::string& Song) const {
  auto It = FSongs.find(Song);
  return It == FSongs.end() ? TSongLyricChoice() : It->second;
}

void TLyricChoices::RefuseFile(const std::string& Song, const std::string& File) {
  TSongLyricChoice& Choice = FSongs[Song];
  AddOnce(Choice.RefusedFiles, File);
  // Refusing the chosen file also unchooses it.
  if (Choice.ChosenFile == File) Choice.ChosenFile.clear();
  Changed();
}

void TLyricChoices::RefuseId(const std::string& Song, int32_t Id) {
  AddOnce(FSongs[Song].RefusedIds, Id);
  Changed();
}

void TLyricChoices::SetNoLyrics(const std::string& Song, bool NoLyrics) {
  FSongs[Song].NoLyrics = NoLyrics;
  Changed();
}

void TLyricChoices::Choose(const std::string& Song, const std::string& File) {
  TSongLyricChoice& Choice = FSongs[Song];
  Choice.ChosenFile = File;
  // Choosing clears the no-lyrics mark and un-refuses File, but any refused ids stay.
  Choice.NoLyrics = false;
  Choice.RefusedFiles.erase(
      std::remove(Choice.RefusedFiles.begin(), Choice.RefusedFiles.end(), File),
      Choice.RefusedFiles.end());
  Changed();
}

void TLyricChoices::Changed() {
  try {
    Save();
  } catch (const std::runtime_error& Error) {
    LogWarning(std::string("lyric choices not saved: ") + Error.what());
  }
}

void TLyricChoices::Save() {
  std::erase_if(FSongs, [](const auto& Song) {
    // Entries equal to the default are dropped, so clearing the last choice removes the song.
    // Pruning also happens with an empty file name, and it happens before any write attempt.
    return Song.second == TSongLyricChoice() || SongIsGone(Song.first);
  });
  if (FFileName.empty()) return;
  TXmlDocument Document("", kRoot);
  for (const auto& [Path, Choice] : FSongs) WriteSong(Document.Root(), Path, Choice);
  WriteFileAtomically(FFileName, Document.Bytes());
}

}  // namespace vemro
