/*
 * Tests HttpGetText against a local test server whose handler chooses a response by request path.
 * The body is returned whatever the status, and redirects are followed. Unreachable or unsupported
 * URLs give empty text, while a broken transfer keeps the bytes received. THttpLimits caps the
 * waiting time and the body size, and the server records each request so the method and headers
 * sent can be checked.
 */
#include "base/HttpGet.h"

#include "HttpTestServer.h"

#include <gtest/gtest.h>

namespace vemro {
namespace {

using test::THttpRequest;
using test::THttpResponse;
using test::THttpTestServer;

TEST(HttpGetText, ReturnsTheBodyWhateverTheStatus) {
  THttpTestServer Server([](const THttpRequest& R) {
    THttpResponse A;
    if (R.Path == "/soft/cfg.xml") A.Body = "<ver>4.2.3.517</ver>";
    else if (R.Path == "/moved") {
      A.Status = 302;
      A.Headers = {{"Location", "/soft/cfg.xml"}};
    } else {
      A.Status = 404;
      A.Body = "<h1>Not Found</h1>";
    }
    return A;
  });
  // Spaces, a tab and CR LF around the URL are ignored.
  EXPECT_EQ(HttpGetText(" \t" + Server.BaseUrl() + "/soft/cfg.xml\r\n "), "<ver>4.2.3.517</ver>");
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/missing"), "<h1>Not Found</h1>");
  // The 302 answer is followed to its Location, and the target's body is returned.
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/moved"), "<ver>4.2.3.517</ver>");
  const auto Requests = Server.Requests();
  ASSERT_FALSE(Requests.empty());
  EXPECT_EQ(Requests[0].Method, "GET");
  // The recorded header map is keyed in lower case.
  EXPECT_EQ(Requests[0].Headers.at("user-agent"), "Internet Explorer");
}

TEST(HttpGetText, UnreachableOrUnsupportedGivesEmptyText) {
  // UnusedPort gives a port with no listener, so the connection is refused.
  EXPECT_EQ(HttpGetText("http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/"),
            "");
  EXPECT_EQ(HttpGetText(""), "");
  EXPECT_EQ(HttpGetText("file:///etc/passwd"), "");
  EXPECT_EQ(HttpGetText("not a url"), "");
}

TEST(HttpGetText, KeepsWhatArrivedBeforeAFailure) {
  const std::string Body(1000, 'x');
  THttpTestServer Server([&](const THttpRequest& R) {
    THttpResponse A;
    A.Body = Body;
    if (R.Path == "/slow") {
      A.ChunkBytes = 100;
      A.ChunkDelayMs = 30;
    } else if (R.Path == "/cut") {
      A.CutAfterBytes = 300;
    } else if (R.Path == "/silent") {
      A.NeverAnswer = true;
    } else if (R.Path == "/endless") {
      A.Endless = true;
      A.SendContentLength = false;
    }
    return A;
  });
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/slow"), Body);
  // The server stops after 300 of 1000 bytes, and those 300 are returned rather than nothing.
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/cut"), Body.substr(0, 300));

  THttpLimits Short;
  Short.TimeoutMs = 500;
  // A server that never answers yields empty text once the 500 ms limit passes.
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/silent", Short), "");

  THttpLimits Small;
  Small.MaxBytes = 25000;
  // A body without a length that never ends is cut at MaxBytes, giving exactly 25000 bytes.
  EXPECT_EQ(HttpGetText(Server.BaseUrl() + "/endless", Small), std::string(25000, 'x'));
}

}  // namespace
}  // namespace vemro
