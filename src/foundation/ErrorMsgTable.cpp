/*
 * Keeps error messages and score pairs by code and moves them between a scrambled binary file, a
 * plain text table and JSON. The binary layout is a count, the code and message pairs, a second
 * count, then each code with its two floats; texts carry an 8-byte length in front. Load and Save
 * must agree on this order and on the scrambling. Load merges a file into what is held, while
 * Import starts the messages afresh. No lock guards the maps, so changes must not overlap lookups.
 */
#include "foundation/ErrorMsgTable.h"

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"

namespace {

// Repeating-key XOR, the key position restarting at 0 for every field; the same call unscrambles.
void Scramble(std::string& str) {
  for (size_t i = 0; i < str.size(); ++i) str[i] = static_cast<char>(str[i] ^ CErrorMsgTable::kScrambleKey[i % 8]);
}

// Closes the file on every early return of the functions that hold a FilePtr.
struct FileCloser {
  void operator()(FILE* fp) const {
    if (fp != nullptr) fclose(fp);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Reads the table file whole; every count and length is checked against what is left of it.
class Reader {
 public:
  // Only a reference is kept, so the vector must outlive the reader and stay unchanged while it is
  // used.
  explicit Reader(const std::vector<char>& vec) : m_vec(vec) {}
  bool U64(uint64_t& n) { return Raw(&n, 8); }
  bool F32(float& f) { return Raw(&f, 4); }
  bool Text(std::string& str) {
    uint64_t n = 0;
    // The length is compared as a 64-bit value before anything is copied: with 10 bytes left, a
    // length of 12 fails. A failed read may already have consumed the length, so callers stop at
    // the first failure.
    if (!U64(n) || n > CErrorMsgTable::kMaxTextLength || n > Left()) return false;
    str.assign(m_vec.data() + m_nPos, static_cast<size_t>(n));
    m_nPos += static_cast<size_t>(n);
    Scramble(str);
    return true;
  }
  // Cannot wrap below zero, because m_nPos moves only after a check that the bytes are there.
  size_t Left() const { return m_vec.size() - m_nPos; }

 private:
  bool Raw(void* p, size_t n) {
    if (n > Left()) return false;
    memcpy(p, m_vec.data() + m_nPos, n);  // the file is little-endian, as is the host
    m_nPos += n;
    return true;
  }
  const std::vector<char>& m_vec;
  size_t m_nPos = 0;
};

bool ReadWhole(const std::string& strPath, std::vector<char>& vec) {
  FilePtr fp(fopen(strPath.c_str(), "rb"));
  if (!fp) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp.get())) > 0) vec.insert(vec.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
  // partly read file is not taken for a whole one.
  return ferror(fp.get()) == 0;
}

bool WriteU64(FILE* fp, uint64_t n) { return fwrite(&n, 8, 1, fp) == 1; }
bool WriteText(FILE* fp, const std::string& str) {
  // Scrambling works in place, so a copy keeps the text in the map readable. It does not change
  // the length.
  std::string strCopy = str;
  Scramble(strCopy);
  return WriteU64(fp, strCopy.size()) &&
         (strCopy.empty() || fwrite(strCopy.data(), 1, strCopy.size(), fp) == strCopy.size());
}

// Splits a line at blanks and tabs.
std::vector<std::string> Fields(const std::string& strLine) {
  // A run of blanks counts as one separator, so an empty column cannot be expressed, and trailing
  // blanks add no field.
  std::vector<std::string> vec;
  size_t i = 0;
  while (i < strLine.size()) {
    while (i < strLine.size() && (strLine[i] == ' ' || strLine[i] == '\t')) ++i;
    size_t j = i;
    while (j < strLine.size() && strLine[j] != ' ' && strLine[j] != '\t') ++j;
    if (j > i) vec.push_back(strLine.substr(i, j - i));
    i = j;
  }
  return vec;
}

}  // namespace

// Everything is parsed into local maps first, so a damaged file changes nothing in the table.
// Within one file a repeated code keeps its last entry.
int CErrorMsgTable::Load(const std::string& strPath) {
  std::vector<char> vec;
  if (!ReadWhole(strPath, vec)) {
    ReportError("Fail read file " + strPath);
    return -1;
  }
  Reader rd(vec);
  std::map<std::string, std::string> mapMessage;
  std::map<std::string, ErrorScore> mapScore;
  bool bOk = true;
  uint64_t nCount = 0;
  // Each message takes at least 16 bytes and each score pair 16, so a count beyond that is damage.
  if (!rd.U64(nCount) || nCount > rd.Left() / 16) bOk = false;
  for (uint64_t i = 0; bOk && i < nCount; ++i) {
    std::string strCode, strMsg;
    if (!rd.Text(strCode) || !rd.Text(strMsg)) {
      bOk = false;
      break;
    }
    mapMessage[strCode] = strMsg;
  }
  if (bOk && (!rd.U64(nCount) || nCount > rd.Left() / 16)) bOk = false;
  for (uint64_t i = 0; bOk && i < nCount; ++i) {
    std::string strCode;
    ErrorScore sc;
    if (!rd.Text(strCode) || !rd.F32(sc.each_score) || !rd.F32(sc.max_score)) {
      bOk = false;
      break;
    }
    mapScore[strCode] = sc;
  }
  if (!bOk) {
    ReportError("Fail read file " + strPath);
    return -1;
  }
  // Codes from the file overwrite entries of the same code; others already held stay.
  for (auto& kv : mapMessage) m_mapMessage[kv.first] = kv.second;
  for (auto& kv : mapScore) m_mapScore[kv.first] = kv.second;
  return 1;
}

int CErrorMsgTable::Save(const std::string& strPath) const {
  // Written beside the target and renamed at the end, so a failed save keeps the previous table.
  const std::string strTemp = strPath + ".tmp";
  FilePtr fp(fopen(strTemp.c_str(), "wb"));
  if (!fp) {
    ReportError("Fail write file " + strPath);
    return -1;
  }
  bool bOk = WriteU64(fp.get(), m_mapMessage.size());
  // After the first failed write the && chain skips all further ones.
  for (auto& kv : m_mapMessage) bOk = bOk && WriteText(fp.get(), kv.first) && WriteText(fp.get(), kv.second);
  bOk = bOk && WriteU64(fp.get(), m_mapScore.size());
  for (auto& kv : m_mapScore) {
    bOk = bOk && WriteText(fp.get(), kv.first) && fwrite(&kv.second.each_score, 4, 1, fp.get()) == 1 &&
          fwrite(&kv.second.max_score, 4, 1, fp.get()) == 1;
  }
  // Closing flushes buffered data, so its result counts as a write result. It stands on the left
  // so that the file is closed even after an earlier failure, and release() prevents a second
  // close.
  bOk = (fclose(fp.release()) == 0) && bOk;
  // An incomplete temporary file is never renamed over the target; on either failure it is
  // removed.
  if (!bOk || rename(strTemp.c_str(), strPath.c_str()) != 0) {
    remove(strTemp.c_str());
    ReportError("Fail write file " + strPath);
    return -1;
  }
  return static_cast<int>(m_mapMessage.size());
}

int CErrorMsgTable::Import(const std::string& strTextPath) {
  FilePtr fp(fopen(strTextPath.c_str(), "rb"));
  if (!fp) {
    ReportError("Fail read file " + strTextPath);
    return -1;
  }
  // Done only after the file has opened, so a missing file leaves the table as it was.
  m_mapMessage.clear();
  std::string strLine;
  ReadTableLine(fp.get(), strLine);  // header
  while (ReadTableLine(fp.get(), strLine)) {
    // The columns are code, message, each_score and max_score: "E01 Bad_date 0.5 2" gives 0.5 and
    // 2. Columns are split at blanks, so a message cannot contain any.
    std::vector<std::string> vec = Fields(strLine);
    if (vec.empty()) continue;
    ErrorScore sc;
    if (vec.size() > 2) sc.each_score = strtof(vec[2].c_str(), nullptr);
    if (vec.size() > 3) sc.max_score = strtof(vec[3].c_str(), nullptr);
    m_mapMessage[vec[0]] = vec.size() > 1 ? vec[1] : std::string();
    m_mapScore[vec[0]] = sc;
  }
  // Counts distinct codes; a code repeated in the text counts once, with its last line kept.
  return static_cast<int>(m_mapMessage.size());
}

// A found message is returned as a pointer into the map, valid until that entry is changed or
// removed by Load or Import. For an unknown code the caller gets the thread's error text, fetched
// right after the report.
const char* CErrorMsgTable::GetMessage(const std::string& strCode) const {
  auto it = m_mapMessage.find(strCode);
  if (it != m_mapMessage.end()) return it->second.c_str();
  ReportError("Wrong text id " + strCode);
  return GetLastErrorThreadCopy();
}

// An unknown code gives 0 for both scores and, unlike GetMessage, reports nothing.
float CErrorMsgTable::GetScores(const std::string& strCode, float& fMax) const {
  auto it = m_mapScore.find(strCode);
  if (it == m_mapScore.end()) {
    fMax = 0;
    return 0;
  }
  fMax = it->second.max_score;
  return it->second.each_score;
}

// Runs over the messages in code order, so a code that has only scores does not appear. The
// returned pointer is valid until the same thread calls this again, on whichever table.
const char* CErrorMsgTable::ToJson() {
  Json::Value arr(Json::arrayValue);
  for (auto& kv : m_mapMessage) {
    Json::Value obj(Json::objectValue);
    float fMax = 0;
    float fEach = GetScores(kv.first, fMax);
    obj["each_score"] = fEach;
    obj["max_score"] = fMax;
    obj["id"] = kv.first;
    obj["msg"] = kv.second;
    arr.append(obj);
  }
  Json::StreamWriterBuilder builder;
  // One text per thread: two hosts' threads asking at once must not share it.
  thread_local std::string t_sJson;
  t_sJson = Json::writeString(builder, arr);
  return t_sJson.c_str();
}
