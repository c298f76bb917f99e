// The search client against a scripted server on the loopback address: framing, replies in pieces, slow,
// silent, closing and lying servers, and the reply's documents.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ZMT/SearchClient.h"
#include "foundation/LastError.h"
#include "loopback_server.h"
#include "quicklz_encoder.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
  std::string bytes;  // sent as one piece
  int pauseMs = 0;    // before the piece
};

// Accepts one connection, records what the client sends, plays the steps and closes (or keeps the
// connection open without a word for holdMs).
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Step> steps, int holdMs = 0) : m_steps(std::move(steps)), m_holdMs(holdMs) {
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    m_listener.Stop();
    m_thread.join();
  }
  int Port() const { return m_listener.Port(); }
  std::string Received() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_received;
  }

 private:
  void Serve() {
    int c = accept(m_listener.Fd(), nullptr, nullptr);
    if (c < 0) return;
    m_received = loopback_test::ReadRequest(c);
    for (const Step& s : m_steps) {
      if (s.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(s.pauseMs));
      send(c, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
    }
    if (m_holdMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_holdMs));
    close(c);
  }
  std::vector<Step> m_steps;
  int m_holdMs;
  loopback_test::Listener m_listener;
  std::thread m_thread;
  std::string m_received;
};

using loopback_test::Be32;

std::string Framed(const std::string& block, int32_t nLength = -1) {
  return Be32(nLength == -1 ? static_cast<int32_t>(block.size()) : nLength) + block;
}

SearchServer Local(int port) {
  SearchServer s;
  s.host = "127.0.0.1";
  s.port = port;
  s.connectMs = 1000;
  s.firstByteMs = 1000;
  s.idleMs = 200;
  s.requestMs = 3000;
  return s;
}

const char kReply[] =
    "<Total-Number>7</Total-Number><Return-Number>2</Return-Number>"
    "<Document><Memo>3</Memo><safety_date>2014-08-27</safety_date></Document>"
    "<Document><Title>建筑设计防火规范 &amp; 条文</Title></Document>";

TEST(SearchClient, FramesTheRequestAndDecodesTheReply) {
  const std::string block = quicklz_test::Compress(kReply);
  const std::string query = "[field] GB50016-2014";  // 20 bytes
  for (int32_t nSign : {1, -1}) {  // a negative length word counts as its size
    ScriptedServer server({{Framed(block, nSign * static_cast<int32_t>(block.size()))}});
    std::string reply;
    ASSERT_TRUE(QuerySearchServer(query, 0, 10, Local(server.Port()), reply)) << GetLastErrorCopy();
    EXPECT_EQ(reply, kReply);
    EXPECT_EQ(server.Received(), Be32(32) + Be32(0) + Be32(10) + Be32(20) + query);
  }
}

TEST(SearchClient, ReplyInPiecesWithShortPauses) {
  const std::string frame = Framed(quicklz_test::Stored(kReply));
  std::vector<Step> steps;
  for (size_t i = 0; i < frame.size(); i += 7) steps.push_back({frame.substr(i, 7), i ? 20 : 0});
  ScriptedServer server(steps);
  std::string reply;
  ASSERT_TRUE(QuerySearchServer("q", 0, -1, Local(server.Port()), reply)) << GetLastErrorCopy();
  EXPECT_EQ(reply, kReply);
}

TEST(SearchClient, FailuresEndTheRequestWithTheirReason) {
  const std::string block = quicklz_test::Compress(kReply);
  struct Case {
    const char* pszName;
    std::vector<Step> steps;
    int holdMs;
    const char* pszReason;
  } cases[] = {
      {"closes before the reply", {}, 0, "reply cut off"},
      {"closes inside the block", {{Framed(block).substr(0, 10)}}, 0, "reply cut off"},
      {"silent past the pause limit", {{Framed(block).substr(0, 10)}}, 1500, "timed out"},
      {"length word INT_MIN", {{Be32(INT32_MIN)}}, 0, "out of range"},
      {"oversized reply", {{Be32(9 << 20)}}, 0, "refused"},
      {"block size disagrees with the reply", {{Framed(block + "xx")}}, 0, "differs"},
      {"reply shorter than a block header", {{Framed("\x45\x02")}}, 0, "shorter than its block header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScriptedServer server(c.steps, c.holdMs);
    std::string reply = "stale";
    auto t0 = Clock::now();
    EXPECT_FALSE(QuerySearchServer("q", 0, 10, Local(server.Port()), reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_NE(GetLastErrorCopy().find(c.pszReason), std::string::npos) << GetLastErrorCopy();
    // The pause limit (200 ms here), not the server, ends the wait.
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1200));
  }
}

TEST(SearchClient, NoServerOrNoAddress) {
  std::string reply;
  SearchServer none = Local(0);
  EXPECT_FALSE(QuerySearchServer("q", 0, 10, none, reply));
  EXPECT_EQ(GetLastErrorCopy(), "Host IP or Port ID is invalid!");
  int port;
  {
    ScriptedServer gone({});
    port = gone.Port();
  }  // closed: the port now refuses
  auto t0 = Clock::now();
  EXPECT_FALSE(QuerySearchServer("q", 0, 10, Local(port), reply));
  EXPECT_NE(GetLastErrorCopy().find("cannot connect to server"), std::string::npos);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  SearchServer unknown = Local(80);
  unknown.host = "no-such-host.invalid";
  EXPECT_FALSE(QuerySearchServer("q", 0, 10, unknown, reply));
  EXPECT_NE(GetLastErrorCopy().find("cannot resolve hostname"), std::string::npos);
}

TEST(SearchClient, DocumentsOfAReply) {
  std::vector<SearchDocument> docs;
  int nTotal = 0;
  EXPECT_EQ(ParseSearchResult(kReply, docs, nTotal, true), 2);
  EXPECT_EQ(nTotal, 7);
  ASSERT_EQ(docs.size(), 2u);
  ASSERT_EQ(docs[0].size(), 2u);
  EXPECT_EQ(docs[0][0], (std::pair<std::string, std::string>("Memo", "3")));
  EXPECT_EQ(docs[0][1], (std::pair<std::string, std::string>("safety_date", "2014-08-27")));
  EXPECT_EQ(GetDocField(docs[0], "memo"), "3");
  EXPECT_EQ(GetDocField(docs[0], "none"), "");
  EXPECT_EQ(GetDocField(docs[1], "Title"), "建筑设计防火规范 & 条文");
  EXPECT_EQ(ParseSearchResult(kReply, docs, nTotal, false), 2);
  EXPECT_EQ(GetDocField(docs[1], "Title"), "建筑设计防火规范 &amp; 条文");

  EXPECT_EQ(ParseSearchResult("<Return-Number>0</Return-Number><Document><a>1</a></Document>", docs, nTotal, true), 0);
  EXPECT_TRUE(docs.empty());
  // A document without its end, or a field without its '>', ends the reading.
  EXPECT_EQ(ParseSearchResult("<Return-Number>3</Return-Number><Document><a>1</a></Document><Document><b", docs,
                              nTotal, true),
            3);
  EXPECT_EQ(docs.size(), 1u);
}

TEST(SearchClient, TermsCannotRewriteTheQuery) {
  const std::pair<std::string, std::string> cases[] = {
      {"建筑设计[or]防火规范", "建筑设计or防火规范"},
      {"a\tb\r\nc\x7f", "abc"},
      {std::string(600, 'x'), std::string(512, 'x')},
      // Cut on a character boundary: 170 three-byte characters fit in 512 bytes, the 171st does not.
      {[] { std::string s; for (int i = 0; i < 200; ++i) s += "规"; return s; }(),
       [] { std::string s; for (int i = 0; i < 170; ++i) s += "规"; return s; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeSearchTerm(c.first), c.second);
}

TEST(SearchClient, ConfigurationFile) {
  std::string dir = lumarik_test::MakeTempDir("searchagent");
  ASSERT_TRUE(lumarik_test::WriteFile(dir + "/SearchAgent.xml",
                                      "<ArgumentServerIP>10.0.0.1</ArgumentServerIP><ArgumentPort>7001</ArgumentPort>"
                                      "<TiaowenServerIP>search.local</TiaowenServerIP><TiaowenPort>7002</TiaowenPort>"
                                      "<IdleTimeoutMs>300</IdleTimeoutMs>"));
  SearchAgentConfig config;
  ASSERT_TRUE(LoadSearchAgentConfig(dir + "/SearchAgent.xml", config));
  EXPECT_EQ(config.argument.host, "10.0.0.1");
  EXPECT_EQ(config.argument.port, 7001);
  EXPECT_EQ(config.clause.host, "search.local");
  EXPECT_EQ(config.clause.port, 7002);
  EXPECT_EQ(config.clause.idleMs, 300);
  EXPECT_EQ(config.clause.connectMs, 2000);
  EXPECT_FALSE(LoadSearchAgentConfig(dir + "/missing.xml", config));
}

}  // namespace
