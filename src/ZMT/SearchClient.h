// Client of the full-text search servers that the audit commands ask about cited standards: the framed TCP
// request, the compressed reply, and the reply's documents of named fields.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct SearchServer {
  std::string host;  // host name or address
  int port = 0;
  // Time limits in milliseconds: the connection, the reply's first byte, a pause inside the reply, and the
  // whole request.
  int connectMs = 2000;
  int firstByteMs = 5000;
  int idleMs = 1000;
  int requestMs = 10000;
};

// The two servers of "SearchAgent.xml": the argument server and the clause server.
struct SearchAgentConfig {
  SearchServer argument;
  SearchServer clause;
};

using SearchDocument = std::vector<std::pair<std::string, std::string>>;

// Reads "SearchAgent.xml" (missing elements give "" and port 0; the optional time limits
// "ConnectTimeoutMs", "FirstByteTimeoutMs", "IdleTimeoutMs", "RequestTimeoutMs" apply to both servers).
// false when the file cannot be read.
bool LoadSearchAgentConfig(const std::string& strPath, SearchAgentConfig& config);

// The request body: the two request words and the query's length, big-endian, then the query.
std::string BuildSearchRequest(int nFirstWord, int nSecondWord, const std::string& strQuery);

// Largest reply block and largest decompressed reply accepted.
constexpr size_t kMaxSearchReply = 8u << 20;
constexpr size_t kMaxSearchText = 32u << 20;

// Sends the query and decodes the reply into strReply. false on any failure, with the reason in the
// last-error text and the error log.
bool QuerySearchServer(const std::string& strQuery, int nFirstWord, int nSecondWord, const SearchServer& server,
                       std::string& strReply);

// The documents of a reply; returns its "Return-Number" (the documents read may be fewer) and sets the total
// from "Total-Number". With bHtml the field texts are decoded from HTML.
int ParseSearchResult(const std::string& strReply, std::vector<SearchDocument>& docs, int& nTotal, bool bHtml);

// The text of the first field so named, without regard to case; "" when none.
std::string GetDocField(const SearchDocument& doc, const std::string& strName);

// A term taken from a document for a query: the query language's brackets and control characters are
// dropped (they would rewrite the query), and the term is cut to 512 bytes on a character boundary.
std::string SanitizeSearchTerm(const std::string& strTerm);
constexpr size_t kMaxSearchQuery = 4096;
