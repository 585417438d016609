/*
 * Tests TXmlConfig, a settings store in an XML file. A value is found by a path of element names
 * joined by "/" and an attribute name, where an empty attribute name means the element's text.
 * Reads return a default when the value is missing or does not convert, and writes create the
 * missing elements. A modified store saves when it is destroyed. Every save declares GB2312 and
 * writes what that encoding lacks as character references where XML allows them. A file that is
 * not well formed throws when opened, and a failed save leaves both the file and the changes in
 * place.
 */
#include "storage/XmlConfig.h"

#include "TempDir.h"
#include "base/TextEncoding.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vemro {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Every saved file starts with this line; a standalone flag in the old declaration is added to it.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";

TEST(XmlConfig, ReadingANewStoreChangesNothing) {
  TTempDir Dir;
  const std::string File = Dir.File("Vemro.xml");
  {
    TXmlConfig Config(File, "MainConfig");
    EXPECT_EQ(Config.ReadInteger("Window/EQ", "ID", 0), 0);
    EXPECT_EQ(Config.ReadString("Window/LRC", "PATH", "/d/lrc"), "/d/lrc");
    EXPECT_TRUE(Config.ReadBool("Window/AUTORUN", "Value", true));
    // Neither Window nor its text exists, so the default is returned.
    EXPECT_EQ(Config.ReadString("Window", "", "none"), "none");
    EXPECT_FALSE(Config.Modified());
  }
  // Reads alone never modify the store, so neither missing elements nor the file are created.
  EXPECT_FALSE(std::filesystem::exists(File));
}

TEST(XmlConfig, WritesCreateMissingElementsOnceAndIndentThem) {
  TTempDir Dir;
  const std::string File = Dir.File("Vemro.xml");
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteInteger("Window/PLAY", "PATTERN", 3);
    Config.WriteInteger("Window/PLAY", "PATTERN", 2);
    Config.WriteBool("Window/AUTORUN", "Value", true);
    Config.WriteBool("Window/DESKTOPLRC", "SHOW", false);
    EXPECT_TRUE(Config.Modified());
  }
  // Writing the same attribute twice leaves one element with the last value. Booleans are stored
  // as 1 and 0, and each level is indented by two spaces.
  EXPECT_EQ(ReadFileBytes(File), Declaration +
                                     "<MainConfig>\n"
                                     "  <Window>\n"
                                     "    <PLAY PATTERN=\"2\"/>\n"
                                     "    <AUTORUN Value=\"1\"/>\n"
                                     "    <DESKTOPLRC SHOW=\"0\"/>\n"
                                     "  </Window>\n"
                                     "</MainConfig>\n");
  // The root name passed in is used only for a new file; this file keeps MainConfig, and paths are
  // still looked up under it.
  TXmlConfig Again(File, "Other");  // the file's root stays
  EXPECT_EQ(Again.ReadInteger("Window/PLAY", "PATTERN", 0), 2);
  EXPECT_FALSE(Again.ReadBool("Window/DESKTOPLRC", "SHOW", true));
  Again.WriteString("Window/SKIN", "NAME", "");
  Again.Save();
  EXPECT_NE(ReadFileBytes(File).find("<MainConfig>\n  <Window>\n    <PLAY"), std::string::npos);
  // The new element goes after the existing children of Window, and an empty value is written as
  // an empty attribute.
  EXPECT_NE(ReadFileBytes(File).find("    <SKIN NAME=\"\"/>\n  </Window>"), std::string::npos);
}

TEST(XmlConfig, UsesTheFirstOfSameNamedElements) {
  TTempDir Dir;
  const std::string File = Dir.Write(
      "Vemro.xml",
      "<?xml version=\"1.0\"?><MainConfig>"
      "<Window><EQ ID=\"4\"/></Window><Window><EQ ID=\"9\"/><Volume Value=\"7\"/></Window>"
      "</MainConfig>");
  TXmlConfig Config(File, "MainConfig");
  EXPECT_EQ(Config.ReadInteger("Window/EQ", "ID", 0), 4);
  // Volume exists only in the second Window, which is never searched, so the default comes back.
  EXPECT_EQ(Config.ReadInteger("Window/Volume", "Value", 65), 65);  // not looked for in the second
  Config.WriteInteger("Window/Volume", "Value", 30);
  Config.Save();
  const std::string Text = ReadFileBytes(File);
  // The write creates Volume in the first Window, so it comes before the second Window's EQ, and
  // the Volume in the second Window is left alone.
  EXPECT_LT(Text.find("<Volume Value=\"30\"/>"), Text.find("<EQ ID=\"9\"/>"));
  EXPECT_NE(Text.find("<Volume Value=\"7\"/>"), std::string::npos);
}

TEST(XmlConfig, ConvertsValuesOrFallsBackToTheDefault) {
  TTempDir Dir;
  const std::string File =
      Dir.Write("Vemro.xml",
                "<MainConfig><Window>"
                "<A Value=\"\" Abc=\"abc\" Neg=\"-7\" Plus=\"+5\" PlusMinus=\"+-5\" "
                "Big=\"99999999999\" Blank=\" 5\""
                " Two=\"2\" B256=\"256\" Zero=\"0\" Max=\"2147483647\" Min=\"-2147483648\"/>"
                "<T>some text<Child/></T><Empty/>"
                "</Window></MainConfig>");
  TXmlConfig Config(File, "MainConfig");
  struct TCase {
    const char* Attr;
    int32_t Expected;
  };
  // Worked cases: "+5" reads as 5, while "+-5", a leading space, a number beyond 32 bits, an empty
  // value and text all give the default 11. Both 32-bit limits are read exactly.
  for (const TCase C : {TCase{"Value", 11},
                        {"Abc", 11},
                        {"Neg", -7},
                        {"Plus", 5},
                        {"PlusMinus", 11},
                        {"Big", 11},
                        {"Blank", 11},
                        {"Max", 2147483647},
                        {"Min", -2147483647 - 1},
                        {"Missing", 11}})
    EXPECT_EQ(Config.ReadInteger("Window/A", C.Attr, 11), C.Expected) << C.Attr;
  // An empty attribute counts as missing for strings, so the default is returned.
  EXPECT_EQ(Config.ReadString("Window/A", "Value", "dflt"), "dflt");
  EXPECT_TRUE(Config.ReadBool("Window/A", "Two", false));
  // Here 2 reads as true while 256 reads as false, so a boolean is not simply any nonzero number.
  EXPECT_FALSE(Config.ReadBool("Window/A", "B256", true));
  EXPECT_FALSE(Config.ReadBool("Window/A", "Zero", true));
  EXPECT_TRUE(Config.ReadBool("Window/A", "Abc", true));
  // The element's text is its text before the child element.
  EXPECT_EQ(Config.ReadString("Window/T", "", "dflt"), "some text");
  // An element without text gives an empty string, unlike an empty attribute.
  EXPECT_EQ(Config.ReadString("Window/Empty", "", "dflt"), "");  // an element's text, even empty
  // A path below an element that has no such child gives the default.
  EXPECT_EQ(Config.ReadString("Window/A/Deeper", "Value", "dflt"), "dflt");
  EXPECT_FALSE(Config.Modified());
}

TEST(XmlConfig, TextValuesReplaceOnlyTheText) {
  TTempDir Dir;
  const std::string File =
      Dir.Write("Vemro.xml", "<MainConfig><Note>old<Keep/>tail</Note></MainConfig>");
  {
    TXmlConfig Config(File, "MainConfig");
    // Writing text replaces only the element's text; the child element stays, and the ampersand
    // and angle brackets are escaped and read back as written.
    Config.WriteString("Note", "", "new & <text>");
    // Both levels of a new path are created for a text value.
    Config.WriteString("Fresh/Leaf", "", "leaf");
  }
  TXmlConfig Config(File, "MainConfig");
  EXPECT_EQ(Config.ReadString("Note", "", ""), "new & <text>");
  EXPECT_EQ(Config.ReadString("Fresh/Leaf", "", ""), "leaf");
  EXPECT_NE(ReadFileBytes(File).find("<Keep/>"), std::string::npos);
}

TEST(XmlConfig, DeclaresGb2312AndKeepsEveryCharacter) {
  TTempDir Dir;
  // A file declared as UTF-8, with its standalone flag, holding a title GB2312 cannot hold.
  const std::string Beyond =
      "Mot\xC3\xB6rhead \xE9\xAB\x94 \xED\x95\x9C \xF0\x9F\x98\x80";  // ö 體 한 😀
  const std::string Chinese = "\xE6\xAD\x8C\xE8\xAF\x8D";             // 歌词
  const std::string File =
      Dir.Write("Vemro.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<MainConfig><Window><LRC PATH=\"/home/u/" +
                    Chinese + "\"/></Window></MainConfig>");
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteString("Window/SKIN", "NAME", Beyond);
    Config.WriteString("Window/SKIN", "", Beyond + " & more");
  }
  const std::string Saved = ReadFileBytes(File);
  // The declaration is rewritten to GB2312 and keeps the standalone flag.
  EXPECT_EQ(Saved.rfind("<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n", 0), 0u);
  // Utf8ToGbk gives the GB2312 bytes the file must contain for characters the encoding has.
  EXPECT_NE(Saved.find(*Utf8ToGbk(Chinese)), std::string::npos);  // stored as GB2312 bytes
  EXPECT_NE(Saved.find("&#"), std::string::npos);                 // the rest as references
  // No four-byte UTF-8 sequence is left in the file; such characters are stored only as
  // references.
  EXPECT_EQ(Saved.find("\xF0\x9F"), std::string::npos);

  TXmlConfig Config(File, "MainConfig");
  EXPECT_EQ(Config.ReadString("Window/LRC", "PATH", ""), "/home/u/" + Chinese);
  EXPECT_EQ(Config.ReadString("Window/SKIN", "NAME", ""), Beyond);
  EXPECT_EQ(Config.ReadString("Window/SKIN", "", ""), Beyond + " & more");
}

TEST(XmlConfig, StoresOnlyWhatAWellFormedFileCanHold) {
  TTempDir Dir;
  const std::string File = Dir.File("Vemro.xml");
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteString("Window/A", "Ctrl",
                       "a\x01"
                       "b\x1F"
                       "c\td");
    Config.WriteString("Window/A", "Gbk", "\xB8\xE8");  // GBK bytes of 歌
    Config.WriteString("Window/A", "Quote", "say \"hi\"\nbye");
    // A name with a space cannot be an element name and throws; the writes before it are still
    // saved when the store is destroyed.
    EXPECT_THROW(Config.WriteString("Window/bad name", "X", "1"), std::invalid_argument);
  }
  TXmlConfig Config(File, "MainConfig");
  // The two control characters are dropped and the tab is kept, so the stored file stays well
  // formed.
  EXPECT_EQ(Config.ReadString("Window/A", "Ctrl", ""), "abc\td");
  // GBK bytes in a value are read back in their UTF-8 form.
  EXPECT_EQ(Config.ReadString("Window/A", "Gbk", ""), "\xE6\xAD\x8C");
  EXPECT_EQ(Config.ReadString("Window/A", "Quote", ""), "say \"hi\"\nbye");
}

// A reference is only a reference inside a value: anywhere else it would change the
// document's structure or text, so a save of such a document fails and writes nothing.
TEST(XmlConfig, ANameCommentOrCdataTheEncodingLacksFailsTheSaveAndKeepsTheOldFile) {
  TTempDir Dir;
  const std::string Lacking = "\xC3\xA4";  // ä
  // The character sits in turn in the root name, an element name, an attribute name, CDATA, a
  // comment and a processing instruction, none of which can hold a reference.
  for (const std::string& Body :
       {"<MainConfig" + Lacking + "/>", "<MainConfig><W" + Lacking + "/></MainConfig>",
        "<MainConfig A" + Lacking + "=\"1\"/>",
        "<MainConfig><W><![CDATA[" + Lacking + "]]></W></MainConfig>",
        "<MainConfig><!--" + Lacking + "--></MainConfig>",
        "<MainConfig><?pi " + Lacking + "?></MainConfig>"}) {
    const std::string Original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Body;
    const std::string File = Dir.Write("Vemro.xml", Original);
    TXmlConfig Config(File, "MainConfig");
    Config.WriteInteger("Window/EQ", "ID", 5);
    try {
      Config.Save();
      ADD_FAILURE() << "saved " << Body << " as " << ReadFileBytes(File);
    } catch (const TXmlSaveError& Error) {
      // The error message has to contain the character that could not be written, so the user can
      // find it.
      EXPECT_NE(std::string(Error.what()).find(Lacking), std::string::npos) << Error.what();
    }
    EXPECT_EQ(ReadFileBytes(File), Original);
    // Dropping the pending change keeps the destructor from trying the same save again.
    Config.DiscardChanges();
  }
}

TEST(XmlConfig, ValuesTheEncodingLacksBecomeReferencesInValuesOnly) {
  TTempDir Dir;
  const std::string File =
      Dir.Write("Vemro.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<MainConfig><!-- kept --><W A=\"\xC3\xA4\">\xC3\xA4</W></MainConfig>");
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteInteger("Window/EQ", "ID", 5);
  }
  // The comment is kept and reindented, the character in the attribute and in the text becomes a
  // reference, and the new Window goes after W at the end.
  EXPECT_EQ(ReadFileBytes(File),
            Declaration +
                "<MainConfig>\n  <!-- kept -->\n  <W A=\"&#228;\">&#228;</W>\n"
                "  <Window>\n    <EQ ID=\"5\"/>\n  </Window>\n</MainConfig>\n");
}

// U+FFFE and U+FFFF are no XML characters even as references: stored, they would make the
// file unreadable, so they are stored as U+FFFD.
TEST(XmlConfig, NonCharactersAreStoredAsTheReplacementCharacter) {
  TTempDir Dir;
  const std::string File = Dir.File("Vemro.xml");
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteString("Window/A", "V",
                       "a\xEF\xBF\xBF"
                       "b\xEF\xBF\xBE"
                       "c\xEF\xBF\xBD");
    Config.WriteString("Window/A", "", "\xEF\xBF\xBFtext");
  }
  TXmlConfig Config(File, "MainConfig");
  // Both non-characters become U+FFFD, and an existing U+FFFD is kept as it is.
  EXPECT_EQ(Config.ReadString("Window/A", "V", ""),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD");
  // Text values are converted the same way as attributes.
  EXPECT_EQ(Config.ReadString("Window/A", "", ""), "\xEF\xBF\xBDtext");
}

TEST(XmlConfig, AFileThatIsNotWellFormedIsAnErrorAndStaysAsItIs) {
  TTempDir Dir;
  for (const std::string Broken :
       {"<MainConfig><Window></MainConfig>", "", "plain text", "<a/><b/>"}) {
    const std::string File = Dir.Write("Vemro.xml", Broken);
    try {
      TXmlConfig Config(File, "MainConfig");
      ADD_FAILURE() << "no error for \"" << Broken << "\"";
    } catch (const TXmlParseError& Error) {
      // The message must name the file, and the file must stay untouched.
      EXPECT_NE(std::string(Error.what()).find("Vemro.xml"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(File), Broken);
  }
  static_assert(std::is_base_of_v<std::runtime_error, TXmlParseError>);
}

TEST(XmlConfig, AFailedSaveKeepsTheOldFileAndTheChanges) {
  TTempDir Dir;
  const std::string File =
      Dir.Write("Vemro.xml", "<MainConfig><Window><EQ ID=\"1\"/></Window></MainConfig>");
  std::filesystem::permissions(
      Dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // When the folder is writable anyway, the failing half is skipped and only the successful save
  // is checked.
  const bool Writable = ::access(Dir.Path().c_str(), W_OK) == 0;  // root writes anyway
  {
    TXmlConfig Config(File, "MainConfig");
    Config.WriteInteger("Window/EQ", "ID", 5);
    if (!Writable) {
      EXPECT_THROW(Config.Save(), TXmlSaveError);
      EXPECT_TRUE(Config.Modified());
      EXPECT_EQ(ReadFileBytes(File), "<MainConfig><Window><EQ ID=\"1\"/></Window></MainConfig>");
    }
    // Write permission comes back before the second save and before the temporary folder is
    // removed.
    std::filesystem::permissions(Dir.Path(), std::filesystem::perms::owner_all);
    Config.Save();
    // A successful save clears Modified on the same object that failed before.
    EXPECT_FALSE(Config.Modified());
  }
  EXPECT_EQ(TXmlConfig(File, "MainConfig").ReadInteger("Window/EQ", "ID", 0), 5);

  // A path under folders that do not exist can still be opened; only the save fails, and the
  // change stays pending.
  TXmlConfig Missing(Dir.File("no/such/folder/Vemro.xml"), "MainConfig");
  Missing.WriteInteger("Window/EQ", "ID", 5);
  EXPECT_THROW(Missing.Save(), TXmlSaveError);
  EXPECT_TRUE(Missing.Modified());
}  // the destructor of a store it cannot save does not throw

TEST(XmlConfig, AnEmptyFileNameNeverTouchesAFile) {
  TTempDir Dir;
  const auto Before = std::filesystem::current_path();
  // Working in the temporary folder makes any file written under an empty or relative name show up
  // there.
  std::filesystem::current_path(Dir.Path());
  {
    TXmlConfig Config("", "MainConfig");
    Config.WriteInteger("Window/EQ", "ID", 5);
    EXPECT_EQ(Config.ReadInteger("Window/EQ", "ID", 0), 5);
    // With an empty file name, values live only in memory, and Save writes nothing.
    Config.Save();
  }
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
  // The old working folder is restored before the temporary folder is removed.
  std::filesystem::current_path(Before);
}

}  // namespace
}  // namespace vemro
