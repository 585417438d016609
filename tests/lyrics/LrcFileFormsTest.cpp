// Lyrics files as people have them: in the encodings of their languages, with and
// without byte-order marks, bilingual, with word tags and the time forms of other
// programs. Each is read through the track lookup, as the player reads it, and then
// loaded into the store.
#include "LrcLibFixture.h"
#include "TempDir.h"
#include "VirtualDispatcher.h"
#include "lyrics/LyricStore.h"
#include "lyrics/LyricTasks.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <stdexcept>

namespace vemro {
namespace {

// Converts in a single iconv call and throws if the encoding name is unknown or a character cannot
// be converted. The buffer of four bytes per input byte plus 16 leaves room for UTF-16, which
// never needs more than four bytes for any UTF-8 sequence.
std::string Encode(const std::string& Utf8, const char* Encoding) {
  iconv_t Handle = iconv_open(Encoding, "UTF-8");
  if (Handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(Encoding);
  std::string Out(Utf8.size() * 4 + 16, '\0');
  char* Src = const_cast<char*>(Utf8.data());
  size_t SrcLeft = Utf8.size();
  char* Dst = Out.data();
  size_t DstLeft = Out.size();
  const size_t Result = iconv(Handle, &Src, &SrcLeft, &Dst, &DstLeft);
  iconv_close(Handle);
  if (Result == static_cast<size_t>(-1))
    throw std::runtime_error(std::string("cannot encode in ") + Encoding);
  // DstLeft counts the bytes iconv left unused, so the string shrinks to exactly the bytes
  // written.
  Out.resize(Out.size() - DstLeft);
  return Out;
}

// Every LF becomes CRLF; a CR already present is not checked, so the inputs hold bare LFs only.
std::string CrLf(const std::string& Lines) {
  std::string Out;
  for (char C : Lines) Out += C == '\n' ? std::string("\r\n") : std::string(1, C);
  return Out;
}

// Lyrics of the writer's own, in the languages whose encodings the cases need.
const std::string kChinese =
    "[ti:夜路]\n[ar:无名乐队]\n[00:01.00]走在回家的夜路上\n[00:05.00]街灯一盏一盏亮起来\n"
    "[00:09.00]风把你的名字吹远了\n[00:13.00]我还记得那年的夏天\n[00:17.00]我们说好不说再见\n";
const std::string kTraditional =
    "[ti:夜路]\n[00:01.00]走在回家的夜路上\n[00:05.00]街燈一盞一盞亮起來\n"
    "[00:09.00]風把你的名字吹遠了\n[00:13.00]我還記得那年的夏天\n[00:17.00]我們說好不說再見\n";
const std::string kJapanese =
    "[ti:帰り道]\n[00:01.00]夜の帰り道を歩いている\n[00:05.00]街の灯りがひとつずつ点いていく\n"
    "[00:09.00]風が君の名前を遠くへ運んだ\n[00:13.00]あの夏のことを今も覚えている\n";
const std::string kKorean =
    "[ti:밤길]\n[00:01.00]밤길을 따라 집으로 걸어가요\n[00:05.00]가로등이 하나씩 켜지고 있어요\n"
    "[00:09.00]바람이 너의 이름을 멀리 보냈어요\n[00:13.00]그 여름을 아직도 기억해요\n";
const std::string kFrench =
    "[ti:Le café]\n[00:01.00]Un café noir, déjà froid, près de la fenêtre\n"
    "[00:05.00]Où es-tu passée, ma belle étrangère ?\n[00:09.00]L'été s'en va, les feuilles "
    "tombent à nos pieds\n"
    "[00:13.00]Je garde ta lettre, écrite à la hâte\n";
const std::string kRussian =
    "[ti:Дорога]\n[00:01.00]Я иду домой по ночной дороге\n[00:05.00]Фонари зажигаются один за "
    "другим\n"
    "[00:09.00]Ветер унёс твоё имя далеко\n[00:13.00]Я всё ещё помню то лето\n";

// Bytes is what the file holds, and Utf8 is the text the lookup must deliver for it, line endings
// included.
struct TEncodedCase {
  const char* Name;
  std::string Utf8;
  std::string Bytes;
};

std::vector<TEncodedCase> EncodedCases() {
  const std::string Zh = CrLf(kChinese);
  std::string Stray = Zh;
  // A lone 0xE9 byte is not valid UTF-8. StrayShown puts U+FFFD at the same place, so the expected
  // result keeps the rest of the line and swaps in one replacement character for the byte.
  Stray.insert(Stray.find("夏天"), "\xE9");  // one Latin-1 "é" in a UTF-8 file
  std::string StrayShown = Zh;
  StrayShown.insert(StrayShown.find("夏天"), "\xEF\xBF\xBD");
  // Every form with or without a byte-order mark must come back as the same UTF-8 text, CRLFs kept
  // and the mark dropped.
  return {
      {"Utf8", Zh, Zh},
      {"Utf8Bom", Zh, "\xEF\xBB\xBF" + Zh},
      {"Utf16LeBom", Zh, "\xFF\xFE" + Encode(Zh, "UTF-16LE")},
      {"Utf16BeBom", Zh, "\xFE\xFF" + Encode(Zh, "UTF-16BE")},
      {"Utf16LeNoBom", Zh, Encode(Zh, "UTF-16LE")},
      {"Utf16BeNoBom", Zh, Encode(Zh, "UTF-16BE")},
      {"Utf16LeNoBomLatin", CrLf(kFrench), Encode(CrLf(kFrench), "UTF-16LE")},
      {"Gbk", Zh, Encode(Zh, "GBK")},
      {"Gb18030", Zh, Encode(Zh, "GB18030")},
      {"Big5", CrLf(kTraditional), Encode(CrLf(kTraditional), "BIG5")},
      {"ShiftJis", CrLf(kJapanese), Encode(CrLf(kJapanese), "SHIFT_JIS")},
      {"EucKr", CrLf(kKorean), Encode(CrLf(kKorean), "EUC-KR")},
      {"Windows1252", CrLf(kFrench), Encode(CrLf(kFrench), "WINDOWS-1252")},
      {"Windows1251", CrLf(kRussian), Encode(CrLf(kRussian), "WINDOWS-1251")},
      {"StrayByteInUtf8", StrayShown, Stray},
  };
}

class LyricsFileForms : public testing::Test {
protected:
  // The text the lookup delivers for a track whose LRC file beside it holds Bytes.
  std::string LookUp(const std::string& Bytes) {
    // Each call overwrites song.lrc in the same folder, so the lookup for song.mp3 finds the bytes
    // of this case beside it.
    Music.Write("song.lrc", Bytes);
    bool Done = false;
    TLyricLookupTask Thread(Ui, Service, Music.File("song.mp3"), "Song", "Band", "", "", false,
                            [&](TLyricLookupTask&) { Done = true; });
    // The wait runs until the completion callback sets Done. EXPECT rather than ASSERT means a
    // timeout is recorded, but whatever text the task holds is still returned.
    EXPECT_TRUE(Ui.WaitFor([&] { return Done; }));
    return Thread.LrcText();
  }

  test::TVirtualDispatcher Ui;
  TLrcService Service{"/nonexistent"};
  test::TTempDir Music;
};

TEST_F(LyricsFileForms, EachEncodingIsReadAsWhatItIs) {
  for (const TEncodedCase& C : EncodedCases()) EXPECT_EQ(LookUp(C.Bytes), C.Utf8) << C.Name;
}

TEST_F(LyricsFileForms, ShownAsTheStoreShowsThem) {
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<std::pair<int32_t, std::string>> Shown;  // position, current line
  };
  // At position 0, before the first tag, the first line is already shown. The NetEase case reads
  // [00:01:50] as 1500 ms, so 1000 shows "one". [01:10:10] is 70100 ms, so 70101 is just past it.
  // [100:00.00] is 6000000 ms and [180:00.00] is 10800000 ms. Each position is one millisecond
  // after its tag. A same-time pair is shown as one line joined by a newline.
  const TCase Cases[] = {
      {"bilingual pairs, as the big Chinese services write them",
       Encode("[00:01.00]Hello darkness\r\n[00:01.00]你好黑暗\r\n[00:04.00]My old "
              "friend\r\n[00:04.00]我的老朋友\r\n",
              "GB18030"),
       {{0, "Hello darkness\n你好黑暗"}, {4001, "My old friend\n我的老朋友"}}},
      {"word tags",
       "[00:01.00]<00:01.00>Hello <00:01.50>World\r\n[00:03.00]<00:03.00>Bye",
       {{1001, "Hello World"}, {3001, "Bye"}}},
      {"NetEase's minutes, seconds and hundredths",
       "[00:01:50]one\n[00:03:00]two\n[01:10:10]three\n",
       {{1000, "one"}, {2000, "one"}, {3001, "two"}, {70101, "three"}}},
      {"minutes past 99",
       "[99:59.00]late\r\n[100:00.00]later\r\n[180:00.00]latest\r\n",
       {{6000001, "later"}, {10800001, "latest"}}},
      {"UTF-16 without a mark",
       Encode("[00:01.00]一\r\n[00:02.00]二\r\n", "UTF-16LE"),
       {{2001, "二"}}},
  };
  // Each case gets a fresh store. Its text passes through the lookup, so decoding is tested
  // together with parsing.
  for (const TCase& C : Cases) {
    TLyricStore Store;
    Store.LoadText(LookUp(C.File));
    for (const auto& [Position, Line] : C.Shown) {
      Store.SetPosition(Position);
      EXPECT_EQ(Store.CurrentLine(), Line) << C.Name << " at " << Position;
    }
  }
}

}  // namespace
}  // namespace vemro
