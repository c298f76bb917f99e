// The sentence-service client against a loopback server: the request it sends, replies in one piece and
// in chunks, refused replies (malformed, wrong types, oversized, error status, redirects), a stalled
// service and unusable addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZMT/SentenceClient.h"
#include "loopback_server.h"

using prooftest::CLoopbackServer;
using prooftest::HttpRequest;

namespace {

SentenceServiceConfig At(const CLoopbackServer& s) {
  SentenceServiceConfig cfg;
  cfg.strAddress = s.Address();
  return cfg;
}

CLoopbackServer::Handler Answer(const std::string& strReply) {
  return [strReply](CLoopbackServer&, int nFd, const HttpRequest&) { CLoopbackServer::Send(nFd, strReply); };
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(SentenceClient, SendsTheSentencePercentEncodedAndReadsTheRevisions) {
  CLoopbackServer server(Answer(CLoopbackServer::Reply(prooftest::RevisionsJson({{"湖边", "河边"}, {"在", "再"}}))));
  // a proxy from the environment must not be used: this one does not exist
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  const std::string strSentence = "a&b=c%d+e\"f 中文";
  std::vector<SentenceRevision> v;
  ASSERT_TRUE(GetSentenceRevisions(At(server), strSentence, v));
  unsetenv("http_proxy");
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ("湖边", v[0].org);
  EXPECT_EQ("河边", v[0].revise);
  EXPECT_EQ(0, v[0].start);
  EXPECT_EQ(1, v[0].end);
  EXPECT_EQ("再", v[1].revise);

  const std::vector<HttpRequest> r = server.Requests();
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ("POST", r[0].strMethod);
  EXPECT_EQ("/get_maybe_sentence", r[0].strPath);
  EXPECT_EQ("\"sentence\"=\"a%26b%3Dc%25d%2Be%22f%20%E4%B8%AD%E6%96%87\"", r[0].strBody);
  EXPECT_EQ("\"sentence\"=\"" + strSentence + "\"", PercentDecode(r[0].strBody));
  EXPECT_EQ(std::string::npos, r[0].strHeaders.find("Expect"));
}

TEST(SentenceClient, ChunkedReplyIsOneBody) {
  const std::string strJson = prooftest::RevisionsJson({{"甲乙", "甲丙"}});
  CLoopbackServer server([strJson](CLoopbackServer&, int nFd, const HttpRequest&) {
    CLoopbackServer::Send(nFd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    for (size_t i = 0; i < strJson.size(); i += 7) {
      const std::string strPiece = strJson.substr(i, 7);
      char szLen[16];
      snprintf(szLen, sizeof szLen, "%zx\r\n", strPiece.size());
      CLoopbackServer::Send(nFd, szLen + strPiece + "\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    CLoopbackServer::Send(nFd, "0\r\n\r\n");
  });
  std::vector<SentenceRevision> v;
  ASSERT_TRUE(GetSentenceRevisions(At(server), "甲乙丁", v));
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ("甲丙", v[0].revise);
}

TEST(SentenceClient, RepliesThatGiveNoRevisions) {
  const struct {
    const char* pszName;
    std::string strReply;
    bool bResult;  // the reply held a predicted sentence
  } kCases[] = {
      {"no predicted sentence", CLoopbackServer::Reply("{\"pred_sentences\":[]}"), false},
      {"empty detail", CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":[]}]}"), true},
      {"not JSON", CLoopbackServer::Reply("<html>busy</html>"), false},
      {"truncated JSON", CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":[{\"org\":"), false},
      {"array root", CLoopbackServer::Reply("[1,2]"), false},
      {"pred_sentences object", CLoopbackServer::Reply("{\"pred_sentences\":{\"detail\":[]}}"), false},
      {"detail string", CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":\"x\"}]}"), false},
      {"org number", CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":[{\"org\":1,\"revise\":\"a\"}]}]}"), false},
      {"start text",
       CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":[{\"org\":\"a\",\"revise\":\"b\",\"start\":\"0\"}]}]}"),
       false},
      {"server error", CLoopbackServer::Reply(prooftest::RevisionsJson({{"a", "b"}}), "500 Internal Server Error"),
       false},
      {"empty body", CLoopbackServer::Reply(""), false},
      {"oversized", CLoopbackServer::Reply("{\"pred_sentences\":[],\"pad\":\"" + std::string(2 << 20, 'x') + "\"}"),
       false},
      {"connection closed", "", false},
      {"nested too deep", CLoopbackServer::Reply(std::string(20000, '[') + std::string(20000, ']')), false},
  };
  for (const auto& c : kCases) {
    CLoopbackServer server(Answer(c.strReply));
    std::vector<SentenceRevision> v = {SentenceRevision{}};
    EXPECT_EQ(c.bResult, GetSentenceRevisions(At(server), "甲乙", v)) << c.pszName;
    EXPECT_TRUE(v.empty()) << c.pszName;
  }
}

TEST(SentenceClient, RedirectsAreNotFollowed) {
  CLoopbackServer target(Answer(CLoopbackServer::Reply(prooftest::RevisionsJson({{"a", "b"}}))));
  CLoopbackServer server(Answer("HTTP/1.1 302 Found\r\nLocation: http://" + target.Address() +
                                "/get_maybe_sentence\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  std::vector<SentenceRevision> v;
  EXPECT_FALSE(GetSentenceRevisions(At(server), "甲乙", v));
  EXPECT_TRUE(target.Requests().empty());
}

TEST(SentenceClient, StalledServiceEndsWithinTheRequestTime) {
  CLoopbackServer server([](CLoopbackServer& s, int, const HttpRequest&) { s.Stall(); });
  std::vector<SentenceRevision> v;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(GetSentenceRevisions(At(server), "甲乙丙", v));
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(dSeconds, 6.0);
  EXPECT_GT(dSeconds, 4.0);
}

TEST(SentenceClient, UnusableAddressesAndTextsSendNothing) {
  CLoopbackServer server(Answer(CLoopbackServer::Reply(prooftest::RevisionsJson({{"a", "b"}}))));
  std::string strReply;
  SentenceServiceConfig cfg = At(server);
  EXPECT_FALSE(RequestMaybeSentence(cfg, "", true, strReply));
  EXPECT_FALSE(RequestMaybeSentence(cfg, nullptr, true, strReply));
  for (const std::string& strAddress : {std::string(""), server.Address() + "/x?", "user@" + server.Address(),
                                        server.Address() + " evil"}) {
    cfg.strAddress = strAddress;
    EXPECT_FALSE(RequestMaybeSentence(cfg, "甲乙", true, strReply)) << strAddress;
  }
  EXPECT_TRUE(server.Requests().empty());

  // nobody listens on a closed port: the call fails at once
  int nPort;
  {
    CLoopbackServer gone(Answer(""));
    nPort = std::stoi(gone.Address().substr(10));
  }
  cfg.strAddress = "127.0.0.1:" + std::to_string(nPort);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(RequestMaybeSentence(cfg, "甲乙", true, strReply));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
}

TEST(SentenceClient, GbkTextIsSentAsUtf8AndTheReplyComesBackAsGbk) {
  CLoopbackServer server(Answer(CLoopbackServer::Reply("{\"pred_sentences\":[{\"detail\":[{\"org\":\"中\"}]}]}")));
  std::string strReply;
  ASSERT_TRUE(RequestMaybeSentence(At(server), "\xD6\xD0", false, strReply));  // 中 in GBK
  EXPECT_EQ("\"sentence\"=\"%E4%B8%AD\"", server.Requests().at(0).strBody);
  EXPECT_NE(std::string::npos, strReply.find("\xD6\xD0"));
}

}  // namespace
