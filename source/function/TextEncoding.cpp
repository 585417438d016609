/*
 * Converts text between GB18030/GBK, UTF-16 and UTF-8 through iconv, checks whether bytes have
 * valid UTF-8 or GBK shape, and cuts UTF-8 strings on character boundaries. One hand-written
 * decoder of a single UTF-8 sequence backs the validation, the repair and the cutting. TConverter
 * wraps one iconv handle in a loop that drains output in 4 KiB chunks, and a callback decides what
 * happens at each input byte iconv cannot decode. DecodeTextBytes picks a decoder by byte-order
 * mark first, then by whether the bytes are already valid UTF-8, and falls back to GB18030.
 */
#include "function/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace vemro {
namespace {

// Length of the UTF-8 sequence starting at Pos, or 0 when it is not a valid one.
size_t Utf8SequenceLength(const std::string& S, size_t Pos) {
  const auto B = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  const unsigned char Lead = B(Pos);
  if (Lead < 0x80) return 1;
  size_t Len;
  unsigned Min;
  if ((Lead & 0xE0) == 0xC0) { Len = 2; Min = 0x80; }
  else if ((Lead & 0xF0) == 0xE0) { Len = 3; Min = 0x800; }
  else if ((Lead & 0xF8) == 0xF0) { Len = 4; Min = 0x10000; }
  else return 0;
  if (Pos + Len > S.size()) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four; lead 0xE4 gives 0x04.
  unsigned Code = Lead & (0x7F >> Len);
  for (size_t I = 1; I < Len; ++I) {
    if ((B(Pos + I) & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (B(Pos + I) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), code points past
  // U+10FFFF and UTF-16 surrogates.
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
    // Resets the handle's shift state so nothing from an earlier conversion carries into this one.
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char* Src = const_cast<char*>(In.data());
    size_t SrcLeft = In.size();
    char Buffer[4096];
    while (true) {
      char* Dst = Buffer;
      size_t DstLeft = sizeof Buffer;
      // Once the input is used up, a null input pointer is passed, which is iconv's flush form;
      // empty input takes this path at once.
      const size_t Result = iconv(FHandle, SrcLeft ? &Src : nullptr, &SrcLeft, &Dst, &DstLeft);
      Out.append(Buffer, static_cast<size_t>(Dst - Buffer));
      if (Result != static_cast<size_t>(-1)) {
        if (SrcLeft == 0) {
          Dst = Buffer;
          DstLeft = sizeof Buffer;
          // Final flush with no input writes any closing shift sequence the target encoding needs.
          iconv(FHandle, nullptr, nullptr, &Dst, &DstLeft);
          Out.append(Buffer, static_cast<size_t>(Dst - Buffer));
          return true;
        }
        continue;
      }
      // E2BIG only means the 4 KiB buffer filled; what fit is already appended, so the loop simply
      // runs again with an empty buffer.
      if (errno == E2BIG) continue;
      // Any other failure, such as an invalid byte or an incomplete sequence at the end, leaves
      // Src at the offending byte; after OnBad it is skipped one byte at a time.
      if (!OnBad(Out)) return false;
      ++Src;
      --SrcLeft;
    }
  }

private:
  iconv_t FHandle;
};

std::string Gb18030ToUtf8(const std::string& Bytes) {
  std::string Out;
  TConverter("UTF-8", "GB18030").Convert(Bytes, Out, [](std::string& O) {
    // The three bytes are U+FFFD in UTF-8, one per undecodable input byte.
    O += "\xEF\xBF\xBD";
    return true;
  });
  return Out;
}

std::string Utf16ToUtf8(const std::string& Bytes, const char* Encoding) {
  std::string Out;
  TConverter("UTF-8", Encoding).Convert(Bytes, Out, [](std::string& O) {
    O += "\xEF\xBF\xBD";
    return true;
  });
  return Out;
}

// Valid UTF-8: every byte that starts no character becomes U+FFFD.
std::string ReplaceInvalidUtf8(const std::string& Bytes) {
  std::string Result;
  Result.reserve(Bytes.size());
  for (size_t Pos = 0; Pos < Bytes.size();) {
    const size_t Len = Utf8SequenceLength(Bytes, Pos);
    if (Len == 0) {
      Result += "\xEF\xBF\xBD";
      ++Pos;
    } else {
      Result.append(Bytes, Pos, Len);
      Pos += Len;
    }
  }
  return Result;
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
    // A byte from 0x81 to 0xFE leads a two-byte pair and needs a following byte; the trail must be
    // 0x40 to 0xFE but not 0x7F. Only the shape is checked, not whether the pair is assigned.
    if (Lead == 0x80 || Lead == 0xFF || Pos + 1 >= Bytes.size()) return false;
    const auto Trail = static_cast<unsigned char>(Bytes[++Pos]);
    if (Trail < 0x40 || Trail == 0x7F || Trail == 0xFF) return false;
  }
  return true;
}

// GB18030 contains GBK, so the same decoder serves both.
std::string GbkToUtf8(const std::string& Bytes) { return Gb18030ToUtf8(Bytes); }

std::optional<std::string> Utf8ToGbk(const std::string& Utf8) {
  std::string Out;
  // OnBad returning false makes any character with no GBK form end the conversion, so the caller
  // gets nullopt rather than partial text.
  if (!TConverter("GBK", "UTF-8").Convert(Utf8, Out, [](std::string&) { return false; }))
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
  if (Bytes.starts_with("\xEF\xBB\xBF")) return ReplaceInvalidUtf8(Bytes.substr(3));
  if (Bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(Bytes.substr(2), "UTF-16LE");
  if (Bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(Bytes.substr(2), "UTF-16BE");
  // Valid UTF-8, plain ASCII included, comes back unchanged.
  if (IsValidUtf8(Bytes)) return Bytes;
  return Gb18030ToUtf8(Bytes);
}

std::string CutUtf8(const std::string& Utf8, size_t MaxBytes) {
  if (Utf8.size() <= MaxBytes) return Utf8;
  size_t End = 0;
  while (End < Utf8.size()) {
    // An invalid byte counts as one byte, so the loop always advances. For "aé" cut to 2 bytes:
    // 'a' takes End to 1, then é needs 2 more, 1+2 > 2, so "a" is returned.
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
