/*
 * Sends one query to a search server over TCP and turns the tagged text of the reply into
 * documents of named fields. QuerySearchServer fixes one deadline, connects, sends a
 * length-prefixed frame, reads a four-byte length and then that many bytes, and decompresses them.
 * The helpers that connect, send and receive share that deadline and report failures through Fail.
 * No connection is kept between calls, because the Socket on the stack closes it on return.
 * ParseSearchResult then splits the reply text, and GetDocField looks up a field in one document.
 */
#include "ZMT/SearchClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "CodeTrans/STLCodeTrans.h"
#include "ZMT/QuickLz.h"
#include "foundation/FileReader.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends v most significant byte first, whatever the machine's own byte order: 15 becomes 00 00
// 00 0F.
void PutBe32(std::string& s, uint32_t v) {
  s += static_cast<char>(v >> 24);
  s += static_cast<char>(v >> 16);
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}

// Owns one descriptor and closes it on destruction; -1 means none. Ownership moves by copying m_fd
// and setting the source to -1, since two Sockets with the same descriptor would close it twice.
class Socket {
 public:
  ~Socket() {
    if (m_fd >= 0) close(m_fd);
  }
  int m_fd = -1;
};

// Clamped at 0 because poll takes a negative time-out as an endless wait.
int MsLeft(Clock::time_point tEnd) {
  auto n = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
  return n < 0 ? 0 : static_cast<int>(n);
}

// Waits for the socket to be ready; false on a time-out or an error.
bool WaitFor(int fd, short nEvents, int nMs) {
  pollfd p{fd, nEvents, 0};
  for (;;) {
    int r = poll(&p, 1, nMs);
    if (r < 0 && errno == EINTR) continue;
    // A hang-up or error counts as ready, so the caller goes on to the send, recv or SO_ERROR
    // query that tells the cause.
    return r > 0 && (p.revents & (nEvents | POLLHUP | POLLERR)) != 0;
  }
}

bool Fail(const SearchServer& server, const std::string& strWhy) {
  ReportError("Search server " + server.host + ":" + std::to_string(server.port) + ": " + strWhy);
  return false;
}

// Tries the resolved addresses in order until one accepts. An attempt waits for connectMs or the
// rest of the request time, whichever is less: with 2000 and 10000 ms, a silent first address
// leaves about 8000 ms. If none accepts, the last attempt's reason is reported.
bool Connect(const SearchServer& server, Socket& sock, Clock::time_point tEnd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pList = nullptr;
  const std::string strPort = std::to_string(server.port);
  int nErr = getaddrinfo(server.host.c_str(), strPort.c_str(), &hints, &pList);
  if (nErr != 0 || pList == nullptr) return Fail(server, std::string("cannot resolve hostname: ") + gai_strerror(nErr));
  bool bConnected = false;
  std::string strLast = "cannot connect to server";
  for (addrinfo* p = pList; p != nullptr && !bConnected; p = p->ai_next) {
    Socket s;
    s.m_fd = socket(p->ai_family, p->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, p->ai_protocol);
    if (s.m_fd < 0) {
      strLast = std::string("no more socket resources: ") + strerror(errno);
      continue;
    }
    int r = connect(s.m_fd, p->ai_addr, p->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      int nMs = std::min(server.connectMs, MsLeft(tEnd));
      if (WaitFor(s.m_fd, POLLOUT, nMs)) {
        int nSoErr = 0;
        socklen_t nLen = sizeof nSoErr;
        // Writable only means that the attempt has ended; SO_ERROR tells how, and errno carries it
        // to the message below.
        getsockopt(s.m_fd, SOL_SOCKET, SO_ERROR, &nSoErr, &nLen);
        r = nSoErr == 0 ? 0 : -1;
        errno = nSoErr;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (r == 0) {
      // The descriptor passes to the caller's Socket; without the -1, s would close it at the end
      // of this iteration. It stays non-blocking, so sending and receiving wait with poll first.
      sock.m_fd = s.m_fd;
      s.m_fd = -1;
      bConnected = true;
    } else {
      strLast = std::string("cannot connect to server: ") + strerror(errno);
    }
  }
  freeaddrinfo(pList);
  return bConnected ? true : Fail(server, strLast);
}

// send may take only part of the data, so nSent marks where the next round resumes.
bool SendAll(const SearchServer& server, int fd, const std::string& strData, Clock::time_point tEnd) {
  size_t nSent = 0;
  while (nSent < strData.size()) {
    if (!WaitFor(fd, POLLOUT, MsLeft(tEnd))) return Fail(server, "send timed out");
    // A peer that has closed must not raise SIGPIPE in the host.
    ssize_t n = send(fd, strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return Fail(server, std::string("send failed: ") + strerror(errno));
    nSent += static_cast<size_t>(n);
  }
  return true;
}

// Receives exactly nWant bytes; the first wait may be longer than the pauses inside the reply.
bool RecvExactly(const SearchServer& server, int fd, size_t nWant, std::string& strOut, int nFirstMs,
                 Clock::time_point tEnd) {
  strOut.resize(nWant);
  // Partial reads are joined: a four-byte length arriving as 1 and 3 bytes takes two rounds. An
  // nWant of 0 succeeds without touching the socket.
  size_t nGot = 0;
  int nWaitMs = nFirstMs;
  while (nGot < nWant) {
    int nMs = std::min(nWaitMs, MsLeft(tEnd));
    if (!WaitFor(fd, POLLIN, nMs)) return Fail(server, "reply timed out after " + std::to_string(nGot) + " bytes");
    ssize_t n = recv(fd, &strOut[nGot], nWant - nGot, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // recv gives 0 when the peer has closed, which before nWant bytes is a failure too.
    if (n <= 0) return Fail(server, "reply cut off after " + std::to_string(nGot) + " of " + std::to_string(nWant) + " bytes");
    nGot += static_cast<size_t>(n);
    nWaitMs = server.idleMs;
  }
  return true;
}


}  // namespace

bool LoadSearchAgentConfig(const std::string& strPath, SearchAgentConfig& config) {
  std::string strText;
  if (ReadFileToString(strPath, strText) < 0 || strText.empty()) {
    ReportError("Fail read file " + strPath);
    return false;
  }
  const char* p = strText.c_str();
  GetTagText(p, "ArgumentServerIP", config.argument.host);
  config.argument.port = GetTagInt(p, "ArgumentPort");
  GetTagText(p, "TiaowenServerIP", config.clause.host);
  config.clause.port = GetTagInt(p, "TiaowenPort");
  // Sets both servers at once, but only for a non-empty element with a positive number; otherwise
  // the limits already in config stay.
  auto limit = [&](const char* pszTag, int SearchServer::*pField) {
    std::string v;
    GetTagText(p, pszTag, v);
    int n = GetTagInt(p, pszTag);
    if (!v.empty() && n > 0) config.argument.*pField = config.clause.*pField = n;
  };
  limit("ConnectTimeoutMs", &SearchServer::connectMs);
  limit("FirstByteTimeoutMs", &SearchServer::firstByteMs);
  limit("IdleTimeoutMs", &SearchServer::idleMs);
  limit("RequestTimeoutMs", &SearchServer::requestMs);
  return true;
}

// The length field counts the query alone: "abc" gives a body of 4 + 4 + 4 + 3 = 15 bytes.
std::string BuildSearchRequest(int nFirstWord, int nSecondWord, const std::string& strQuery) {
  std::string s;
  s.reserve(12 + strQuery.size());
  PutBe32(s, static_cast<uint32_t>(nFirstWord));
  PutBe32(s, static_cast<uint32_t>(nSecondWord));
  PutBe32(s, static_cast<uint32_t>(strQuery.size()));
  s += strQuery;
  return s;
}

bool QuerySearchServer(const std::string& strQuery, int nFirstWord, int nSecondWord, const SearchServer& server,
                       std::string& strReply) {
  strReply.clear();
  if (server.host.empty() || server.port <= 0 || server.port > 65535) {
    ReportError("Host IP or Port ID is invalid!");
    return false;
  }
  if (strQuery.size() > kMaxSearchQuery) return Fail(server, "query longer than " + std::to_string(kMaxSearchQuery) + " bytes");
  // Taken before connecting, so a slow connection leaves less time for the sending and the reply.
  const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(server.requestMs);
  Socket sock;
  if (!Connect(server, sock, tEnd)) return false;
  std::string strBody = BuildSearchRequest(nFirstWord, nSecondWord, strQuery);
  std::string strFrame;
  // The outer length leaves itself out: a 15-byte body makes a 19-byte frame.
  PutBe32(strFrame, static_cast<uint32_t>(strBody.size()));
  strFrame += strBody;
  if (!SendAll(server, sock.m_fd, strFrame, tEnd)) return false;

  std::string strHead;
  if (!RecvExactly(server, sock.m_fd, 4, strHead, server.firstByteMs, tEnd)) return false;
  const unsigned char* h = reinterpret_cast<const unsigned char*>(strHead.data());
  int32_t nSigned = static_cast<int32_t>(static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                                         static_cast<uint32_t>(h[2]) << 8 | h[3]);
  // INT32_MIN has no positive counterpart in 32 bits, so the negation below would overflow.
  if (nSigned == INT32_MIN) return Fail(server, "reply length out of range");
  size_t nLength = static_cast<size_t>(nSigned < 0 ? -nSigned : nSigned);  // a negative length counts as its size
  // Must come before RecvExactly, which allocates the full announced length up front.
  if (nLength > kMaxSearchReply) return Fail(server, "reply of " + std::to_string(nLength) + " bytes refused");
  std::string strBlock;
  if (!RecvExactly(server, sock.m_fd, nLength, strBlock, server.idleMs, tEnd)) return false;

  std::string strErr;
  int r = QuickLzDecompress(reinterpret_cast<const unsigned char*>(strBlock.data()), strBlock.size(), kMaxSearchText,
                            strReply, strErr);
  if (r < 0) return Fail(server, strErr);
  return true;  // a stored block whose sizes disagree gives an empty reply
}

// A field's text runs from its '>' to the next '<', so "<No>7</No>" gives the pair "No", "7".
// Field order and duplicates are kept.
int ParseSearchResult(const std::string& strReply, std::vector<SearchDocument>& docs, int& nTotal, bool bHtml) {
  docs.clear();
  const char* p = strReply.c_str();
  nTotal = GetTagInt(p, "Total-Number");
  const int nReturned = GetTagInt(p, "Return-Number");
  // Here docs is empty, but nTotal is already set.
  if (nReturned < 1) return nReturned;
  static const std::string kOpen = "<Document>", kClose = "</Document>";
  size_t nDoc = strReply.find(kOpen);
  bool bGoOn = true;
  while (bGoOn && nDoc != std::string::npos) {
    size_t nEnd = strReply.find(kClose, nDoc + kOpen.size());
    if (nEnd == std::string::npos) break;
    SearchDocument doc;
    size_t q = strReply.find('<', nDoc + kOpen.size());
    while (q != std::string::npos && q < nEnd) {
      size_t nGt = strReply.find('>', q + 1);
      // Without a closing '>' or a following '<' the scan stops for good, yet the fields gathered
      // so far are still stored as a last document.
      if (nGt == std::string::npos) {
        bGoOn = false;
        break;
      }
      size_t nLt = strReply.find('<', nGt + 1);
      if (nLt == std::string::npos) {
        bGoOn = false;
        break;
      }
      std::string strName = strReply.substr(q + 1, nGt - q - 1);
      std::string strText = strReply.substr(nGt + 1, nLt - nGt - 1);
      if (bHtml) strText = HtmlToText(strText);
      doc.emplace_back(std::move(strName), std::move(strText));
      // The closing tag of this field is skipped: the next field starts at the '<' after it.
      q = strReply.find('<', nLt + 1);
    }
    docs.push_back(std::move(doc));
    nDoc = strReply.find(kOpen, nEnd + kClose.size());
  }
  return nReturned;
}

std::string GetDocField(const SearchDocument& doc, const std::string& strName) {
  for (const auto& field : doc)
    if (strcasecmp(field.first.c_str(), strName.c_str()) == 0) return field.second;
  return std::string();
}

std::string SanitizeSearchTerm(const std::string& strTerm) {
  std::string out;
  out.reserve(std::min<size_t>(strTerm.size(), 512));
  for (size_t i = 0; i < strTerm.size();) {
    unsigned char c = static_cast<unsigned char>(strTerm[i]);
    // The lead byte gives the length of the UTF-8 character: 0xE5 means 3 bytes, which are copied
    // or left out together.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > strTerm.size()) break;
    if (n == 1 && (c < 0x20 || c == 0x7F || c == '[' || c == ']')) {
      ++i;
      continue;
    }
    // With 511 bytes in out, a 3-byte character would make 514, so the term ends at 511.
    if (out.size() + n > 512) break;
    out.append(strTerm, i, n);
    i += n;
  }
  return out;
}
