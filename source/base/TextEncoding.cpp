#include "base/TextEncoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vemro {
namespace {

// Length of the UTF-8 sequence starting at Pos, or 0 when it is not a valid one.
size_t Utf8SequenceLength(const std::string& S, size_t Pos) {
  const auto B = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  const unsigned char Lead = B(Pos);
  if (Lead < 0x80) return 1;
  size_t Len;
  unsigned Min;
  if ((Lead & 0xE0) == 0xC0) {
    Len = 2;
    Min = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Len = 3;
    Min = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Len = 4;
    Min = 0x10000;
  } else return 0;
  if (Pos + Len > S.size()) return 0;
  unsigned Code = Lead & (0x7F >> Len);
  for (size_t I = 1; I < Len; ++I) {
    if ((B(Pos + I) & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (B(Pos + I) & 0x3F);
  }
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
  return Len;
}

class TConverter {
public:
  TConverter(const char* To, const char* From) : FHandle(iconv_open(To, From)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("no converter from ") + From + " to " + To);
  }
  ~TConverter() { iconv_close(FHandle); }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Converts In; on an undecodable input byte calls OnBad (which may append a
  // replacement) and skips one byte, or stops when OnBad returns false.
  template <typename TOnBad>
  bool Convert(const std::string& In, std::string& Out, TOnBad OnBad) {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char* Src = const_cast<char*>(In.data());
    size_t SrcLeft = In.size();
    char Buffer[4096];
    while (true) {
      char* Dst = Buffer;
      size_t DstLeft = sizeof Buffer;
      const size_t Result = iconv(FHandle, SrcLeft ? &Src : nullptr, &SrcLeft, &Dst, &DstLeft);
      Out.append(Buffer, static_cast<size_t>(Dst - Buffer));
      if (Result != static_cast<size_t>(-1)) {
        if (SrcLeft == 0) {
          Dst = Buffer;
          DstLeft = sizeof Buffer;
          iconv(FHandle, nullptr, nullptr, &Dst, &DstLeft);
          Out.append(Buffer, static_cast<size_t>(Dst - Buffer));
          return true;
        }
        continue;
      }
      if (errno == E2BIG) continue;
      if (!OnBad(Out)) return false;
      ++Src;
      --SrcLeft;
    }
  }

private:
  iconv_t FHandle;
};

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that do not decode become U+FFFD.
std::string ToUtf8(const std::string& Bytes, const char* Encoding) {
  std::string Out;
  TConverter("UTF-8", Encoding).Convert(Bytes, Out, [](std::string& O) {
    O += kReplacement;
    return true;
  });
  return Out;
}

struct TUtf8Census {
  size_t Multibyte = 0;  // valid sequences of two bytes or more
  size_t Invalid = 0;    // bytes that start no valid sequence
};

TUtf8Census CountUtf8(const std::string& Bytes) {
  TUtf8Census Census;
  for (size_t Pos = 0; Pos < Bytes.size();) {
    if (static_cast<unsigned char>(Bytes[Pos]) < 0x80) {
      ++Pos;
      continue;
    }
    const size_t Len = Utf8SequenceLength(Bytes, Pos);
    if (Len == 0) {
      ++Census.Invalid;
      ++Pos;
    } else {
      Census.Multibyte += Len > 1;
      Pos += Len;
    }
  }
  return Census;
}

// UTF-8 with a few stray bytes. A text in a legacy encoding has no valid sequences at
// all (Windows-125x) or a handful of chance ones against many more invalid bytes
// (GBK, Big5, Shift_JIS: about one valid pair in ten characters).
bool IsNearlyUtf8(const TUtf8Census& Census) {
  constexpr size_t kValidPerStray = 8;
  return Census.Invalid * kValidPerStray <= Census.Multibyte;
}

std::string ValidUtf8Of(const std::string& Bytes) {
  std::string Out;
  Out.reserve(Bytes.size());
  for (size_t Pos = 0; Pos < Bytes.size();) {
    const size_t Len = Utf8SequenceLength(Bytes, Pos);
    if (Len == 0) {
      Out += kReplacement;
      ++Pos;
    } else {
      Out.append(Bytes, Pos, Len);
      Pos += Len;
    }
  }
  return Out;
}

// A text without a mark is UTF-16 when most of its characters are ASCII, as every
// LRC text's time tags are: then nearly every other byte is zero, the high byte of
// each unit. Text in any 8-bit encoding holds no zero bytes at all.
const char* Utf16WithoutMark(const std::string& Bytes) {
  constexpr size_t kSample = 4096;
  const size_t Units = std::min(Bytes.size(), kSample) / 2;
  if (Units < 2) return nullptr;
  size_t ZeroEven = 0, ZeroOdd = 0;
  for (size_t K = 0; K < Units; ++K) {
    ZeroEven += Bytes[2 * K] == '\0';
    ZeroOdd += Bytes[2 * K + 1] == '\0';
  }
  // At least a third of the units are ASCII, and the other half of the pairs has
  // next to no zeros.
  auto Says = [Units](size_t High, size_t Low) { return High * 3 >= Units && Low * 20 <= High; };
  if (Says(ZeroOdd, ZeroEven)) return "UTF-16LE";
  if (Says(ZeroEven, ZeroOdd)) return "UTF-16BE";
  return nullptr;
}

// The legacy encoding a detector names for Bytes, among those lyrics are written in;
// GB18030 when it names none of them.
std::string DetectedLegacyEncoding(const std::string& Bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> Detector(
      uchardet_new(), uchardet_delete);
  std::string Name;
  // A few pages of lyrics tell the encoding as well as the whole file.
  constexpr size_t kSample = 16384;
  if (Detector &&
      uchardet_handle_data(Detector.get(), Bytes.data(), std::min(Bytes.size(), kSample)) == 0) {
    uchardet_data_end(Detector.get());
    Name = uchardet_get_charset(Detector.get());
  }
  std::transform(Name.begin(), Name.end(), Name.begin(),
                 [](unsigned char C) { return std::toupper(C); });
  if (Name == "BIG5" || Name == "SHIFT_JIS" || Name == "EUC-KR" || Name == "UHC")
    return Name == "UHC" ? "CP949" : Name;
  if (Name.starts_with("WINDOWS-125")) return Name;
  // The Windows code pages are supersets of their ISO namesakes.
  if (Name == "ISO-8859-1" || Name == "ISO-8859-15") return "WINDOWS-1252";
  return "GB18030";
}

}  // namespace

bool IsValidUtf8(const std::string& Bytes) {
  for (size_t Pos = 0; Pos < Bytes.size();) {
    const size_t Len = Utf8SequenceLength(Bytes, Pos);
    if (Len == 0) return false;
    Pos += Len;
  }
  return true;
}

bool IsValidGbk(const std::string& Bytes) {
  for (size_t Pos = 0; Pos < Bytes.size(); ++Pos) {
    const auto Lead = static_cast<unsigned char>(Bytes[Pos]);
    if (Lead < 0x80) continue;
    if (Lead == 0x80 || Lead == 0xFF || Pos + 1 >= Bytes.size()) return false;
    const auto Trail = static_cast<unsigned char>(Bytes[++Pos]);
    if (Trail < 0x40 || Trail == 0x7F || Trail == 0xFF) return false;
  }
  return true;
}

std::string GbkToUtf8(const std::string& Bytes) { return ToUtf8(Bytes, "GB18030"); }

std::optional<std::string> Utf8ToGbk(const std::string& Utf8) {
  // Encoded as the GB18030 that GbkToUtf8 reads, so the two are inverses: iconv's GBK
  // writes the euro sign as 0x80, which GB18030 does not read back.
  std::string Out;
  if (!TConverter("GB18030", "UTF-8").Convert(Utf8, Out, [](std::string&) { return false; }) ||
      !IsValidGbk(Out))
    return std::nullopt;
  return Out;
}

std::string Utf8ToGb18030(const std::string& Utf8) {
  std::string Out;
  // Invalid UTF-8 input bytes are dropped: GB18030 has no form for them.
  TConverter("GB18030", "UTF-8").Convert(Utf8, Out, [](std::string&) { return true; });
  return Out;
}

std::string DecodeTextBytes(const std::string& Bytes) {
  // A file that says it is UTF-8 is taken as such, but what comes out is always UTF-8.
  if (Bytes.starts_with("\xEF\xBB\xBF")) return ValidUtf8Of(Bytes.substr(3));
  if (Bytes.starts_with("\xFF\xFE")) return ToUtf8(Bytes.substr(2), "UTF-16LE");
  if (Bytes.starts_with("\xFE\xFF")) return ToUtf8(Bytes.substr(2), "UTF-16BE");
  if (IsValidUtf8(Bytes)) return Bytes;
  return ToUtf8(Bytes, "GB18030");
}

std::string DecodeLyricBytes(const std::string& Bytes) {
  if (Bytes.starts_with("\xEF\xBB\xBF") || Bytes.starts_with("\xFF\xFE") ||
      Bytes.starts_with("\xFE\xFF"))
    return DecodeTextBytes(Bytes);
  // Before UTF-8: ASCII in UTF-16 is valid UTF-8 with a zero byte after every character.
  if (const char* Utf16 = Utf16WithoutMark(Bytes)) return ToUtf8(Bytes, Utf16);
  const TUtf8Census Census = CountUtf8(Bytes);
  if (Census.Invalid == 0) return Bytes;
  if (IsNearlyUtf8(Census)) return ValidUtf8Of(Bytes);
  return ToUtf8(Bytes, DetectedLegacyEncoding(Bytes).c_str());
}

std::string CutUtf8(const std::string& Utf8, size_t MaxBytes) {
  if (Utf8.size() <= MaxBytes) return Utf8;
  size_t End = 0;
  while (End < Utf8.size()) {
    const size_t Len = std::max<size_t>(Utf8SequenceLength(Utf8, End), 1);
    if (End + Len > MaxBytes) break;
    End += Len;
  }
  return Utf8.substr(0, End);
}

std::string FirstUtf8Chars(const std::string& Utf8, size_t MaxChars) {
  size_t End = 0;
  for (size_t Count = 0; Count < MaxChars && End < Utf8.size(); ++Count)
    End += std::max<size_t>(Utf8SequenceLength(Utf8, End), 1);
  return Utf8.substr(0, End);
}

}  // namespace vemro
