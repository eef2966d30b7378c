/*
 * Tests WebClient's URL splitting and encoding, the exact request bytes sent by get and post, the
 * parsing of status and header lines, body delivery through a callback, and the failure results
 * for silent servers, refused ports and trickling replies. Each request test starts a ScriptedHttp
 * server on loopback, scripts its reply pieces, and compares what the server recorded with what
 * the client reports. Body bytes reach a test only through the callback set with setBodyCallback,
 * which gets back the user pointer given with it on every call.
 */
#include "support/upfetch/WebClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/upfetch/HttpServers.h"

namespace kobre::upfetch {
namespace {

// Appends every body piece the client receives to `body`.
void collectBody(WebClient& client, std::string& body) {
  // Returning 0 keeps the transfer going; the stopping test below shows that a negative return
  // ends the request.
  client.setBodyCallback(
      [](const char* bytes, int count, void* user) {
        static_cast<std::string*>(user)->append(bytes, static_cast<size_t>(count));
        return 0;
      },
      &body);
}

using test::ScriptedHttp;

// One row: the URL given to splitUrl, the result expected, and the host, port and path the client
// holds afterwards.
struct UrlCase {
  std::string url;
  int result;
  std::string host;
  uint16_t port;
  std::string path;
};

TEST(WebClientUrl, SplitsHostPortAndPath) {
  const std::vector<UrlCase> cases = {
      {"http://example.test/", WebClient::kOk, "example.test", 80, "/"},
      {"example.test", WebClient::kOk, "example.test", 80, "/"},
      {"http://example.test:8080/dir/a b.exe", WebClient::kOk, "example.test", 8080,
       "/dir/a b.exe"},
      {"example.test:0/x", WebClient::kOk, "example.test", 80, "/x"},
      {"example.test:/x", WebClient::kOk, "example.test", 80, "/x"},
      {"HTTP://example.test/", WebClient::kOk, "HTTP", 80, "//example.test/"},
      {"http:///x", WebClient::kNoHost, "", 80, "/x"},
      {"", WebClient::kNoHost, "", 80, "/"},
      {"http://h/" + std::string(502, 'a'), WebClient::kOk, "h", 80, "/" + std::string(502, 'a')},
      {"http://h/" + std::string(503, 'a'), WebClient::kUrlTooLong, "", 80, ""},
      // A double-byte host name keeps its pairs whole.
      {"\x83\x5C\x83\x74:81/p", WebClient::kOk, "\x83\x5C\x83\x74", 81, "/p"},
  };
  // A fresh client per case keeps the fields of one split from leaking into the next.
  for (const UrlCase& c : cases) {
    WebClient client("ua");
    EXPECT_EQ(client.splitUrl(c.url), c.result) << c.url;
    EXPECT_EQ(client.host(), c.host) << c.url;
    EXPECT_EQ(client.port(), c.port) << c.url;
    EXPECT_EQ(client.path(), c.path) << c.url;
  }
}

TEST(WebClientUrl, EncodesPathsAndBodies) {
  // A blank becomes '+', and CR LF is percent-encoded, so the text cannot add header lines. The
  // bytes of a double-byte pair are percent-encoded, single-byte katakana passes unchanged, and
  // '%', '?', '&' and '=' are kept as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a b/c", "/a+b/c"},
      {"mc=1&sc=2&iv=1.0?x%y", "mc=1&sc=2&iv=1.0?x%y"},
      {"\x82\xA0/\x83\x5C", "%82%A0/%83%5C"},
      {"\xB1\xB2", "\xB1\xB2"},  // half-width katakana is one byte each
      {"a\r\nX: y", "a%0D%0AX:+y"},
      {"end\x82", "end\x82"},  // a lead byte with nothing after it stays one byte
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WebClient::encode(in), out) << in;
}

TEST(WebClientRequest, BareHostAndPrefixedHostBothAskForRoot) {
  ScriptedHttp server;
  server.reply("HTTP/1.0 200 OK\r\n\r\n");
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  WebClient client("tester/1");
  ASSERT_EQ(client.get(hostPort), WebClient::kOk);
  // Both forms must send identical bytes, with the port carried in the Host line.
  ASSERT_EQ(client.get("http://" + hostPort + "/"), WebClient::kOk);
  const std::string expected =
      "GET / HTTP/1.0\r\nHost: " + hostPort + "\r\nUser-Agent: tester/1\r\n\r\n";
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], expected);
  EXPECT_EQ(requests[1], expected);
}

TEST(WebClientRequest, GetSendsExtraLinesAndBlankAsPlus) {
  ScriptedHttp server;
  server.reply("HTTP/1.0 200 OK\r\n\r\n");
  WebClient client("tester/1");
  // Extra lines follow User-Agent in the order given, and then comes the blank line.
  ASSERT_EQ(client.get(server.url() + "/up date/f.bin", {"Range: bytes=12-"}), WebClient::kOk);
  EXPECT_EQ(server.requests().at(0),
            "GET /up+date/f.bin HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: tester/1\r\nRange: bytes=12-\r\n\r\n");
}

TEST(WebClientRequest, PostSendsEncodedFormWithItsLength) {
  ScriptedHttp server;
  server.reply("HTTP/1.0 200 OK\r\n\r\nsucceeded");
  WebClient client("tester/1");
  std::string body;
  collectBody(client, body);
  // Content-Length counts the encoded body: "1 0" becomes "1+0", so the body stays 11 bytes.
  ASSERT_EQ(client.post(server.url() + "/getinfo.php", "mc=1&iv=1 0"), WebClient::kOk);
  EXPECT_EQ(server.requests().at(0),
            "POST /getinfo.php HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: tester/1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 11\r\n\r\nmc=1&iv=1+0");
  EXPECT_EQ(body, "succeeded");
  EXPECT_EQ(client.statusCode(), 200u);
}

TEST(WebClientResponse, StatusCodesAndHeaderLines) {
  struct Case {
    std::vector<std::string> reply;
    unsigned status;
    size_t lines;
  };
  // The line count includes the status line. The status stays 0 when the connection closes before
  // any line or when the status line does not parse.
  const std::vector<Case> cases = {
      {{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1-2/3\r\n\r\nab"}, 206, 2},
      {{}, 0, 0},                                                       // closed before any line
      {{"HTTP/1.0 404 Not Found\n\n"}, 404, 1},                         // bare LF line ends
      {{"HTTP/1.0 30", "2 Found\r", "\nLocation: x\r\n\r\n"}, 302, 2},  // split over pieces
      {{"garbage\r\n\r\n"}, 0, 1},
  };
  for (const Case& c : cases) {
    ScriptedHttp server;
    server.reply(c.reply);
    WebClient client("ua");
    EXPECT_EQ(client.get(server.url()), WebClient::kOk);
    EXPECT_EQ(client.statusCode(), c.status);
    EXPECT_EQ(client.headerLines().size(), c.lines);
    if (c.lines) {
      // Stored lines carry no trailing CR.
      EXPECT_NE(client.headerLines()[0].back(), '\r');
    }
  }
}

TEST(WebClientResponse, BodyBytesInTheHeaderPieceReachTheCallback) {
  ScriptedHttp server;
  // The first piece is 28 bytes: a 25-byte header followed by "\0ab". The explicit lengths keep
  // the NUL bytes.
  server.reply({std::string("HTTP/1.0 200 OK\r\nX: y\r\n\r\n\0ab", 28), std::string("\0c", 2)});
  WebClient client("ua");
  std::vector<std::string> pieces;
  client.setBodyCallback(
      [](const char* bytes, int count, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(bytes,
                                                                   static_cast<size_t>(count));
        return 0;
      },
      &pieces);
  ASSERT_EQ(client.get(server.url()), WebClient::kOk);
  ASSERT_EQ(pieces.size(), 2u);
  // Body bytes read together with the header come as a piece of their own, with NULs kept because
  // the callback is given a count.
  EXPECT_EQ(pieces[0], std::string("\0ab", 3));
  EXPECT_EQ(pieces[1], std::string("\0c", 2));
}

TEST(WebClientResponse, CallbackStoppingEndsTheRequestAndClosesTheConnection) {
  ScriptedHttp server;
  // Far more than the socket buffers hold, in many pieces: the server notices
  // when the client has gone.
  std::vector<std::string> reply{"HTTP/1.0 200 OK\r\n\r\nfirst"};
  // 40 pieces of 256 KiB each, 10 MiB in all.
  for (int i = 0; i < 40; ++i) reply.push_back(std::string(256 * 1024, 'x'));
  server.reply(reply);
  WebClient client("ua");
  int calls = 0;
  client.setBodyCallback(
      [](const char*, int, void* user) {
        ++*static_cast<int*>(user);
        return -1;
      },
      &calls);
  // The callback's first -1 ends the request, so it runs only once.
  EXPECT_EQ(client.get(server.url()), WebClient::kStoppedByCallback);
  EXPECT_EQ(calls, 1);
  // The server's view of the closed connection is polled for up to 300 × 10 ms = 3 s.
  for (int i = 0; i < 300 && !server.clientClosedEarly(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(server.clientClosedEarly());
}

TEST(WebClientResponse, LongHeaderLinesAreCut) {
  ScriptedHttp server;
  server.reply("HTTP/1.0 200 OK\r\nX-Long: " + std::string(5000, 'z') + "\r\n\r\nbody");
  WebClient client("ua");
  std::string body;
  collectBody(client, body);
  ASSERT_EQ(client.get(server.url()), WebClient::kOk);
  ASSERT_EQ(client.headerLines().size(), 2u);
  // The 5000-byte line is cut to kLineBuffer - 1 bytes, its remainder is dropped, and the body
  // after it still arrives intact.
  EXPECT_EQ(client.headerLines()[1].size(), WebClient::kLineBuffer - 1);
  EXPECT_EQ(body, "body");
}

TEST(WebClientFailure, SilentServerTimesOutAndRefusedPortFailsToConnect) {
  ScriptedHttp silent(ScriptedHttp::Mode::kSilent);
  WebClient client("ua");
  client.setTimeouts(1000, 300);
  // A server that accepts but never answers gives kReceiveFailed with no status.
  EXPECT_EQ(client.get(silent.url()), WebClient::kReceiveFailed);
  EXPECT_EQ(client.statusCode(), 0u);

  int port = 0;
  ::close(test::listenLoopback(port));  // a port nobody listens on
  EXPECT_EQ(client.get("127.0.0.1:" + std::to_string(port)), WebClient::kConnectFailed);
  // A name that cannot be resolved is also reported as kConnectFailed.
  EXPECT_EQ(client.get("no-such-host.invalid/"), WebClient::kConnectFailed);
}

TEST(WebClientFailure, LimitsEndARequestThatTrickles) {
  // Every piece comes well within the receive limit; only the whole is too slow.
  std::vector<std::string> neverEnds = {"HTTP/1.0 200 OK\r\nX-Slow: "};
  std::vector<std::string> slowBody = {"HTTP/1.0 200 OK\r\n\r\n"};
  for (int i = 0; i < 60; ++i) {
    neverEnds.push_back("a");
    slowBody.push_back("b");
  }
  const std::vector<std::string> fast = {"HTTP/1.0 200 OK\r\n", "\r\n", std::string(4000, 'c')};
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    WebClient::Limits limits;
    int result;
  };
  // Each case sets only the limit fields it exercises and leaves the others at zero.
  const std::vector<Case> cases = {
      {"whole request, endless header", neverEnds, {300, 0, 0, 0}, WebClient::kReceiveFailed},
      {"whole request, slow body", slowBody, {300, 0, 0, 0}, WebClient::kReceiveFailed},
      {"header time", neverEnds, {0, 300, 0, 0}, WebClient::kReceiveFailed},
      {"rate over a window", slowBody, {0, 0, 300, 100}, WebClient::kReceiveFailed},
      {"rate while the header trickles", neverEnds, {0, 0, 300, 100}, WebClient::kReceiveFailed},
      {"a reply in time", fast, {5000, 5000, 2000, 1000}, WebClient::kOk},
  };
  for (const Case& c : cases) {
    ScriptedHttp server;
    server.reply(c.pieces);
    WebClient client("ua");
    // The timeouts are long enough that no single wait trips them, so only the limits can end a
    // trickling reply.
    client.setTimeouts(2000, 5000);
    client.setLimits(c.limits);
    std::string body;
    collectBody(client, body);
    EXPECT_EQ(client.get(server.url()), c.result) << c.what;
    if (c.result == WebClient::kOk) {
      EXPECT_EQ(body, std::string(4000, 'c'));
    } else {
      // Broken off long before the server would have finished (60 pieces, 30 ms apart).
      EXPECT_LT(body.size(), 40u) << c.what;
    }
  }
}

}  // namespace
}  // namespace kobre::upfetch
