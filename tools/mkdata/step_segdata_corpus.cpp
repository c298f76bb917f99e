// The corpus statistics as text: UTF-8, one record a line, fields separated by tabs, "#" lines are
// comments. The long tables are gzip files (fixed header, no time stamp), the rest plain text.
#include "step_segdata_corpus.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "foundation/FileBounds.h"

namespace segdata {

namespace {

// Both SaveCorpusStats and LoadCorpusStats build their paths from these names, and the loader also
// puts the bare name into its error texts, so a rename here changes both directions at once.
const char* const kCounts = "corpus_counts.txt";
const char* const kWords = "corpus_words.tsv.gz";
const char* const kPairs = "corpus_pairs.tsv.gz";
const char* const kSplits = "corpus_splits.tsv.gz";
const char* const kRoles = "corpus_roles.tsv.gz";

// Compresses in a single deflate call, so the output buffer must hold the whole result before the
// call. Any return code but Z_STREAM_END means the stream was not finished, and the caller must
// not use strOut.
bool Gzip(const std::string& strIn, std::string& strOut) {
  z_stream z;
  memset(&z, 0, sizeof z);
  // 15 + 16: a gzip wrapper; zlib writes its header with no name and a zero time.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound gives the worst-case size for these settings. With that much room one Z_FINISH
  // call can end the stream, and no output loop is needed.
  strOut.resize(deflateBound(&z, strIn.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(strIn.data()));
  z.avail_in = static_cast<uInt>(strIn.size());
  z.next_out = reinterpret_cast<Bytef*>(&strOut[0]);
  z.avail_out = static_cast<uInt>(strOut.size());
  const int rc = deflate(&z, Z_FINISH);
  // The buffer was sized for the worst case; total_out is what deflate really wrote. Without the
  // cut the file would carry unused bytes after the gzip stream.
  strOut.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Accepts only the gzip wrapper (15 + 16), not raw or zlib-wrapped data. Output is collected in
// pieces of up to 64 KiB until the stream's end mark is reached.
bool Gunzip(const std::string& strIn, std::string& strOut) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(strIn.data()));
  z.avail_in = static_cast<uInt>(strIn.size());
  strOut.clear();
  char buf[1 << 16];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Cut-off or empty input ends here: with no more input inflate can make no progress and
    // returns Z_BUF_ERROR, so the loop cannot spin and the function returns false.
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    strOut.append(buf, sizeof buf - z.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Commit is called whether or not the write succeeded and is told the outcome; its own result
// decides, so a failure to finish the file is reported like a failed write. Empty strBytes counts
// as written, since 0 bytes out of 0 match.
bool WriteReplacing(const std::string& strPath, const std::string& strBytes) {
  lumarik_file::CReplaceFile f(strPath);
  const bool bWritten = f.Get() && fwrite(strBytes.data(), 1, strBytes.size(), f.Get()) == strBytes.size();
  if (!f.Commit(bWritten)) {
    fprintf(stderr, "mkdata: cannot write %s\n", strPath.c_str());
    return false;
  }
  return true;
}

// The records of a table: its lines split at tabs, comments and empty lines left out.
bool ReadTable(const std::string& strPath, bool bGzip, size_t nFields, std::vector<std::vector<std::string>>& vOut) {
  std::string strRaw, strText;
  if (!ReadWhole(strPath, strRaw)) {
    fprintf(stderr, "mkdata: cannot read %s (data/segdata/regenerate_corpus_stats.sh writes it)\n", strPath.c_str());
    return false;
  }
  if (!bGzip) strText.swap(strRaw);
  else if (!Gunzip(strRaw, strText)) {
    fprintf(stderr, "mkdata: %s is not a whole gzip file\n", strPath.c_str());
    return false;
  }
  size_t i = 0;
  for (int nLine = 1; i < strText.size(); ++nLine) {
    size_t e = strText.find('\n', i);
    // A last line without a newline still counts: e becomes the text size, i goes one past it, and
    // the loop ends.
    if (e == std::string::npos) e = strText.size();
    const std::string l = strText.substr(i, e - i);
    i = e + 1;
    if (l.empty() || l[0] == '#') continue;
    std::vector<std::string> f;
    // Empty fields are kept: "a\t\t3" gives three fields, the middle one empty, and a trailing tab
    // adds an empty last field. The count check below thus sees the columns as written.
    for (size_t a = 0;;) {
      size_t t = l.find('\t', a);
      f.push_back(l.substr(a, t == std::string::npos ? std::string::npos : t - a));
      if (t == std::string::npos) break;
      a = t + 1;
    }
    if (f.size() != nFields) {
      fprintf(stderr, "mkdata: %s:%d: %zu fields, %zu expected\n", strPath.c_str(), nLine, f.size(), nFields);
      return false;
    }
    vOut.push_back(std::move(f));
  }
  return true;
}

// The whole string must be a number of zero or more: "12" passes, "12x" fails because strtoll
// stops at the x, and "-3" fails the sign test. For an empty string n is left untouched.
bool ParseCount(const std::string& s, int64_t& n) {
  if (s.empty()) return false;
  char* pEnd = nullptr;
  n = strtoll(s.c_str(), &pEnd, 10);
  return *pEnd == '\0' && n >= 0;
}

}  // namespace

// Unset, empty and exactly "0" mean no; any other value, even "no", means yes.
bool RegenerateCorpusStats() {
  const char* p = getenv("LUMARIK_SEGDATA_REGENERATE");
  return p && *p && std::string(p) != "0";
}

// Every text is built in memory before the first file is written, so a token that cannot be
// converted leaves the existing files as they were. A write failure stops the chain, but files
// already replaced keep their new content.
bool SaveCorpusStats(const std::string& strDir, const CorpusStats& st) {
  CGbkToUtf8 utf;
  bool bOk = true;
  auto U = [&](const std::string& g) {
    std::string u;
    if (!utf.Convert(g, u)) bOk = false;
    return u;
  };
  const std::string strHead =
      "# Counts of the segmented People's Daily corpus (January and February 1998), parts 1 to 4 only;\n"
      "# written by data/segdata/regenerate_corpus_stats.sh.\n";
  std::string strCounts = strHead + "sentences\t" + std::to_string(st.nSentences) + "\nother_tokens\t" +
                          std::to_string(st.nOtherTokens) + "\n# person-role transitions: role, next role, count\n";
  for (const auto& [k, n] : st.mapRoleTrans)
    strCounts += "trans\t" + std::to_string(k.first) + "\t" + std::to_string(k.second) + "\t" + std::to_string(n) + "\n";
  std::string strWords = strHead + "# token, count\n";
  for (const auto& [w, n] : st.mapWords) strWords += U(w) + "\t" + std::to_string(n) + "\n";
  std::string strPairs = strHead + "# token, next token (始##始 and 末##末 stand for the sentence's start and end), count\n";
  for (const auto& [k, n] : st.mapPairs) strPairs += U(k.first) + "\t" + U(k.second) + "\t" + std::to_string(n) + "\n";
  std::string strSplits = strHead + "# jieba word of two or more characters that the corpus never writes whole, times it writes it as 2 to 4 tokens\n";
  for (const auto& [w, n] : st.mapSplits) strSplits += U(w) + "\t" + std::to_string(n) + "\n";
  std::string strRoles = strHead + "# token, person role (1 surname, 4 given name), count\n";
  for (const auto& [k, n] : st.mapRoles) strRoles += U(k.first) + "\t" + std::to_string(k.second) + "\t" + std::to_string(n) + "\n";
  if (!bOk) {
    fprintf(stderr, "mkdata: a corpus token has no UTF-8 form\n");
    return false;
  }
  const std::string d = strDir + "/";
  std::string z;
  return WriteReplacing(d + kCounts, strCounts) && Gzip(strWords, z) && WriteReplacing(d + kWords, z) &&
         Gzip(strPairs, z) && WriteReplacing(d + kPairs, z) && Gzip(strSplits, z) && WriteReplacing(d + kSplits, z) &&
         Gzip(strRoles, z) && WriteReplacing(d + kRoles, z);
}

// Bad tokens and counts do not stop the reading: the first one is kept in strBad and reported at
// the end. After a false return st may be partly filled and must not be used.
bool LoadCorpusStats(const std::string& strDir, CorpusStats& st) {
  st = CorpusStats();
  CGbk gbk;
  const std::string d = strDir + "/";
  std::string strBad;
  // An empty token is refused too, although ReadTable lets an empty field through. strPath is the
  // bare file name, because the final message puts strDir before it.
  auto G = [&](const std::string& u, const std::string& strPath) {
    std::string g;
    if ((!gbk.Convert(u, g) || g.empty()) && strBad.empty()) strBad = strPath + ": no GBK form for \"" + u + "\"";
    return g;
  };
  auto N = [&](const std::string& s, const std::string& strPath) {
    int64_t n = 0;
    if (!ParseCount(s, n) && strBad.empty()) strBad = strPath + ": bad count \"" + s + "\"";
    return n;
  };
  {
    const std::string p = d + kCounts;
    std::vector<std::string> vLines;
    if (!ReadLines(p, vLines)) {
      fprintf(stderr, "mkdata: cannot read %s (data/segdata/regenerate_corpus_stats.sh writes it)\n", p.c_str());
      return false;
    }
    bool bSent = false;
    // Only the sentences line is required. A line of unknown kind or wrong field count is an
    // error, so a new kind of record in SaveCorpusStats needs its branch here as well.
    for (const std::string& l : vLines) {
      if (l.empty() || l[0] == '#') continue;
      const std::vector<std::string> f = SplitBlank(l);
      if (f.size() == 2 && f[0] == "sentences") {
        st.nSentences = N(f[1], kCounts);
        bSent = true;
      } else if (f.size() == 2 && f[0] == "other_tokens") {
        st.nOtherTokens = N(f[1], kCounts);
      } else if (f.size() == 4 && f[0] == "trans") {
        st.mapRoleTrans[{atoi(f[1].c_str()), atoi(f[2].c_str())}] = N(f[3], kCounts);
      } else if (strBad.empty()) {
        strBad = std::string(kCounts) + ": unknown line \"" + l + "\"";
      }
    }
    if (!bSent && strBad.empty()) strBad = std::string(kCounts) + ": no sentence count";
  }
  std::vector<std::vector<std::string>> v;
  if (!ReadTable(d + kWords, true, 2, v)) return false;
  // Repeated tokens add up: rows with counts 3 and 4 for one token give 7. The same holds for the
  // tables below, while a repeated line in the counts file replaces the earlier value.
  for (const auto& f : v) st.mapWords[G(f[0], kWords)] += N(f[1], kWords);
  // Needed because ReadTable appends: left-over two-field rows would be read at f[2] by the pairs
  // loop, past their end.
  v.clear();
  if (!ReadTable(d + kPairs, true, 3, v)) return false;
  for (const auto& f : v) st.mapPairs[{G(f[0], kPairs), G(f[1], kPairs)}] += N(f[2], kPairs);
  v.clear();
  if (!ReadTable(d + kSplits, true, 2, v)) return false;
  for (const auto& f : v) st.mapSplits[G(f[0], kSplits)] += N(f[1], kSplits);
  v.clear();
  if (!ReadTable(d + kRoles, true, 3, v)) return false;
  for (const auto& f : v) st.mapRoles[{G(f[0], kRoles), atoi(f[1].c_str())}] += N(f[2], kRoles);
  if (!strBad.empty()) {
    fprintf(stderr, "mkdata: %s/%s\n", strDir.c_str(), strBad.c_str());
    return false;
  }
  return true;
}

}  // namespace segdata
