/*
 * Each read looks its path up without creating anything and gives the caller's default when an
 * element or non-empty attribute is missing. Each write creates the path, sets the attribute or
 * text, and marks the document modified, so that a later Save writes the file. Integers and flags
 * are kept as decimal text. A row list is rebuilt only when it differs from what is stored.
 */
#include "storage/XmlConfig.h"

#include <charconv>

namespace vemro {

TXmlConfig::TXmlConfig(const std::string& FileName, const std::string& RootName)
    : FDocument(FileName, RootName) {}

std::string TXmlConfig::ReadString(const std::string& Path, const std::string& AttrName,
                                   const std::string& Default) const {
  const TXmlNode Node = FDocument.Find(Path, false);
  if (!Node) return Default;
  // An empty attribute name gives the element's text as it stands: an element with no text gives
  // "", not Default.
  if (AttrName.empty()) return TXmlDocument::Text(Node);
  const std::string Value = TXmlDocument::Attribute(Node, AttrName);
  return Value.empty() ? Default : Value;
}

int32_t TXmlConfig::ReadInteger(const std::string& Path, const std::string& AttrName,
                                int32_t Default) const {
  // Default goes in as its own decimal text, so a missing key parses back to Default itself.
  const std::string Text = ReadString(Path, AttrName, std::to_string(Default));
  // std::from_chars does not take a leading '+', so one '+' directly before a digit is skipped.
  // "+5" gives 5, while "+" and "+-5" are left as they are and then fail to parse.
  const bool Plus = Text.size() > 1 && Text[0] == '+' && Text[1] >= '0' && Text[1] <= '9';
  const char* First = Text.data() + (Plus ? 1 : 0);
  const char* Last = Text.data() + Text.size();
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  // A partial parse such as "12px" leaves End short of Last, and a value outside 32 bits sets an
  // error; both give Default.
  return Error == std::errc() && End == Last ? Value : Default;
}

bool TXmlConfig::ReadBool(const std::string& Path, const std::string& AttrName,
                          bool Default) const {
  return (ReadInteger(Path, AttrName, Default ? 1 : 0) & 0xFF) != 0;
}

void TXmlConfig::WriteString(const std::string& Path, const std::string& AttrName,
                             const std::string& Value) {
  // With Create, a path segment that is not a valid XML name makes AppendChild throw
  // std::invalid_argument.
  const TXmlNode Node = FDocument.Find(Path, true);
  if (AttrName.empty()) TXmlDocument::SetText(Node, Value);
  else TXmlDocument::SetAttribute(Node, AttrName, Value);
  FDocument.MarkModified();
}

void TXmlConfig::WriteInteger(const std::string& Path, const std::string& AttrName, int32_t Value) {
  WriteString(Path, AttrName, std::to_string(Value));
}

void TXmlConfig::WriteBool(const std::string& Path, const std::string& AttrName, bool Value) {
  WriteInteger(Path, AttrName, Value ? 1 : 0);
}

std::vector<std::vector<std::string>> TXmlConfig::ReadRows(
    const std::string& Path, const std::string& Name, const std::vector<std::string>& Names) const {
  std::vector<std::vector<std::string>> Rows;
  const TXmlNode Parent = FDocument.Find(Path, false);
  if (!Parent) return Rows;
  for (TXmlNode Node = TXmlDocument::FirstChild(Parent, Name); Node;
       Node = TXmlDocument::NextSibling(Node, Name)) {
    std::vector<std::string>& Row = Rows.emplace_back();
    for (const std::string& Attribute : Names)
      Row.push_back(TXmlDocument::Attribute(Node, Attribute));
  }
  return Rows;
}

void TXmlConfig::WriteRows(const std::string& Path, const std::string& Name,
                           const std::vector<std::string>& Names,
                           const std::vector<std::vector<std::string>>& Rows) {
  // ReadRows gives "" for an absent attribute, so a row of "" matches an element that lacks it.
  // When the rows are equal the document stays unmodified and nothing is saved.
  if (ReadRows(Path, Name, Names) == Rows) return;
  const TXmlNode Parent = FDocument.Find(Path, true);
  while (const TXmlNode Old = TXmlDocument::FirstChild(Parent, Name)) TXmlDocument::Remove(Old);
  for (const std::vector<std::string>& Row : Rows) {
    const TXmlNode Node = TXmlDocument::AppendChild(Parent, Name);
    // Bounded by both sizes: extra values in a row are ignored, and a short row leaves the later
    // attributes unset.
    for (size_t K = 0; K < Names.size() && K < Row.size(); ++K)
      TXmlDocument::SetAttribute(Node, Names[K], Row[K]);
  }
  FDocument.MarkModified();
}

}  // namespace vemro
