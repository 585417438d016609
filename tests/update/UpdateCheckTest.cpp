/*
 * Tests the update check end to end against a local HTTP test server. Each test starts a server
 * with a handler, runs a TUpdateCheck on a virtual dispatcher, and inspects the single result the
 * check hands to its callback. A table of descriptor bodies pins down how the fetched XML is read:
 * the marker, item names, the value attribute, version parsing, references and encodings, and
 * broken text. Other tests cover a server that is down, an HTTP error, an oversized body, a server
 * that never answers and dropping a check mid-flight. The last test checks the version-number
 * parser on its own.
 */
#include "update/UpdateCheck.h"

#include "HttpTestServer.h"
#include "VirtualDispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vemro {
namespace {

using test::THttpRequest;
using test::THttpResponse;
using test::THttpTestServer;

// Builds the host:port string the check is pointed at, reading the port from the running server
// rather than fixing it.
std::string Host(const THttpTestServer& Server) {
  return "127.0.0.1:" + std::to_string(Server.Port());
}

// Runs one check against Server and pumps the dispatcher until it has ended.
std::optional<TUpdateCheckResult> RunCheck(const std::string& Host,
                                           const std::string& ExeName = VEMRO_PROGRAM_FILE) {
  test::TVirtualDispatcher Dispatcher;
  std::optional<TUpdateCheckResult> Result;
  // Check lives only inside this function, so it is destroyed on return, after its callback has
  // run or the wait has given up.
  TUpdateCheck Check(Dispatcher, ExeName, Host,
                     [&](const TUpdateCheckResult& Done) { Result = Done; });
  // WaitFor pumps the dispatcher until the callback has set Result or 90 seconds pass; a timeout
  // leaves Result empty, which callers catch with ASSERT_TRUE.
  Dispatcher.WaitFor([&] { return Result.has_value(); }, std::chrono::seconds(90));
  return Result;
}

// Handler for a server that takes the request but never replies, so the check has to end or be
// dropped without ever getting a response.
THttpResponse Silent(const THttpRequest&) {
  THttpResponse Response;
  Response.NeverAnswer = true;
  return Response;
}

// Serves Body as text/xml only at /soft/cfg.xml and answers 404 elsewhere, so a check asking for
// the wrong path fails the descriptor instead of passing by accident.
THttpTestServer::THandler Serving(std::string Body) {
  return [Body = std::move(Body)](const THttpRequest& Request) {
    THttpResponse Response;
    if (Request.Path != "/soft/cfg.xml") {
      Response.Status = 404;
      return Response;
    }
    Response.ContentType = "text/xml";
    Response.Body = Body;
    return Response;
  };
}

// One row of the descriptor table: the body served and the result expected from it.
struct TDescriptorCase {
  const char* Name;
  std::string Body;
  bool DescriptorOk;
  bool UpdateFound;
  std::string UpdateFile;
  std::optional<std::string> MusicUrlPrefix;  // when the descriptor is read at all
};

// Makes gtest print only the case name instead of dumping the whole body, which can hold raw
// non-UTF-8 bytes.
void PrintTo(const TDescriptorCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UpdateDescriptorTest : public ::testing::TestWithParam<TDescriptorCase> {};

TEST_P(UpdateDescriptorTest, ReadsTheDescriptor) {
  const TDescriptorCase& Case = GetParam();
  THttpTestServer Server(Serving(Case.Body));
  const auto Result = RunCheck(Host(Server));
  ASSERT_TRUE(Result);
  EXPECT_EQ(Result->DescriptorOk, Case.DescriptorOk);
  EXPECT_EQ(Result->UpdateFound, Case.UpdateFound);
  EXPECT_EQ(Result->UpdateFile, Case.UpdateFile);
  // An expected prefix of nullopt is compared as the empty string, so such rows demand that the
  // result carries no prefix.
  EXPECT_EQ(Result->Values.MusicUrlPrefix, Case.MusicUrlPrefix.value_or(""));
  // Exactly one request must reach the server, and its target must equal the descriptor path
  // exactly.
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Target, "/soft/cfg.xml");
}

// Wraps items in an XML declaration and a lowercase pelmar element, the form the rows treat as a
// valid descriptor.
std::string Descriptor(const std::string& Items) {
  return "<?xml version=\"1.0\"?>\n<pelmar>" + Items + "</pelmar>\n";
}

// Rows read as: accepted, update found, file item, music prefix. Here 423517 finds no update and
// 423518 does. Item names match in any case but the value attribute only in lowercase. Items with
// end tags read empty, and the last occurrence anywhere in the tree wins. The lowercase marker may
// sit anywhere, even in a comment. Versions outside plain decimal 0 to 4294967295 count as absent.
// Items read before a break still count, though no update is then reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDescriptorTest,
    ::testing::Values(
        TDescriptorCase{"SameVersion",
                        Descriptor("<ver value=\"423517\"/><file value=\"http://u/p.zip\"/>"), true,
                        false, "http://u/p.zip", std::nullopt},
        TDescriptorCase{"NewerVersion",
                        Descriptor("<ver value=\"423518\"/><file value=\"http://u/p.zip\"/>"
                                   "<musicpath value=\"http://m/\"/><tj value=\"1\"/>"),
                        true, true, "http://u/p.zip", "http://m/"},
        TDescriptorCase{"ItemNamesInAnyCase",
                        Descriptor("<VER value=\"500000\"/><File value=\"f\"/>"), true, true, "f",
                        std::nullopt},
        TDescriptorCase{"AttributeNameIsExact",
                        Descriptor("<ver Value=\"500000\"/><file VALUE=\"f\"/>"), true, false, "",
                        std::nullopt},
        TDescriptorCase{"NoVersionItem",
                        Descriptor("<a><b><file value=\"f\"/></b><musicpath value=\"mp\"/></a>"),
                        true, false, "f", "mp"},
        TDescriptorCase{"ItemsWithEndTagsReadEmpty",
                        Descriptor("<file value=\"f\"></file><ver value=\"999999\">999999</ver>"),
                        true, false, "", std::nullopt},
        TDescriptorCase{"TheLastOccurrenceWins",
                        Descriptor("<file value=\"1\"/><x><file value=\"2\"/></x><ver value=\"1\"/>"
                                   "<ver value=\"423518\"/>"),
                        true, true, "2", std::nullopt},
        TDescriptorCase{"MarkerOnlyInCapitals",
                        "<PELMAR><ver value=\"999999\"/><file value=\"f\"/></PELMAR>", false, false,
                        "", std::nullopt},
        TDescriptorCase{"MarkerAnywhereInTheText",
                        "<cfg><!-- pelmar --><ver value=\"999999\"/><file value=\"f\"/></cfg>",
                        true, true, "f", std::nullopt},
        TDescriptorCase{"NegativeVersion", Descriptor("<ver value=\"-1\"/><file value=\"f\"/>"),
                        true, false, "f", std::nullopt},
        TDescriptorCase{"HexVersion", Descriptor("<ver value=\"0x7FFFFFFF\"/>"), true, false, "",
                        std::nullopt},
        TDescriptorCase{"VersionBeyond32Bits", Descriptor("<ver value=\"4294967296\"/>"), true,
                        false, "", std::nullopt},
        TDescriptorCase{"VersionWithBlank", Descriptor("<ver value=\" 423518\"/>"), true, false, "",
                        std::nullopt},
        TDescriptorCase{"LargestVersion", Descriptor("<ver value=\"4294967295\"/>"), true, true, "",
                        std::nullopt},
        TDescriptorCase{
            "ReferencesResolved",
            Descriptor("<ver value=\"423518\"/><file value=\"a&amp;b&#x4E2D;&quot;\"/>"), true,
            true, "a&b中\"", std::nullopt},
        TDescriptorCase{
            "DeclaredGb2312",
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><pelmar><file value=\"\xD6\xD0\xCE\xC4\"/>"
            "<ver value=\"423518\"/></pelmar>",
            true, true, "中文", std::nullopt},
        TDescriptorCase{
            "UndeclaredGbk",
            "<pelmar><file value=\"\xD6\xD0\xCE\xC4\"/><ver value=\"423518\"/></pelmar>", true,
            true, "中文", std::nullopt},
        TDescriptorCase{
            "BrokenAfterTheItems",
            "<pelmar><file value=\"f\"/><musicpath value=\"kept\"/><ver value=\"999999\"/><oops",
            true, false, "f", "kept"},
        TDescriptorCase{"EmptyBody", "", false, false, "", std::nullopt}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The test binary carries no version note, so it counts as version zero and a descriptor version
// of 1 is already newer.
TEST(UpdateCheckTest, WithoutAVersionNoteTheProgramCountsAsVersionZero) {
  THttpTestServer Server(Serving(Descriptor("<ver value=\"1\"/>")));
  const auto Result = RunCheck(Host(Server), "/proc/self/exe");
  ASSERT_TRUE(Result);
  EXPECT_TRUE(Result->UpdateFound);
}

TEST(UpdateCheckTest, AServerThatIsDownGivesNothing) {
  // Nothing listens on UnusedPort, so the connection fails and the result reports neither a
  // descriptor nor an update.
  const auto Result = RunCheck("127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()));
  ASSERT_TRUE(Result);
  EXPECT_FALSE(Result->DescriptorOk);
  EXPECT_FALSE(Result->UpdateFound);
}

// A 500 status gives no descriptor.
TEST(UpdateCheckTest, AnHttpErrorGivesNothing) {
  THttpTestServer Server([](const THttpRequest&) {
    THttpResponse Response;
    Response.Status = 500;
    Response.Body = "<html>Internal Server Error</html>";
    return Response;
  });
  const auto Result = RunCheck(Host(Server));
  ASSERT_TRUE(Result);
  EXPECT_FALSE(Result->DescriptorOk);
}

TEST(UpdateCheckTest, AHugeDescriptorIsCutAndFindsNoUpdate) {
  std::string Body = "<pelmar><ver value=\"999999\"/><file value=\"f\"/><pad>";
  while (Body.size() < (10u << 20)) Body += "<x value=\"0123456789abcdef0123456789abcdef\"/>\n";
  Body += "</pad></pelmar>";
  THttpTestServer Server(Serving(Body));
  const auto Result = RunCheck(Host(Server));
  ASSERT_TRUE(Result);
  EXPECT_TRUE(Result->DescriptorOk);
  EXPECT_FALSE(Result->UpdateFound);  // the document never ended
  EXPECT_EQ(Result->UpdateFile, "f");
}

// The check must end on its own with a failed descriptor within RunCheck's 90-second wait, even
// though the server never replies.
TEST(UpdateCheckTest, AServerThatNeverAnswersEndsTheCheck) {
  THttpTestServer Server(Silent);
  const auto Result = RunCheck(Host(Server));
  ASSERT_TRUE(Result);
  EXPECT_FALSE(Result->DescriptorOk);
}

// Destroying the check while its request hangs must return at once and must drop the callback for
// good.
TEST(UpdateCheckTest, LettingGoOfARunningCheckNeitherWaitsNorCallsBack) {
  THttpTestServer Server(Silent);
  test::TVirtualDispatcher Dispatcher;
  bool Called = false;
  {
    TUpdateCheck Check(Dispatcher, VEMRO_PROGRAM_FILE, Host(Server),
                       [&](const TUpdateCheckResult&) { Called = true; });
    // Waits until the request has reached the server, so the check really is mid-flight when it
    // goes out of scope.
    ASSERT_TRUE(Dispatcher.WaitFor([&] { return !Server.Requests().empty(); }));
  }
  Server.Stop();  // the check's request fails now and its thread ends
  // Runs whatever the ended request may have queued; Called staying false shows nothing was
  // delivered after the check was gone.
  Dispatcher.RunPending();
  EXPECT_FALSE(Called);
}

// Only plain decimal digits whose value fits in 32 unsigned bits are accepted. Signs, points,
// blanks, letters and the empty string are rejected. The fourteen-character zero-padded form of
// the maximum is rejected too, although its value fits.
TEST(UpdateCheckTest, VersionNumbers) {
  EXPECT_EQ(ParseVersionNumber("423517"), 423517u);
  EXPECT_EQ(ParseVersionNumber("0"), 0u);
  EXPECT_EQ(ParseVersionNumber("4294967295"), 4294967295u);
  for (const char* Text : {"", "-1", "+1", "1.2", "4294967296", "00004294967295", "1 ", "abc"})
    EXPECT_EQ(ParseVersionNumber(Text), std::nullopt) << Text;
}

}  // namespace
}  // namespace vemro
