/*
 * Posts a sentence to the correction service with libcurl and reads the suggested revisions from
 * its JSON reply. GetSentenceRevisions calls RequestMaybeSentence, which encodes the text,
 * performs the transfer and hands back the body; the JSON is then checked level by level before
 * anything reaches the caller. Each request has its own curl handle, while the process shares one
 * global set-up that must succeed before a handle is made. The two callbacks move the bodies
 * between libcurl and state structs on the requesting function's stack.
 */
#include "ZMT/SentenceClient.h"

#include <curl/curl.h>
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "CodeTrans/STLCodeTrans.h"
#include "foundation/LastError.h"

namespace {

// libcurl's global state is set up once per process: doing it per request races with other threads.
class CCurlGlobal {
 public:
  // Concurrent first callers wait until the one initialization is over. A failure is remembered
  // and not retried, so later requests fail as well.
  bool Ready() {
    std::call_once(m_once, [this]() {
      const CURLcode rc = curl_global_init(CURL_GLOBAL_ALL);
      m_bReady = rc == CURLE_OK;
      if (!m_bReady) {
        char szMsg[256];
        snprintf(szMsg, sizeof szMsg, "curl_global_init() failed: %s\n", curl_easy_strerror(rc));
        LogError(szMsg);
      }
    });
    return m_bReady;
  }
  ~CCurlGlobal() {
    if (m_bReady) curl_global_cleanup();
  }

 private:
  std::once_flag m_once;
  bool m_bReady = false;
};

CCurlGlobal s_curlGlobal;

// A cursor over the request body. It owns nothing, so the string behind pData must outlive the
// transfer.
struct ReadState {
  const char* pData;
  size_t nLeft;
};

struct WriteState {
  std::string strBody;
  size_t nMax;
  bool bTooLong = false;
};

// libcurl calls this repeatedly, and each call hands over as much as fits and advances the cursor.
// Once nLeft is 0 it returns 0, which tells libcurl that the body has ended.
size_t CurlReadBody(char* pBuffer, size_t nSize, size_t nCount, void* pUser) {
  ReadState* p = static_cast<ReadState*>(pUser);
  size_t n = nSize * nCount;
  if (n > p->nLeft) n = p->nLeft;
  if (n > 0) memcpy(pBuffer, p->pData, n);
  p->pData += n;
  p->nLeft -= n;
  return n;
}

size_t CurlWriteBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
  WriteState* p = static_cast<WriteState*>(pUser);
  const size_t n = nSize * nCount;
  // Checked before appending, so strBody never exceeds nMax: at a limit of 1048576, 1048000 bytes
  // held plus 1000 new ones abort the transfer.
  if (p->strBody.size() + n > p->nMax) {
    p->bTooLong = true;
    return 0;  // aborts the transfer
  }
  p->strBody.append(pData, n);
  return n;
}

// A host name, IPv4 address or bracketed IPv6 address with an optional port: nothing that could
// carry a path, credentials or a second URL.
bool IsUsableAddress(const std::string& strAddress) {
  if (strAddress.empty() || strAddress.size() > 255) return false;
  for (char c : strAddress) {
    const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
    if (!bOk) return false;
  }
  return true;
}

std::string Head(const std::string& strText, size_t nMax) {
  return strText.size() <= nMax ? strText : strText.substr(0, nMax) + "...";
}

}  // namespace

// Bytes outside the unreserved set become %XX, so "a b" is sent as "a%20b" and a quote inside the
// sentence as %22, which cannot end the quoted text. The loop variable is unsigned because a
// negative char would give a negative index into kHex.
std::string SentenceRequestBody(const std::string& strSentence) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string strBody = "\"sentence\"=\"";
  for (unsigned char c : strSentence) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      strBody += static_cast<char>(c);
    } else {
      strBody += '%';
      strBody += kHex[c >> 4];
      strBody += kHex[c & 15];
    }
  }
  strBody += '"';
  return strBody;
}

bool RequestMaybeSentence(const SentenceServiceConfig& cfg, const char* pszSentence, bool bUtf8,
                          std::string& strReply) {
  strReply.clear();
  if (pszSentence == nullptr || *pszSentence == '\0') return false;
  if (!IsUsableAddress(cfg.strAddress)) {
    LogError("Unusable sentence service address " + Head(cfg.strAddress, 80));
    return false;
  }
  std::string strSentence = pszSentence;
  if (!bUtf8) AnsiToUtf8(pszSentence, strSentence);
  const std::string strBody = SentenceRequestBody(strSentence);
  const std::string strUrl = "http://" + cfg.strAddress + "/get_maybe_sentence";

  if (!s_curlGlobal.Ready()) return false;
  std::unique_ptr<CURL, void (*)(CURL*)> pCurl(curl_easy_init(), curl_easy_cleanup);
  if (!pCurl) return false;
  CURL* h = pCurl.get();
  // Both structs are handed to libcurl by address and must stay in place until curl_easy_perform
  // returns.
  ReadState read{strBody.data(), strBody.size()};
  WriteState write{std::string(), cfg.nMaxReplyBytes};
  // "Expect: 100-continue" would stall every longer body by a second on services that never answer it.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> pHeaders(curl_slist_append(nullptr, "Expect:"),
                                                               curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_URL, strUrl.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, CurlReadBody);
  curl_easy_setopt(h, CURLOPT_READDATA, &read);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlWriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &write);
  curl_easy_setopt(h, CURLOPT_VERBOSE, cfg.bVerbose ? 1L : 0L);
  // Announces the exact body length. As no POSTFIELDS are set, libcurl fetches the bytes through
  // CurlReadBody.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(strBody.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, pHeaders.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, cfg.nConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, cfg.nRequestTimeoutMs);
  // Keeps libcurl from using signals for its time-outs, which is unsuitable in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  // A redirect is not followed; its 3xx status is refused by the check for 200 below.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    char szMsg[256];
    // An oversized reply would otherwise show up as a general write error, since the callback
    // caused the abort.
    snprintf(szMsg, sizeof szMsg, "curl_easy_perform() failed: %s\n",
             write.bTooLong ? "reply too long" : curl_easy_strerror(rc));
    LogError(szMsg);
    return false;
  }
  long nStatus = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &nStatus);
  // libcurl counts an HTTP error page as a successful transfer, so the status needs its own check.
  if (nStatus != 200) {
    LogError("Sentence service answered HTTP status " + std::to_string(nStatus));
    return false;
  }
  if (write.strBody.empty()) return false;
  if (bUtf8) {
    strReply.swap(write.strBody);
  } else {
    Utf8ToAnsi(write.strBody.c_str(), strReply);
  }
  return true;
}

// True with an empty vector means that a sentence was predicted but carries no "detail"; an empty
// "pred_sentences" gives false without a log entry. Only the first prediction is read.
bool GetSentenceRevisions(const SentenceServiceConfig& cfg, const std::string& strSentence,
                          std::vector<SentenceRevision>& vRevisions) {
  vRevisions.clear();
  std::string strReply;
  if (!RequestMaybeSentence(cfg, strSentence.c_str(), true, strReply)) return false;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string strErrors;
  bool bParsed = false;
  try {
    bParsed = pReader->parse(strReply.data(), strReply.data() + strReply.size(), &root, &strErrors);
  } catch (const std::exception&) {
    bParsed = false;  // nesting beyond the reader's limit
  }
  if (!bParsed) {
    LogError("parse json string failed:" + Head(strReply, 200));
    return false;
  }
  auto refuse = [&](const char* pszWhy) {
    LogError(std::string("Sentence service reply refused: ") + pszWhy);
    return false;
  };
  // The type is tested before each lookup by name, because JsonCpp rejects such access on a value
  // that is neither an object nor null.
  if (!root.isObject()) return refuse("not an object");
  const Json::Value& pred = root["pred_sentences"];
  if (!pred.isArray()) return refuse("\"pred_sentences\" is no array");
  if (pred.empty()) return false;
  const Json::Value& first = pred[0];
  if (!first.isObject()) return refuse("predicted sentence is no object");
  const Json::Value& detail = first["detail"];
  if (detail.isNull()) return true;
  if (!detail.isArray()) return refuse("\"detail\" is no array");
  // Collected apart and swapped in at the end, so one bad entry refuses the whole reply and leaves
  // vRevisions empty.
  std::vector<SentenceRevision> vFound;
  for (const Json::Value& d : detail) {
    if (!d.isObject() || !d["org"].isString() || !d["revise"].isString()) return refuse("revision without texts");
    const Json::Value& s = d["start"];
    const Json::Value& e = d["end"];
    // A missing or null position is accepted and becomes 0 below; one that is present must be an
    // integer that fits an int, so "3" as a string is refused.
    if ((!s.isNull() && !s.isInt()) || (!e.isNull() && !e.isInt())) return refuse("revision positions");
    SentenceRevision r;
    r.org = d["org"].asString();
    r.revise = d["revise"].asString();
    r.start = s.isInt() ? s.asInt() : 0;
    r.end = e.isInt() ? e.asInt() : 0;
    vFound.push_back(std::move(r));
  }
  vRevisions.swap(vFound);
  return true;
}
