#pragma once
// The LRC parser: turns the text of an LRC file into timed lines and the file's
// identification tags. It is tolerant: a "[" that does not start a well-formed tag is
// ordinary text, and nothing in the text raises an error.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemro {

// A word time tag of enhanced LRC ("<00:01.50>"): from Time on, the text from byte
// Start of the line's Text is being sung.
struct TLyricWord {
  int32_t Time = 0;
  size_t Start = 0;
  bool operator==(const TLyricWord&) const = default;
};

struct TLyricItem {
  std::string Text;      // trimmed of bytes 0..32 at both ends, word tags taken out; may be empty
  std::string TimeText;  // the tag rebuilt from its fields, e.g. "00:12.34"
  int32_t Time = 0;      // milliseconds; may be negative
  std::vector<TLyricWord> Words;  // the line's word tags, in text order
};

struct TLrcTags {
  std::string Title;     // [ti:]
  std::string By;        // [by:]
  std::string Language;  // [la:]
  std::string Artist;    // [ar:]
  std::string Album;     // [al:]
  int32_t Offset = 0;    // [offset:], milliseconds
};

// Raised for a line index outside the list.
class TLyricIndexError : public std::out_of_range {
public:
  using std::out_of_range::out_of_range;
};

class TLrcDocument {
public:
  // Replaces the whole content with the lines and tags of Text (UTF-8). Lines come in
  // the order of their time tags in the text; SortByTime orders them.
  void ParseText(const std::string& Text);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TLyricItem GetItem(int32_t Index) const;
  void Add(const TLyricItem& Item);
  // Inserts before Index; Index == Count appends.
  void Insert(int32_t Index, const TLyricItem& Item);
  void Delete(int32_t Index);
  // Ascending Time; lines with equal times keep their order.
  void SortByTime();
  const TLrcTags& Info() const { return FInfo; }
  const std::vector<TLyricItem>& Items() const { return FItems; }

private:
  TLrcTags FInfo;
  std::vector<TLyricItem> FItems;
};

// The line a time tag's collected text stands for ("00:12.34", "-1:02:03.4"): whole
// fields keep all their digits (the time is clamped to 32 bits); the field after a
// final "." is a decimal fraction of a second of up to three digits. Three fields
// without a dot are minutes, seconds and fraction ("00:01:50" is 1 500 ms): real
// files write that form, and none counts hours in it.
TLyricItem ParseTimeTag(const std::string& TagText);

}  // namespace vemro
