/*
 * Maps playlist entries between the XML elements of a TXmlDocument and TPlaylistRecord values.
 * LoadItems reads the list's child elements into a deque of records, while ClearList and AddItem
 * rewrite the document's list and mark it modified for a later save. Ltime is the one attribute
 * parsed as a number; the others pass through as text.
 */
#include "storage/PlaylistFile.h"

#include <libxml/tree.h>

#include <charconv>
#include <optional>

namespace vemro {
namespace {

double ToLtime(TXmlNode Entry) {
  const std::string Text = TXmlDocument::Attribute(Entry, "Ltime");
  double Value = 0;
  // from_chars must consume the whole text, so "1.5x" or " 1.5" is refused, as is an empty or
  // absent attribute.
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size())
    throw TXmlConversionError("entry " + TXmlDocument::Attribute(Entry, "Path") + ": Ltime \"" +
                              Text + "\" is not a number");
  return Value;
}

std::string LtimeText(double Ltime) {
  char Buffer[32];
  // to_chars without a precision writes the shortest text that reads back as the same double, for
  // example 0.1 as "0.1". A save followed by a load therefore keeps Ltime unchanged.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Ltime);
  return std::string(Buffer, Result.ptr);
}

}  // namespace

TPlaylistFile::TPlaylistFile(const std::string& FileName, const std::string& RootName,
                             TXmlOpen Open)
    : FDocument(FileName, RootName, Open) {}

void TPlaylistFile::LoadItems(const std::string& ListName) {
  const TXmlNode List = TXmlDocument::FirstChild(FDocument.Root(), ListName);
  if (!List) return;
  std::optional<TXmlConversionError> FirstBad;
  for (TXmlNode Entry = List->children; Entry; Entry = Entry->next) {
    if (Entry->type != XML_ELEMENT_NODE) continue;  // comments and stray text are no entries
    try {
      const double Ltime = ToLtime(Entry);
      FItems.push_back(
          {TXmlDocument::Attribute(Entry, "Title"), TXmlDocument::Attribute(Entry, "Artist"),
           TXmlDocument::Attribute(Entry, "Path"), TXmlDocument::Attribute(Entry, "Url"), Ltime});
    } catch (const TXmlConversionError& Error) {
      if (!FirstBad) FirstBad = Error;
    }
  }
  if (FirstBad) throw *FirstBad;
}

void TPlaylistFile::ClearList(const std::string& ListName) {
  if (const TXmlNode List = TXmlDocument::FirstChild(FDocument.Root(), ListName))
    TXmlDocument::RemoveChildren(List);
  // The document is marked modified even when ListName is absent and nothing was removed.
  FDocument.MarkModified();
}

void TPlaylistFile::AddItem(const std::string& NodePath, const std::string& Title,
                            const std::string& Artist, const std::string& Url,
                            const std::string& Path, double Ltime) {
  const size_t Slash = NodePath.rfind('/');
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole NodePath names an
  // element appended to the root.
  const TXmlNode Parent = Slash == std::string::npos
                              ? FDocument.Root()
                              : FDocument.Find(NodePath.substr(0, Slash), true);
  const TXmlNode Entry = TXmlDocument::AppendChild(Parent, NodePath.substr(Slash + 1));
  TXmlDocument::AddAttribute(Entry, "Path", Path);
  TXmlDocument::AddAttribute(Entry, "Title", Title);
  TXmlDocument::AddAttribute(Entry, "Artist", Artist);
  TXmlDocument::AddAttribute(Entry, "Url", Url);
  TXmlDocument::AddAttribute(Entry, "Ltime", LtimeText(Ltime));
  FDocument.MarkModified();
}

const TPlaylistRecord* TPlaylistFile::Items(int32_t Index) const {
  return Index >= 0 && Index < Count() ? &FItems[static_cast<size_t>(Index)] : nullptr;
}

}  // namespace vemro
