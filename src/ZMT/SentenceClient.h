// Client of the sentence-correction service: POST "http://<address>/get_maybe_sentence" with the body
// "sentence"="<percent-encoded UTF-8 text>", and the revisions of its JSON reply.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct SentenceRevision {
  std::string org;     // the text to replace
  std::string revise;  // its replacement
  int start = 0;       // positions given by the service (kept, not used)
  int end = 0;
};

struct SentenceServiceConfig {
  std::string strAddress;              // host or address, optionally ":port" (the switch SpellCheckIP)
  long nConnectTimeoutMs = 2000;
  long nRequestTimeoutMs = 5000;       // the whole request
  size_t nMaxReplyBytes = 1 << 20;     // a longer reply is refused
  bool bVerbose = false;               // libcurl's transfer trace copies the document text to stderr
};

// The reply body, false when the sentence is empty, the address is unusable or the request fails
// (failures go to the error log). A text that is not UTF-8 is sent converted from GBK and the reply
// converted back.
bool RequestMaybeSentence(const SentenceServiceConfig& cfg, const char* pszSentence, bool bUtf8,
                          std::string& strReply);
// The revisions of the first predicted sentence (vector emptied first); true when the reply held at
// least one predicted sentence.
bool GetSentenceRevisions(const SentenceServiceConfig& cfg, const std::string& strSentence,
                          std::vector<SentenceRevision>& vRevisions);
// The request body for a sentence (UTF-8).
std::string SentenceRequestBody(const std::string& strSentence);
