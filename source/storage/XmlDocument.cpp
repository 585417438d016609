/*
 * Wraps a libxml2 tree that is either parsed from its file (strictly or with recovery) or built
 * with a single root element, and that is always declared as GB2312. Edits go through static
 * helpers that validate names and reduce values to text XML 1.0 can hold. Serialising takes three
 * steps: TEncodableCheck rejects names, comments, PIs and CDATA that GB2312 cannot hold; libxml2
 * writes indented UTF-8 with no declaration; that text is then converted once, with unencodable
 * characters turned into character references. Save writes the result atomically, and only when
 * the document is modified; the destructor saves and logs any failure.
 */
#include "storage/XmlDocument.h"

#include "base/Log.h"
#include "base/SafeFiles.h"
#include "base/TextEncoding.h"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace vemro {
namespace {

// Named in every saved declaration and used as the conversion target; the constructor sets it on
// the document whatever the file itself declared.
constexpr const char* DeclaredEncoding = "GB2312";

// The pointer is into S, so it lives only as long as S; a temporary such as X(XmlText(Value))
// lasts to the end of the call it is passed to.
const xmlChar* X(const std::string& S) { return reinterpret_cast<const xmlChar*>(S.c_str()); }

std::string TakeString(xmlChar* Text) {
  std::string Result = Text ? reinterpret_cast<const char*>(Text) : "";
  xmlFree(Text);
  return Result;
}

// std::call_once makes the first documents, even ones built concurrently, initialise the parser a
// single time.
void InitLibxml() {
  static std::once_flag Once;
  std::call_once(Once, [] { xmlInitParser(); });
}

bool IsXmlControl(char C) {
  // The cast keeps bytes from 0x80 up, the parts of multibyte characters, from counting as
  // controls.
  return static_cast<unsigned char>(C) < 0x20 && C != '\t' && C != '\n' && C != '\r';
}

// U+FFFE and U+FFFF, which XML cannot hold even as references, start at Pos of valid UTF-8.
bool IsNonCharacterAt(std::string_view Utf8, size_t Pos) {
  // The length test comes before indexing the third byte; substr alone would clamp silently.
  // "\xEF\xBF\xBE" at 0: the prefix matches, 2 < 3, and the third byte is BE, so the result is
  // true.
  return Utf8.substr(Pos, 2) == "\xEF\xBF" && Pos + 2 < Utf8.size() &&
         (Utf8[Pos + 2] == '\xBE' || Utf8[Pos + 2] == '\xBF');
}

// True exactly when XmlText would return Value unchanged, which lets AddAttribute skip making a
// copy.
bool IsXmlText(const std::string& Value) {
  if (!IsValidUtf8(Value) || std::ranges::any_of(Value, IsXmlControl)) return false;
  // Only a 0xEF byte can start either non-character, so the search goes from one such byte to the
  // next.
  for (size_t Pos = Value.find('\xEF'); Pos != std::string::npos; Pos = Value.find('\xEF', Pos + 1))
    if (IsNonCharacterAt(Value, Pos)) return false;
  return true;
}

// Text XML 1.0 can hold: UTF-8 (stray GBK bytes are decoded as such) without the control
// characters a well-formed document cannot contain even as references, and with U+FFFD
// for U+FFFE and U+FFFF, so that a saved value always loads again.
std::string XmlText(const std::string& Value) {
  // A value that is not valid UTF-8 is decoded as GBK as a whole.
  const std::string Utf8 = IsValidUtf8(Value) ? Value : GbkToUtf8(Value);
  std::string Result;
  Result.reserve(Utf8.size());
  for (size_t Pos = 0; Pos < Utf8.size(); ++Pos) {
    // Controls are dropped, not replaced: "a\x01b" becomes "ab".
    if (IsXmlControl(Utf8[Pos])) continue;
    if (IsNonCharacterAt(Utf8, Pos)) {
      Result += "\xEF\xBF\xBD";
      // Steps over the other two bytes of the sequence; the loop's increment passes the last one.
      Pos += 2;
    } else {
      Result += Utf8[Pos];
    }
  }
  return Result;
}

std::string ReadWholeFile(const std::string& FileName) {
  const std::unique_ptr<FILE, decltype(&std::fclose)> In(std::fopen(FileName.c_str(), "rb"),
                                                         std::fclose);
  std::string Bytes;
  char Buffer[65536];
  for (size_t Got; In && (Got = std::fread(Buffer, 1, sizeof Buffer, In.get())) > 0;)
    Bytes.append(Buffer, Got);
  // A file that fails to open leaves In null and reaches this throw. A read error discards the
  // bytes read so far.
  if (!In || std::ferror(In.get()))
    throw TXmlParseError("cannot read " + FileName + ": " + std::strerror(errno));
  return Bytes;
}

// The document in FileName. With Recover, a document that is not well-formed gives what
// libxml2 can make of it and Recovered is set; TXmlParseError when not even that works.
xmlDocPtr Parse(const std::string& FileName, bool Recover, bool& Recovered) {
  const std::string Bytes = ReadWholeFile(FileName);
  // Both attempts share one context, so the error read after the first one is that of the strict
  // parse.
  const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> Context(xmlNewParserCtxt(),
                                                                             xmlFreeParserCtxt);
  if (!Context) throw TXmlParseError("out of memory reading " + FileName);
  // NOBLANKS drops whitespace-only text so that XML_SAVE_FORMAT can indent afresh; NOERROR and
  // NOWARNING keep libxml2 from printing the errors itself.
  constexpr int Options =
      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const auto Read = [&](int More) {
    return xmlCtxtReadMemory(Context.get(), Bytes.data(), static_cast<int>(Bytes.size()),
                             FileName.c_str(), nullptr, Options | More);
  };
  xmlDocPtr Doc = Read(0);
  // A parse that gives no root element counts as a failure too, so Find always starts from an
  // element.
  if (Doc && xmlDocGetRootElement(Doc)) return Doc;
  xmlFreeDoc(Doc);
  const xmlError* Error = xmlCtxtGetLastError(Context.get());
  // Built before recovery is tried, so a failed recovery still reports the strict error, e.g.
  // "list.xml:12: …" with trailing newlines cut. The line is 0 when no error was recorded.
  std::string Message = Error && Error->message ? Error->message : "not an XML document";
  while (!Message.empty() && Message.back() == '\n') Message.pop_back();
  Message = FileName + ":" + std::to_string(Error ? Error->line : 0) + ": " + Message;
  if (Recover) {
    Doc = Read(XML_PARSE_RECOVER);
    if (Doc && xmlDocGetRootElement(Doc)) {
      Recovered = true;
      return Doc;
    }
    xmlFreeDoc(Doc);
  }
  throw TXmlParseError(Message);
}

bool IsAscii(char C) { return static_cast<unsigned char>(C) < 0x80; }

// The declaration libxml2 writes for the document, naming the declared encoding.
std::string XmlDeclaration(xmlDocPtr Doc) {
  std::string Result = "<?xml version=\"";
  Result += Doc->version ? reinterpret_cast<const char*>(Doc->version) : "1.0";
  Result += "\" encoding=\"";
  Result += DeclaredEncoding;
  Result += '"';
  // Any other value of standalone adds no attribute.
  if (Doc->standalone == 0) Result += " standalone=\"no\"";
  if (Doc->standalone == 1) Result += " standalone=\"yes\"";
  return Result + "?>\n";
}

// UTF-8 to the declared encoding as libxml2's encoder writes it: a character the encoding
// lacks becomes a decimal character reference. Converting once here, and passing ASCII
// (most of a playlist) straight through, is much cheaper than the encoder's chunked output.
void AppendInDeclaredEncoding(std::string& Result, std::string_view Utf8) {
  // A new converter for each call, so no conversion state carries over from an earlier save.
  const iconv_t Opened = iconv_open(DeclaredEncoding, "UTF-8");
  if (Opened == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
  const std::unique_ptr<void, decltype(&iconv_close)> Converter(Opened, iconv_close);
  Result.reserve(Result.size() + Utf8.size());
  const char* In = Utf8.data();
  const char* const End = In + Utf8.size();
  while (In != End) {
    const char* Run = std::find_if_not(In, End, IsAscii);
    Result.append(In, Run);
    // A run of bytes from 0x80 up holds whole UTF-8 characters.
    size_t Left = static_cast<size_t>(std::find_if(Run, End, IsAscii) - Run);
    for (In = Run; Left > 0;) {
      char Chunk[4096];
      char* Out = Chunk;
      size_t Room = sizeof Chunk;
      const size_t Converted = iconv(Converter.get(), const_cast<char**>(&In), &Left, &Out, &Room);
      Result.append(Chunk, Out);
      // Success or E2BIG (the chunk is full) loops to convert the rest into a fresh chunk. Any
      // other failure falls through with In at the character that stopped iconv.
      if (Converted != static_cast<size_t>(-1) || errno == E2BIG) continue;
      int Length = static_cast<int>(Left);
      // Decodes that character and its length: U+20AC (E2 82 AC) gives Code 8364, written as
      // "&#8364;", and In moves on 3 bytes.
      const int Code = xmlGetUTF8Char(reinterpret_cast<const unsigned char*>(In), &Length);
      // Zero or below means the bytes are not a complete UTF-8 character.
      if (Code <= 0) throw std::runtime_error("not UTF-8 text");
      Result += "&#" + std::to_string(Code) + ";";
      In += Length;
      Left -= static_cast<size_t>(Length);
    }
  }
}

// Names, comments, processing instructions and CDATA sections cannot hold character
// references: each must fit the declared encoding as it stands, or the save fails.
class TEncodableCheck {
public:
  TEncodableCheck() : FConverter(iconv_open(DeclaredEncoding, "UTF-8")) {
    if (FConverter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
  }
  ~TEncodableCheck() { iconv_close(FConverter); }
  TEncodableCheck(const TEncodableCheck&) = delete;
  TEncodableCheck& operator=(const TEncodableCheck&) = delete;

  // Walks each sibling and recurses into its children. Text nodes are skipped because their
  // characters become references when the document is converted.
  void Nodes(xmlNodePtr First) {
    for (xmlNodePtr Node = First; Node; Node = Node->next) {
      switch (Node->type) {
        case XML_TEXT_NODE: continue;
        // continue skips the name check below and does not descend into the entity's content.
        case XML_ENTITY_REF_NODE:  // its entity is checked where the document type declares it
          Fits(Node->name, "entity reference");
          continue;
        case XML_COMMENT_NODE:
        case XML_CDATA_SECTION_NODE:
          Fits(Node->content, "text of a comment or CDATA section");
          continue;
        case XML_PI_NODE:
          Fits(Node->name, "processing instruction");
          Fits(Node->content, "processing instruction");
          continue;
        case XML_ELEMENT_NODE:
          for (xmlNsPtr Ns = Node->nsDef; Ns; Ns = Ns->next) Fits(Ns->prefix, "namespace prefix");
          if (Node->ns) Fits(Node->ns->prefix, "namespace prefix");
          for (xmlAttrPtr Attr = Node->properties; Attr; Attr = Attr->next)
            Fits(Attr->name, "attribute name");
          break;
        case XML_DTD_NODE: {
          const auto* Dtd = reinterpret_cast<xmlDtdPtr>(Node);
          Fits(Dtd->ExternalID, "document type");
          Fits(Dtd->SystemID, "document type");
          break;
        }
        default: Fits(Node->content, "declaration"); break;
      }
      // Reached only for elements, the document type and declarations; the other node kinds leave
      // the switch by continue.
      Fits(Node->name, "name");
      Nodes(Node->children);
    }
  }

private:
  void Fits(const xmlChar* Text, const char* What) {
    if (!Text) return;
    const std::string_view View(reinterpret_cast<const char*>(Text));
    if (std::ranges::all_of(View, IsAscii)) return;
    // Resets the converter's shift state before each string is checked.
    iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
    char* In = const_cast<char*>(View.data());
    size_t Left = View.size();
    for (;;) {
      char Chunk[1024];
      char* Out = Chunk;
      size_t Room = sizeof Chunk;
      // Only whether iconv succeeds matters; the output is thrown away, and a full chunk (E2BIG)
      // just loops on with an empty one.
      if (iconv(FConverter, &In, &Left, &Out, &Room) != static_cast<size_t>(-1)) return;
      if (errno != E2BIG)
        throw std::runtime_error(std::string("the ") + What + " \"" + std::string(View) +
                                 "\" has a character " + DeclaredEncoding + " cannot hold");
    }
  }

  iconv_t FConverter;
};

// The document as it goes to disk: libxml2's indented form, written in UTF-8 and converted
// once, behind the declaration libxml2 writes.
std::string Serialised(xmlDocPtr Doc) {
  // Runs before serialisation, so a name that cannot be encoded fails before any output is built.
  TEncodableCheck().Nodes(Doc->children);
  const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> Buffer(xmlBufferCreate(),
                                                                    xmlBufferFree);
  // Grown by doubling rather than to the exact size at every flush.
  if (Buffer) xmlBufferSetAllocationScheme(Buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
  xmlSaveCtxtPtr Saver =
      Buffer ? xmlSaveToBuffer(Buffer.get(), "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL) : nullptr;
  if (!Saver) throw std::runtime_error("out of memory");
  const long Written = xmlSaveDoc(Saver, Doc);
  // Both results are checked; closing the context flushes what it still holds into the buffer.
  if (xmlSaveClose(Saver) < 0 || Written < 0)
    throw std::runtime_error("cannot serialise the document");
  std::string Result = XmlDeclaration(Doc);
  AppendInDeclaredEncoding(Result, {reinterpret_cast<const char*>(xmlBufferContent(Buffer.get())),
                                    static_cast<size_t>(xmlBufferLength(Buffer.get()))});
  return Result;
}

}  // namespace

TXmlDocument::TXmlDocument(const std::string& FileName, const std::string& RootName, TXmlOpen Open)
    : FFileName(FileName) {
  InitLibxml();
  // Fresh mode, an empty file name or a missing file gives a new document with root RootName. A
  // strict parse failure throws out of the constructor.
  if (Open != TXmlOpen::Fresh && !FileName.empty() && std::filesystem::exists(FileName)) {
    FDocument = Parse(FileName, Open == TXmlOpen::Recover, FRecovered);
  } else {
    FDocument = xmlNewDoc(X("1.0"));
    xmlDocSetRootElement(FDocument, xmlNewDocNode(FDocument, nullptr, X(RootName), nullptr));
  }
  // Replaces the encoding the file declared, or the null one of a new document.
  xmlFree(const_cast<xmlChar*>(FDocument->encoding));
  FDocument->encoding = xmlStrdup(X(DeclaredEncoding));
}

TXmlDocument::~TXmlDocument() {
  try {
    // Save returns at once when the document is unmodified or has no file name, so only a real
    // write can fail here.
    Save();
  } catch (const TXmlError& Error) {
    LogError(std::string("a document was not saved: ") + Error.what());
  }
  xmlFreeDoc(FDocument);
}

TXmlNode TXmlDocument::Root() const { return xmlDocGetRootElement(FDocument); }

TXmlNode TXmlDocument::FirstChild(TXmlNode Parent, const std::string& Name) {
  // Only element children count; text, comments and other node kinds are passed over. Parent must
  // not be null.
  for (TXmlNode Child = Parent->children; Child; Child = Child->next)
    if (Child->type == XML_ELEMENT_NODE && Name == reinterpret_cast<const char*>(Child->name))
      return Child;
  return nullptr;
}

TXmlNode TXmlDocument::NextSibling(TXmlNode Node, const std::string& Name) {
  for (TXmlNode Next = Node->next; Next; Next = Next->next)
    if (Next->type == XML_ELEMENT_NODE && Name == reinterpret_cast<const char*>(Next->name))
      return Next;
  return nullptr;
}

TXmlNode TXmlDocument::AppendChild(TXmlNode Parent, const std::string& Name) {
  if (xmlValidateName(X(Name), 0) != 0)
    throw std::invalid_argument("not an XML name: \"" + Name + "\"");
  return xmlNewChild(Parent, nullptr, X(Name), nullptr);
}

TXmlNode TXmlDocument::Find(const std::string& Path, bool Create) const {
  TXmlNode Node = Root();
  // The walk stops as soon as a segment is missing without Create, giving nullptr. An empty
  // segment ("" or "a//b") never matches, and with Create AppendChild throws for it.
  for (size_t From = 0; Node;) {
    const size_t Slash = Path.find('/', From);
    const std::string Name =
        Path.substr(From, Slash == std::string::npos ? std::string::npos : Slash - From);
    TXmlNode Child = FirstChild(Node, Name);
    Node = Child || !Create ? Child : AppendChild(Node, Name);
    if (Slash == std::string::npos) break;
    From = Slash + 1;
  }
  return Node;
}

std::string TXmlDocument::Attribute(TXmlNode Node, const std::string& Name) {
  // xmlGetNoNsProp ignores attributes in a namespace; an attribute that is absent and one that is
  // empty both give "".
  return TakeString(xmlGetNoNsProp(Node, X(Name)));
}

bool TXmlDocument::HasAttribute(TXmlNode Node, const std::string& Name) {
  // Unlike Attribute, this tells an empty attribute from an absent one.
  return xmlHasNsProp(Node, X(Name), nullptr) != nullptr;
}

void TXmlDocument::SetAttribute(TXmlNode Node, const std::string& Name, const std::string& Value) {
  if (xmlValidateName(X(Name), 0) != 0)
    throw std::invalid_argument("not an XML name: \"" + Name + "\"");
  // xmlSetProp replaces an existing attribute of that name.
  xmlSetProp(Node, X(Name), X(XmlText(Value)));
}

void TXmlDocument::AddAttribute(TXmlNode Node, const char* Name, const std::string& Value) {
  // Most values are clean already; they go in without a cleaned copy.
  const xmlChar* AttrName = reinterpret_cast<const xmlChar*>(Name);
  if (IsXmlText(Value)) xmlNewProp(Node, AttrName, X(Value));
  else xmlNewProp(Node, AttrName, X(XmlText(Value)));
}

std::string TXmlDocument::Text(TXmlNode Node) {
  std::string Result;
  // Joins text and CDATA children in document order; child elements and comments are skipped.
  for (TXmlNode Child = Node->children; Child; Child = Child->next)
    if (Child->type == XML_TEXT_NODE || Child->type == XML_CDATA_SECTION_NODE)
      Result += reinterpret_cast<const char*>(Child->content);
  return Result;
}

void TXmlDocument::SetText(TXmlNode Node, const std::string& Value) {
  for (TXmlNode Child = Node->children, Next = nullptr; Child; Child = Next) {
    // Next is read before Child is freed.
    Next = Child->next;
    if (Child->type == XML_TEXT_NODE || Child->type == XML_CDATA_SECTION_NODE) {
      xmlUnlinkNode(Child);
      xmlFreeNode(Child);
    }
  }
  // The text goes first, so that the child elements after it keep their places.
  TXmlNode Text = xmlNewDocText(Node->doc, X(XmlText(Value)));
  // The new text goes before whatever child remains first, which may be a comment as well as an
  // element.
  if (Node->children) xmlAddPrevSibling(Node->children, Text);
  else xmlAddChild(Node, Text);
}

void TXmlDocument::RemoveChildren(TXmlNode Node) {
  xmlFreeNodeList(Node->children);
  // The parent's child pointers are cleared so that they do not point at the freed list.
  Node->children = Node->last = nullptr;
}

void TXmlDocument::Remove(TXmlNode Node) {
  xmlUnlinkNode(Node);
  xmlFreeNode(Node);
}

std::string TXmlDocument::Bytes() const {
  try {
    return Serialised(FDocument);
  } catch (const std::runtime_error& Error) {
    // Conversion and encoding failures become TXmlSaveError, naming the file and the encoding.
    throw TXmlSaveError("cannot write " + FFileName + " as " + DeclaredEncoding + ": " +
                        Error.what());
  }
}

void TXmlDocument::Save() {
  if (!FModified || FFileName.empty()) return;
  const std::string Text = Bytes();
  try {
    WriteFileAtomically(FFileName, Text);
  } catch (const std::runtime_error& Error) {
    throw TXmlSaveError(Error.what());
  }
  // Cleared only after the write succeeded, so a failed save leaves the document modified.
  FModified = false;
}

}  // namespace vemro
