/*
 * Keeps check templates as texts in docTemplate.dat and finds them through a dictionary, a word
 * list and an index of records and buckets held in memory. A lookup turns its values into word
 * ids, intersects two bucket lists and compares area and argument on the records that remain.
 * Changes are collected in m_vecEntry, a working copy of the live records; WriteIndexFiles builds
 * a staged index from it in temporary files, which are renamed into place before TakeStaged makes
 * it current. A newly imported template is therefore out of reach of lookups until Save or
 * CompactData has run. Methods whose names end in Locked expect the caller to hold m_mutex.
 */
#include "Checker/DocTemplateStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <ctime>
#include <filesystem>

#include <json/json.h>

#include "Docx/Escape.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {
// Zero means the real clock. The value is shared by the whole process, so a fixed time applies to
// each store in it, and SetFixedTime(0) returns to the clock.
std::atomic<int64_t> s_nFixedTime{0};
int64_t StampTime() {
  int64_t n = s_nFixedTime.load();
  return n != 0 ? n : (int64_t)time(nullptr);
}
}  // namespace

void CDocTemplateStore::SetFixedTime(int64_t nTime) { s_nFixedTime = nTime; }

namespace {

// An empty organization, area or argument is a value of its own: it is stored as this word, which
// no typed text holds, so that it never falls into a neighbour's bucket.
const char kEmptyWord[] = "\x1f";
std::string Encode(const std::string& s) { return s.empty() ? std::string(kEmptyWord) : s; }
// A null word and the stored marker both read as empty text, so callers of WordOf cannot tell an
// unknown id from an empty value.
std::string Decode(const char* psz) {
  if (psz == nullptr || strcmp(psz, kEmptyWord) == 0) return std::string();
  return psz;
}

// One line "  \"key\": \"value\"" of the template text.
void JsonLine(std::string& s, const char* pszKey, const std::string& strValue, bool bLast) {
  s += "  \"";
  s += pszKey;
  // The value must be escaped because the template XML holds quotes and line breaks that would
  // otherwise end the JSON string early.
  s += "\": \"" + JsonEscape(strValue) + "\"";
  if (!bLast) s += ",";
  s += "\r\n";
}

bool RenameAll(const std::vector<std::pair<std::string, std::string>>& v) {
  bool bOk = true;
  for (const auto& p : v)
    if (rename(p.first.c_str(), p.second.c_str()) != 0) {
      ReportError("Fail writing file " + p.second);
      bOk = false;
    }
  return bOk;
}

// Removes only the temporary names, the first of each pair, so the files in use stay as they were.
// A temporary that was never created just makes remove fail, which is ignored.
void RemoveTemps(const std::vector<std::pair<std::string, std::string>>& v) {
  for (const auto& p : v) remove(p.first.c_str());
}

// The temporary lies beside its target, so the rename stays within one file system and replaces
// the target in one step. The process id keeps two processes from writing the same temporary.
std::string TempName(const std::string& strPath) { return strPath + ".part" + std::to_string((long)getpid()); }

// The word dictionary folds blanks and drops tabs, so a value such as "A\tB" or "A  B" would be
// saved under an id that no search finds again, and the next load would fail as a whole.
bool HasControlBytes(const std::string& s) {
  // The bytes are read as unsigned so that those from 0x80 up, which GBK text consists of, pass;
  // as signed chars they would be negative and count as below 0x20. The marker for an empty value,
  // 0x1f, is caught here, so no typed value can pose as it.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The value comes back as itself through a dictionary and word list of its own.
bool RoundTrips(const std::string& strWord) {
  // The trial uses a throwaway dictionary and list, so a refused value leaves no trace in the
  // store. If "A  B" is folded to "A B", the word read back differs from the input and the result
  // is false.
  CPDAT dict(PDAT_MODE_BYTES);
  dict.Reset();
  if (dict.AddWord(strWord.c_str()) < 0) return false;
  dict.Build();
  CWordList list(false, &dict);
  list.AddWord(strWord.c_str());
  list.Build();
  const int nId = dict.Search(strWord.c_str());
  const char* psz = nId >= 0 ? list.GetWord(nId) : nullptr;
  return psz != nullptr && strWord == psz;
}

// For the last-error text: the value with its control bytes shown as escapes.
std::string Shown(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c >= 0x20 && c != 0x7f) {
      r += (char)c;
      continue;
    }
    // An escape takes four characters and the terminator, so eight bytes are enough; a tab becomes
    // \x09.
    char sz[8];
    snprintf(sz, sizeof sz, "\\x%02x", c);
    r += sz;
  }
  return r;
}

}  // namespace

// A failed load does not stop construction: the store is then empty, and LoadFailed tells whether
// index files were present but unreadable.
CDocTemplateStore::CDocTemplateStore(const std::string& strFolder) : m_sPath(strFolder) {
  m_strPool.Init();
  m_intArray.Init();
  Load();
}

CDocTemplateStore::~CDocTemplateStore() {
  if (m_fpData != nullptr) fclose(m_fpData);
}

std::string CDocTemplateStore::FilePath(const char* pszName) const { return JoinPath(m_sPath, pszName); }

// Drops everything the lookups use and leaves both arrays initialised for reading again. The
// working copy m_vecEntry is not touched, so LoadLocked clears it separately.
void CDocTemplateStore::ClearIndex() {
  m_pIndex.clear();
  m_nIndexCount = 0;
  m_pBucket.clear();
  m_nBucketCount = 0;
  m_pDict.reset();
  m_pWordList.reset();
  m_intArray.Free();
  m_intArray.Init();
  m_strPool.Free();
  m_strPool.Init();
}

// Opens the data file once and keeps the handle for reading and appending. Mode "ab+" creates a
// missing file, allows reads at any offset and puts each write at the end. An error from creating
// the folder is not checked because fopen then fails and gives false.
bool CDocTemplateStore::OpenData() {
  if (m_fpData != nullptr) return true;
  std::error_code ec;
  std::filesystem::create_directories(m_sPath, ec);
  m_fpData = fopen(FilePath("docTemplate.dat").c_str(), "ab+");
  return m_fpData != nullptr;
}

// Like the other Refuse methods, returns true when the request must stop, with the reason left as
// the last error. The type is also a bucket number, so a value outside the range would land in the
// organization buckets or before the first bucket.
bool CDocTemplateStore::RefuseDocType(int nDocType) const {
  if (nDocType >= 0 && nDocType < kTemplateDocTypes) return false;
  ReportError("Template report type must lie between 0 and 19: " + std::to_string(nDocType));
  return true;
}

bool CDocTemplateStore::RefuseValues(const std::string& strOrganization, const std::string& strArea,
                                      const std::string& strArgument) const {
  for (const std::string* p : {&strOrganization, &strArea, &strArgument}) {
    // An empty value is skipped because its stored form is itself a control byte, which the next
    // test would refuse.
    if (p->empty()) continue;
    if (HasControlBytes(*p)) {
      ReportError("Template organization, area and argument may not hold control characters: \"" + Shown(*p) + "\"");
      return true;
    }
    if (!RoundTrips(Encode(*p))) {
      ReportError("Template value cannot be stored as it is: \"" + *p + "\"");
      return true;
    }
  }
  return false;
}

// Guards each writing path. After a failed load the index in memory is empty, and saving it would
// replace the files on disk with an index that knows none of their templates.
bool CDocTemplateStore::RefuseBroken() const {
  if (!m_bLoadFailed) return false;
  ReportError("The template files in " + m_sPath + " could not be read; they are left as they are");
  return true;
}

bool CDocTemplateStore::LoadFailed() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_bLoadFailed;
}

int CDocTemplateStore::Load() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int nResult = LoadLocked();
  // A fresh folder has none of the index files; the first import creates them.
  bool bAny = false;
  // docTemplate.dat is left out of the list: a folder holding only that file counts as fresh, as
  // OpenData may create it before any index has been saved.
  for (const char* psz : {"docTemplate.pdat", "docTemplate.wordlist", "docTemplate.index"}) {
    struct stat st;
    if (stat(FilePath(psz).c_str(), &st) == 0) bAny = true;
  }
  m_bLoadFailed = nResult != 1 && bAny;
  return nResult;
}

// Reads all parts into locals and moves them into the members only after the checks, so a failure
// leaves an empty index and not a mix of old and new. Returns 1, or -1 for the dictionary, -2 for
// the word list and -3 for the data or index file.
int CDocTemplateStore::LoadLocked() {
  ClearIndex();
  m_vecEntry.clear();
  m_bEntriesBuilt = false;
  if (m_fpData != nullptr) {
    fclose(m_fpData);
    m_fpData = nullptr;
  }
  const std::string strPdat = FilePath("docTemplate.pdat");
  std::unique_ptr<CPDAT> pDict(new CPDAT(PDAT_MODE_BYTES));
  if (!pDict->Load(strPdat.c_str())) {
    ReportError("Fail reading file " + strPdat);
    return -1;
  }
  const std::string strList = FilePath("docTemplate.wordlist");
  std::unique_ptr<CWordList> pList(new CWordList(false));
  if (!pList->Load(strList.c_str())) {
    ReportError("Fail reading file " + strList);
    return -2;
  }
  const std::string strDat = FilePath("docTemplate.dat");
  struct stat st;
  // The stat has to come before OpenData, whose append mode would create a missing data file and
  // hide the loss. Its size is also the limit for the record offsets below.
  if (stat(strDat.c_str(), &st) != 0 || !OpenData()) {
    ReportError("Fail reading file " + strDat);
    return -3;
  }
  const uint64_t nDatSize = (uint64_t)st.st_size;
  const std::string strIndex = FilePath("docTemplate.index");
  FILE* fp = fopen(strIndex.c_str(), "rb");
  bool bOk = fp != nullptr;
  uint64_t nRecords = 0, nBuckets = 0;
  std::vector<TemplateIndexRecord> vRecords;
  std::vector<TemplateBucket> vBuckets;
  // The count is checked against the bytes left in the file before the resize, so a damaged count
  // cannot ask for a huge allocation. With 100 bytes left, at most two records of 48 bytes are
  // accepted.
  if (bOk) bOk = fread(&nRecords, 8, 1, fp) == 1 && nRecords <= (uint64_t)lumarik_file::RemainingBytes(fp) / 48;
  if (bOk) {
    vRecords.resize(nRecords);
    bOk = nRecords == 0 || fread(vRecords.data(), 48, nRecords, fp) == nRecords;
  }
  if (bOk) bOk = fread(&nBuckets, 8, 1, fp) == 1 && nBuckets <= (uint64_t)lumarik_file::RemainingBytes(fp) / 16;
  if (bOk) {
    vBuckets.resize(nBuckets);
    bOk = nBuckets == 0 || fread(vBuckets.data(), 16, nBuckets, fp) == nBuckets;
  }
  if (bOk) bOk = m_intArray.Read(fp) && m_strPool.Read(fp);
  if (fp != nullptr) fclose(fp);
  // Everything the records and buckets point at must lie inside what was read.
  const uint64_t nWords = (uint64_t)std::max(0, pDict->GetCount());
  // Buckets come in three groups: one per report type, one per word as organization, and one per
  // word as area or argument. Five words therefore need kTemplateDocTypes + 10 buckets, and
  // another number means the dictionary and the index do not belong together.
  if (bOk) bOk = nBuckets == 2 * nWords + kTemplateDocTypes;
  for (size_t i = 0; bOk && i < vRecords.size(); ++i) {
    const TemplateIndexRecord& r = vRecords[i];
    // A deleted record carries no usable offsets or ids, so only live records are checked.
    if (r.docType == -1) continue;
    // The length is compared with nDatSize - r.offset and not added to the offset, since the sum
    // of two damaged 64-bit values could wrap round and pass. The offset test before it keeps the
    // subtraction from going below zero.
    bOk = r.docType >= 0 && r.docType < kTemplateDocTypes && r.offset <= nDatSize && r.length <= nDatSize - r.offset &&
          r.organization < nWords && r.area < nWords && r.argument < nWords;
  }
  for (size_t i = 0; bOk && i < vBuckets.size(); ++i) {
    const TemplateBucket& b = vBuckets[i];
    bOk = b.start >= 0 && b.start <= b.end && b.end <= m_intArray.GetCount() && b.count == (uint64_t)(b.end - b.start);
    // Each number in a bucket's range is a record position, so it has to be below the record count
    // before a lookup may follow it.
    for (int32_t k = b.start; bOk && k < b.end; ++k) bOk = (uint64_t)m_intArray.Get(k) < nRecords;
  }
  if (!bOk) {
    ClearIndex();
    ReportError("Fail reading file " + strIndex);
    return -3;
  }
  m_pIndex.swap(vRecords);
  m_nIndexCount = nRecords;
  m_pBucket.swap(vBuckets);
  m_nBucketCount = nBuckets;
  m_pDict = std::move(pDict);
  m_pWordList = std::move(pList);
  return 1;
}

int CDocTemplateStore::WordId(const std::string& strWord) const {
  if (!m_pDict) return -1;
  const std::string s = Encode(strWord);
  return m_pDict->Search(s.c_str());
}

std::string CDocTemplateStore::WordOf(uint32_t nId) const {
  return m_pWordList ? Decode(m_pWordList->GetWord((int)nId)) : std::string();
}

// Gives the record numbers of one bucket, and an empty list for a bucket number out of range. The
// numbers are in ascending order because WriteIndexFiles sorts them, which set_intersection in the
// callers relies on.
void CDocTemplateStore::BucketList(long long nBucket, std::vector<int>& vOut) const {
  vOut.clear();
  if (nBucket < 0 || (uint64_t)nBucket >= m_nBucketCount || (size_t)nBucket >= m_pBucket.size()) return;
  const TemplateBucket& b = m_pBucket[nBucket];
  IntRange range;
  range.nStart = b.start;
  range.nEnd = b.end;
  m_intArray.CopyRange(range, vOut);
}

int CDocTemplateStore::FindTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                    const std::string& strArgument, bool bStrict) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return FindLocked(nDocType, strOrganization, strArea, strArgument, bStrict);
}

// Returns the first live record whose four keys match, or -1. Only the report type and
// organization buckets narrow the search; area and argument are compared by id on each candidate.
int CDocTemplateStore::FindLocked(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                  const std::string& strArgument, bool bStrict) const {
  int nOrg = WordId(strOrganization), nArea = WordId(strArea), nArg = WordId(strArgument);
  if (!bStrict) {
    // The fallback to "*" applies only to a value the dictionary does not hold at all. A value
    // known from some other template keeps its own id, even if no template combines it with the
    // other keys.
    const int nAny = WordId("*");
    if (nOrg < 0) nOrg = nAny;
    if (nArea < 0) nArea = nAny;
    if (nArg < 0) nArg = nAny;
  }
  // The word count is recovered from the bucket layout: kTemplateDocTypes + 10 buckets give 10 / 2
  // = 5 words. With no index loaded it is 0, so no organization bucket is looked up.
  const long long nWords = (long long)(m_nBucketCount >= (uint64_t)kTemplateDocTypes
                                           ? (m_nBucketCount - kTemplateDocTypes) / 2
                                           : 0);
  std::vector<int> vOrg, vType, vBoth;
  if (nOrg >= 0 && nOrg < nWords) BucketList(kTemplateDocTypes + nOrg, vOrg);
  if (nDocType >= 0 && nDocType < kTemplateDocTypes) BucketList(nDocType, vType);
  std::set_intersection(vOrg.begin(), vOrg.end(), vType.begin(), vType.end(), std::back_inserter(vBoth));
  // A loose search may drop the report type or the organization, but only when that one has no
  // records at all. If both lists hold records and share none, such as {0, 2} and {1}, the result
  // stays empty and no template matches.
  if (!bStrict && vBoth.empty()) {
    if (vType.empty())
      vBoth = vOrg;
    else if (vOrg.empty())
      vBoth = vType;
  }
  for (int nRec : vBoth) {
    if (nRec < 0 || (size_t)nRec >= m_pIndex.size()) continue;
    const TemplateIndexRecord& r = m_pIndex[nRec];
    if (r.docType < 0) continue;
    if ((int)r.area == nArea && (int)r.argument == nArg) return nRec;
  }
  return -1;
}

bool CDocTemplateStore::ReadText(uint64_t nOffset, uint64_t nLength, std::string& strText) {
  strText.clear();
  if (m_fpData == nullptr) return false;
  // The same stream also appends, and C requires a flush or a reposition between writing and
  // reading. Without it, text just added by AppendText might not be readable yet.
  fflush(m_fpData);
  if (fseeko(m_fpData, (off_t)nOffset, SEEK_SET) != 0) return false;
  strText.resize(nLength);
  if (nLength > 0 && fread(&strText[0], 1, nLength, m_fpData) != nLength) {
    strText.clear();
    return false;
  }
  return true;
}

// Fills the format even when nothing matches: the first live template then stands in. The return
// value is still -1 in that case, so a caller must look at the format, not only at the index, to
// know whether there is something to apply.
int CDocTemplateStore::LoadBestTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                        const std::string& strArgument, CTemplateFormat& format) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  format.Clear();
  if (m_bLoadFailed) {
    ReportError("The template files in " + m_sPath + " could not be read; no template for this check");
    return -1;
  }
  if (m_nIndexCount == 0) return -1;
  const int nFound = FindLocked(nDocType, strOrganization, strArea, strArgument, false);
  int nUse = nFound >= 0 ? nFound : 0;
  if (nFound < 0 && m_pIndex[0].docType < 0) {
    // The first template was deleted without a save: the first live one stands in.
    nUse = -1;
    for (size_t i = 0; i < m_pIndex.size() && nUse < 0; ++i)
      if (m_pIndex[i].docType >= 0) nUse = (int)i;
    if (nUse < 0) return -1;
  }
  std::string strText;
  if (ReadText(m_pIndex[nUse].offset, m_pIndex[nUse].length, strText))
    ParseTemplateXml(format, strText.c_str(), strText.c_str() + strText.size(), TemplateLevelNames());
  return nFound;
}

std::string CDocTemplateStore::GetTemplate(int nIndex) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return GetTemplateLocked(nIndex);
}

std::string CDocTemplateStore::GetTemplateLocked(int nIndex) {
  m_sOutput.clear();
  // The index counts records, deleted ones included, and a deleted record gives empty text just as
  // an index out of range does.
  if (nIndex < 0 || (uint64_t)nIndex >= m_nIndexCount || (size_t)nIndex >= m_pIndex.size()) return m_sOutput;
  const TemplateIndexRecord& r = m_pIndex[nIndex];
  if (r.docType < 0) return m_sOutput;
  std::string strXml;
  ReadText(r.offset, r.length, strXml);
  m_sOutput = "{\r\n";
  JsonLine(m_sOutput, "docReportType", std::to_string(r.docType), false);
  JsonLine(m_sOutput, "zmt_organization", WordOf(r.organization), false);
  JsonLine(m_sOutput, "zmt_argument", WordOf(r.argument), false);
  JsonLine(m_sOutput, "zmt_area", WordOf(r.area), false);
  JsonLine(m_sOutput, "zmt_format", strXml, true);
  m_sOutput += "}\r\n";
  return m_sOutput;
}

// Takes the XML back out of the JSON text of GetTemplate, which undoes the escaping. A bad index
// or JSON that does not parse leaves the format cleared. The lock is held only inside GetTemplate;
// the parsing works on a local copy.
void CDocTemplateStore::LoadTemplateFormat(int nIndex, CTemplateFormat& format) {
  format.Clear();
  const std::string strJson = GetTemplate(nIndex);
  if (strJson.empty()) return;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string strErrors;
  if (!reader->parse(strJson.data(), strJson.data() + strJson.size(), &root, &strErrors) || !root.isObject()) return;
  const std::string strXml = root.get("zmt_format", "").asString();
  ParseTemplateXml(format, strXml.c_str(), strXml.c_str() + strXml.size(), TemplateLevelNames());
}

// Lists the distinct arguments and areas stored for one report type and organization, in record
// order. There is no fallback to "*" here: an unknown organization gives both counts as 0 with
// empty lists. Empty values are left out, so a count can be lower than the number of templates.
std::string CDocTemplateStore::GetTemplateList(int nDocType, const std::string& strOrganization) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::vector<int> vOrg, vType, vBoth;
  const int nOrg = WordId(strOrganization);
  const long long nWords = m_nBucketCount >= (uint64_t)kTemplateDocTypes
                               ? (long long)(m_nBucketCount - kTemplateDocTypes) / 2
                               : 0;
  if (nOrg >= 0 && nOrg < nWords) BucketList(kTemplateDocTypes + nOrg, vOrg);
  if (nDocType >= 0 && nDocType < kTemplateDocTypes) BucketList(nDocType, vType);
  std::set_intersection(vOrg.begin(), vOrg.end(), vType.begin(), vType.end(), std::back_inserter(vBoth));
  std::vector<std::string> vArgs, vAreas;
  for (int nRec : vBoth) {
    if (nRec < 0 || (size_t)nRec >= m_pIndex.size() || m_pIndex[nRec].docType < 0) continue;
    std::string a = WordOf(m_pIndex[nRec].argument), b = WordOf(m_pIndex[nRec].area);
    if (!a.empty() && std::find(vArgs.begin(), vArgs.end(), a) == vArgs.end()) vArgs.push_back(a);
    if (!b.empty() && std::find(vAreas.begin(), vAreas.end(), b) == vAreas.end()) vAreas.push_back(b);
  }
  auto list = [](std::string& s, const char* pszKey, const std::vector<std::string>& v) {
    s += "[";
    for (size_t i = 0; i < v.size(); ++i) {
      s += "\r\n    {\"";
      s += pszKey;
      s += "\": \"" + JsonEscape(v[i]) + "\"}";
      if (i + 1 < v.size()) s += ",";
    }
    s += v.empty() ? "]" : "\r\n  ]";
  };
  m_sOutput = "{\r\n  \"ArguCount\": " + std::to_string(vArgs.size()) + ",\r\n  \"ArguList\": ";
  list(m_sOutput, "argu", vArgs);
  m_sOutput += ", \"AreaCount\": " + std::to_string(vAreas.size()) + ",\r\n  \"AreaList\": ";
  list(m_sOutput, "area", vAreas);
  m_sOutput += "\r\n}\r\n";
  return m_sOutput;
}

void CDocTemplateStore::BuildEntries() {
  // Once built, m_vecEntry holds changes that are not saved yet, and building it again from the
  // records would lose them.
  if (m_bEntriesBuilt) return;
  m_vecEntry.clear();
  for (size_t i = 0; i < m_pIndex.size() && i < m_nIndexCount; ++i) {
    const TemplateIndexRecord& r = m_pIndex[i];
    // Deleted records get no entry, so positions shift: with records live, deleted, live, the
    // entries 0 and 1 stand for the records 0 and 2.
    if (r.docType < 0) continue;
    TemplateEntry e;
    e.docType = r.docType;
    e.offset = r.offset;
    e.length = r.length;
    e.time = r.time;
    e.organization = WordOf(r.organization);
    e.area = WordOf(r.area);
    e.argument = WordOf(r.argument);
    m_vecEntry.push_back(e);
  }
  m_bEntriesBuilt = true;
}

namespace {
// The template text of a sample; false when none could be built.
bool BuildSampleText(int nDocType, const std::string& strOrganization, const std::string& strArea,
                     const std::string& strArgument, const std::string& strSamplePath, std::string& strXml) {
  CTemplateFormat format;
  format.BuildFromDocx(nDocType, strOrganization, strArea, strArgument, strSamplePath, TemplateLevelCodes(), strXml);
  return !strXml.empty();
}
}  // namespace

int CDocTemplateStore::ImportTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                                      const std::string& strArgument, const std::string& strSamplePath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (RefuseBroken() || RefuseDocType(nDocType) || RefuseValues(strOrganization, strArea, strArgument)) return -1;
  // The search is strict so that a new value does not match a "*" template and overwrite it.
  const int nFound = FindLocked(nDocType, strOrganization, strArea, strArgument, true);
  TemplateEntry e;
  e.docType = nDocType;
  e.organization = strOrganization;
  e.area = strArea;
  e.argument = strArgument;
  e.time = StampTime();
  BuildEntries();
  std::string strXml;
  // The text is built and appended before any entry changes, so a sample that gives no text leaves
  // the list of entries as it was.
  if (!BuildSampleText(nDocType, strOrganization, strArea, strArgument, strSamplePath, strXml)) return -1;
  if (!AppendText(strXml, e)) return -1;
  if (nFound >= 0 && (size_t)nFound < m_vecEntry.size()) {
    m_vecEntry[nFound] = e;
    // A replaced template is compacted at once, which removes the old text from the data file and
    // makes the new one visible to lookups. A new template below only joins m_vecEntry, and the
    // caller has to save it.
    CompactLocked();
    return nFound;
  }
  m_vecEntry.push_back(e);
  return (int)m_vecEntry.size() - 1;
}

// Writes the text behind the existing ones and sets the entry's offset and length only on success.
// The text an entry had before stays in the file until a compaction, so the index on disk remains
// valid meanwhile.
bool CDocTemplateStore::AppendText(const std::string& strXml, TemplateEntry& e) {
  const std::string strDat = FilePath("docTemplate.dat");
  if (!OpenData() || fseeko(m_fpData, 0, SEEK_END) != 0) {
    ReportError("Fail writing file " + strDat);
    return false;
  }
  const off_t nEnd = ftello(m_fpData);
  if (nEnd < 0 || fwrite(strXml.data(), 1, strXml.size(), m_fpData) != strXml.size() || fflush(m_fpData) != 0) {
    ReportError("Fail writing file " + strDat);
    return false;
  }
  e.offset = (uint64_t)nEnd;
  e.length = strXml.size();
  m_bAppended = true;
  m_bChanged = true;
  return true;
}

int CDocTemplateStore::EditTemplate(int nIndex, int nDocType, const std::string& strOrganization,
                                    const std::string& strArea, const std::string& strArgument,
                                    const std::string& strSamplePath) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (RefuseBroken()) return -1;
  BuildEntries();
  // The index is a position in m_vecEntry, so a template that was imported but not yet saved can
  // be edited as well.
  if (nIndex < 0 || (size_t)nIndex >= m_vecEntry.size()) {
    ReportError("No template with index " + std::to_string(nIndex));
    return -1;
  }
  if (RefuseDocType(nDocType) || RefuseValues(strOrganization, strArea, strArgument)) return -1;
  // Set before the text is built because the keys may change without new text. CompactLocked then
  // goes through SaveLocked, which does nothing unless this flag is set.
  m_bChanged = true;
  TemplateEntry e;
  e.docType = nDocType;
  e.organization = strOrganization;
  e.area = strArea;
  e.argument = strArgument;
  e.time = StampTime();
  // The old text is the default: if the sample yields no text or the append fails, the template
  // keeps it under the new keys and the new time.
  e.offset = m_vecEntry[nIndex].offset;
  e.length = m_vecEntry[nIndex].length;
  std::string strXml;
  if (BuildSampleText(nDocType, strOrganization, strArea, strArgument, strSamplePath, strXml)) {
    TemplateEntry appended = e;
    if (AppendText(strXml, appended)) e = appended;
  }
  m_vecEntry[nIndex] = e;
  CompactLocked();
  return nIndex;
}

// Marks the record as deleted in memory, which hides it from lookups at once and leaves the other
// record indexes unchanged. The files still hold it until the next save.
int CDocTemplateStore::DeleteTemplate(int nIndex) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (RefuseBroken()) return -1;
  if (nIndex < 0 || (uint64_t)nIndex >= m_nIndexCount || (size_t)nIndex >= m_pIndex.size() ||
      m_pIndex[nIndex].docType < 0) {
    ReportError("No template with index " + std::to_string(nIndex));
    return -1;
  }
  if (m_bEntriesBuilt) {
    // Live entries and live records run side by side: the entry of this record is the one at
    // its position among the live records.
    int nLive = 0;
    // With records live, deleted, live, deleting record 2 counts one live record before it and so
    // erases entry 1. Imports that are not saved yet stand at the end of m_vecEntry and do not
    // disturb this count.
    for (int i = 0; i < nIndex; ++i)
      if (m_pIndex[i].docType >= 0) ++nLive;
    if ((size_t)nLive < m_vecEntry.size()) m_vecEntry.erase(m_vecEntry.begin() + nLive);
    m_pIndex[nIndex].docType = -1;
  } else {
    // The record must be marked before the entries are built, so that BuildEntries leaves it out.
    m_pIndex[nIndex].docType = -1;
    BuildEntries();
  }
  m_bChanged = true;
  return nIndex;
}

int CDocTemplateStore::CompactData() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return CompactLocked();
}

// Rewrites the data file with only the texts that entries still use. If nothing was appended since
// the last compaction, the data file is left alone and just the index files are saved.
int CDocTemplateStore::CompactLocked() {
  if (RefuseBroken()) return -3;
  if (!m_bAppended) {
    SaveLocked();
    return 1;
  }
  const std::string strDat = FilePath("docTemplate.dat");
  const std::string strDat2 = FilePath("docTemplate2.dat");
  FILE* fp2 = fopen(strDat2.c_str(), "wb");
  if (fp2 == nullptr) {
    ReportError("Fail writing file " + strDat2);
    return -3;
  }
  std::vector<TemplateEntry> vNew = m_vecEntry;
  uint64_t nPos = 0;
  bool bOk = true;
  for (TemplateEntry& e : vNew) {
    std::string strText;
    if (!ReadText(e.offset, e.length, strText)) bOk = false;
    if (fwrite(strText.data(), 1, strText.size(), fp2) != strText.size()) bOk = false;
    // The new offset is the total length of the texts before it: texts of 300 and 200 bytes at
    // offsets 0 and 500 move to 0 and 300.
    e.offset = nPos;
    e.length = strText.size();
    nPos += strText.size();
  }
  if (fclose(fp2) != 0) bOk = false;
  if (!bOk) {
    ReportError("Fail writing file " + strDat2);
    return -3;
  }
  // The compacted texts and the index that points into them replace the old files together.
  const std::string strDatTemp = TempName(strDat);
  if (!CopyFileChunks(strDat2, strDatTemp, 10240)) {
    remove(strDatTemp.c_str());
    ReportError("Fail writing file " + strDat);
    return -3;
  }
  std::vector<TemplateEntry> vOld;
  vOld.swap(m_vecEntry);
  // WriteIndexFiles reads m_vecEntry, so the new offsets must be in place before the call. On
  // failure the old entries are swapped back, because the data file in use still has the old
  // layout.
  m_vecEntry = vNew;
  std::vector<std::pair<std::string, std::string>> vRenames;
  Staged staged;
  const int nWrite = WriteIndexFiles(staged, vRenames);
  if (nWrite != 1) {
    RemoveTemps(vRenames);
    remove(strDatTemp.c_str());
    m_vecEntry.swap(vOld);
    return -3;
  }
  vRenames.insert(vRenames.begin(), {strDatTemp, strDat});
  // The open handle would go on referring to the replaced file after the rename, so it is closed
  // first and the new file is opened afterwards.
  fclose(m_fpData);
  m_fpData = nullptr;
  const bool bRenamed = RenameAll(vRenames);
  TakeStaged(staged);
  m_fpData = fopen(strDat.c_str(), "ab+");
  if (m_fpData == nullptr) {
    ReportError("Fail reading file " + strDat);
    return -3;
  }
  m_bAppended = false;
  return bRenamed ? 1 : -3;
}

int CDocTemplateStore::Save() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return SaveLocked();
}

// Writes the index files without touching the texts. Returns 0 when nothing has changed, 1 when
// saved, and a negative value on failure, in which case the index in memory stays as it was.
int CDocTemplateStore::SaveLocked() {
  if (!m_bChanged) return 0;
  if (RefuseBroken()) return -3;
  BuildEntries();
  std::vector<std::pair<std::string, std::string>> vRenames;
  Staged staged;
  const int nWrite = WriteIndexFiles(staged, vRenames);
  if (nWrite != 1) {
    RemoveTemps(vRenames);
    return nWrite;
  }
  if (!RenameAll(vRenames)) return -3;
  TakeStaged(staged);
  return 1;
}

int CDocTemplateStore::WriteIndexFiles(Staged& staged, std::vector<std::pair<std::string, std::string>>& vRenames) {
  std::error_code ec;
  std::filesystem::create_directories(m_sPath, ec);
  staged.pDict.reset(new CPDAT(PDAT_MODE_BYTES));
  staged.pDict->Reset();
  for (const TemplateEntry& e : m_vecEntry) {
    if (e.docType < 0) continue;
    for (const std::string* p : {&e.organization, &e.area, &e.argument}) staged.pDict->AddWord(Encode(*p).c_str());
  }
  // The dictionary has to be complete before the word list is made, as the list is built on it and
  // both must agree on the ids stored in the records.
  staged.pDict->Build();
  staged.pList.reset(new CWordList(false, staged.pDict.get()));
  for (const TemplateEntry& e : m_vecEntry) {
    if (e.docType < 0) continue;
    for (const std::string* p : {&e.organization, &e.area, &e.argument}) staged.pList->AddWord(Encode(*p).c_str());
  }
  staged.pList->Build();
  staged.pList->SetDict(nullptr);
  // Nothing is written unless every value comes back as itself on the next load.
  for (const TemplateEntry& e : m_vecEntry) {
    if (e.docType < 0) continue;
    for (const std::string* p : {&e.organization, &e.area, &e.argument}) {
      const std::string w = Encode(*p);
      const int nId = staged.pDict->Search(w.c_str());
      const char* psz = nId >= 0 ? staged.pList->GetWord(nId) : nullptr;
      if (psz == nullptr || w != psz) {
        ReportError("Fail writing file " + FilePath("docTemplate.index") + ": the value \"" + Shown(*p) +
                    "\" cannot be stored");
        return -3;
      }
    }
  }

  staged.vRecords.clear();
  size_t nSkipped = 0;
  for (const TemplateEntry& e : m_vecEntry) {
    if (e.docType < 0) {
      ++nSkipped;
      continue;
    }
    TemplateIndexRecord r{};
    r.docType = e.docType;
    r.offset = e.offset;
    r.length = e.length;
    r.time = e.time;
    r.organization = (uint32_t)staged.pDict->Search(Encode(e.organization).c_str());
    r.area = (uint32_t)staged.pDict->Search(Encode(e.area).c_str());
    r.argument = (uint32_t)staged.pDict->Search(Encode(e.argument).c_str());
    staged.vRecords.push_back(r);
  }
  for (size_t i = 0; i < nSkipped; ++i) {
    TemplateIndexRecord r{};
    r.docType = -1;
    staged.vRecords.push_back(r);
  }
  const uint64_t nWords = (uint64_t)std::max(0, staged.pDict->GetCount());
  const uint64_t nBuckets = 2 * nWords + kTemplateDocTypes;
  std::vector<std::vector<int>> vLists(nBuckets);
  for (size_t i = 0; i < staged.vRecords.size(); ++i) {
    const TemplateIndexRecord& r = staged.vRecords[i];
    if (r.docType < 0) continue;
    // With four words, report type 3, organization 1, area 0 and argument 2 put the record into
    // bucket 3 and into kTemplateDocTypes + 1, + 6 and + 4. Area and argument share the last
    // group, so when they are the same word the record is entered there once.
    std::vector<uint64_t> vTargets = {(uint64_t)r.docType, kTemplateDocTypes + (uint64_t)r.organization,
                                      kTemplateDocTypes + nWords + r.argument};
    if (r.area != r.argument) vTargets.push_back(kTemplateDocTypes + nWords + r.area);
    for (uint64_t b : vTargets)
      if (b < nBuckets) vLists[b].push_back((int)i);
  }
  staged.intArray.Init();
  staged.vBuckets.assign(nBuckets, TemplateBucket{0, 0, 0});
  for (uint64_t b = 0; b < nBuckets; ++b) {
    std::vector<int>& v = vLists[b];
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    IntRange range;
    const size_t nCount = v.size();
    if (nCount > 0) {
      staged.intArray.Append(v, range);
    } else {
      // An empty bucket still needs a range that LoadLocked accepts: start and end are equal and
      // not beyond the array, which agrees with a count of 0.
      range.nStart = range.nEnd = staged.intArray.GetCount();
    }
    staged.vBuckets[b] = TemplateBucket{(uint64_t)nCount, range.nStart, range.nEnd};
  }

  const std::string strPdat = FilePath("docTemplate.pdat");
  const std::string strList = FilePath("docTemplate.wordlist");
  const std::string strIndex = FilePath("docTemplate.index");
  const std::string tPdat = TempName(strPdat), tList = TempName(strList), tIndex = TempName(strIndex);
  // The pair is noted before the write, so that after a failure the caller's RemoveTemps also
  // deletes a half-written temporary.
  vRenames.push_back({tPdat, strPdat});
  if (!staged.pDict->Save(tPdat.c_str())) {
    ReportError("Fail writing file " + strPdat);
    return -1;
  }
  vRenames.push_back({tList, strList});
  if (!staged.pList->Save(tList.c_str())) {
    ReportError("Fail writing file " + strList);
    return -2;
  }
  vRenames.push_back({tIndex, strIndex});
  FILE* fp = fopen(tIndex.c_str(), "wb");
  bool bOk = fp != nullptr;
  const uint64_t nRecords = staged.vRecords.size();
  // The order is record count, records, bucket count, buckets, integer array and string pool.
  // LoadLocked reads them in the same order and with the same sizes of 48 and 16 bytes, so a
  // change here must be made there too.
  if (bOk) bOk = fwrite(&nRecords, 8, 1, fp) == 1;
  if (bOk && nRecords > 0) bOk = fwrite(staged.vRecords.data(), 48, nRecords, fp) == nRecords;
  if (bOk) bOk = fwrite(&nBuckets, 8, 1, fp) == 1;
  if (bOk && nBuckets > 0) bOk = fwrite(staged.vBuckets.data(), 16, nBuckets, fp) == nBuckets;
  if (bOk) bOk = staged.intArray.Write(fp) && m_strPool.Write(fp);
  if (fp != nullptr && fclose(fp) != 0) bOk = false;
  if (!bOk) {
    ReportError("Fail writing file " + strIndex);
    return -3;
  }
  return 1;
}

// Makes the staged index current and is called after the renames. From here on record i and entry
// i stand for the same template, until the next deletion or import.
void CDocTemplateStore::TakeStaged(Staged& staged) {
  m_pDict = std::move(staged.pDict);
  m_pWordList = std::move(staged.pList);
  m_pIndex.swap(staged.vRecords);
  m_nIndexCount = m_pIndex.size();
  m_pBucket.swap(staged.vBuckets);
  m_nBucketCount = m_pBucket.size();
  m_intArray = staged.intArray;
  // The live entries now match the records one to one.
  m_vecEntry.erase(std::remove_if(m_vecEntry.begin(), m_vecEntry.end(),
                                  [](const TemplateEntry& e) { return e.docType < 0; }),
                   m_vecEntry.end());
}

// Counts records, not live templates: a deleted one is included until the next save, and a new
// import is missing until then.
int CDocTemplateStore::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return (int)m_nIndexCount;
}
