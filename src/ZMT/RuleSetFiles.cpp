// The rule-set file "ZMT_%d.rule", its five companions and the text export.
//
// Save writes every file under a temporary name, checks every write, then renames the companions and
// last the rule file. Load reads into a fresh object, checks every count, range, offset and id against
// the file size, the pool, the string table, the dictionaries and the rules, and swaps it in only when
// all of it holds: a damaged set leaves the previous one in place.
#include <cstdio>
#include <cstring>

#include "ZMT/ZMTRuleSet.h"
#include "foundation/FileBounds.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"

namespace {

// SaveCompiled and LoadCompiled address these by position: 0 and 2 are the ".pdat" files whose
// size is tested first, and 1 is the one whose failure returns -3. Reordering them changes both
// the files read and the result codes.
const char* const kCompanions[5] = {".pdat", ".wordlist", "_Attribute.pdat", "_Attribute.wordlist",
                                    "_AttriName.wordlist"};

// Failure is sticky: after one short write the later calls write nothing, so a caller can emit a
// whole record and ask Ok() once at the end. Integers go out in the machine's own byte order.
class Writer {
 public:
  explicit Writer(FILE* fp) : m_fp(fp) {}
  void I32(int32_t n) { Bytes(&n, 4); }
  void Range(const IntRange& r) {
    I32(r.nStart);
    I32(r.nEnd);
  }
  void Bytes(const void* p, size_t n) { m_bOk = m_bOk && std::fwrite(p, 1, n, m_fp) == n; }
  bool Ok() const { return m_bOk; }
  void Fail() { m_bOk = false; }

 private:
  FILE* m_fp;
  bool m_bOk = true;
};

// Keeps the number of bytes the file still holds, so that a count read from it can be refused
// before memory is reserved for it. Count multiplies in 64 bits, so a huge count cannot wrap round
// to a small size.
class Reader {
 public:
  Reader(FILE* fp, int64_t nSize) : m_fp(fp), m_nLeft(nSize) {}
  bool I32(int32_t& n) { return Bytes(&n, 4); }
  bool Range(IntRange& r) { return I32(r.nStart) && I32(r.nEnd); }
  bool Bytes(void* p, size_t n) {
    if (static_cast<int64_t>(n) > m_nLeft || std::fread(p, 1, n, m_fp) != n) return false;
    m_nLeft -= static_cast<int64_t>(n);
    return true;
  }
  // A count of records of nBytes each that the rest of the file can hold.
  bool Count(int32_t& n, int64_t nBytes) { return I32(n) && n >= 0 && static_cast<int64_t>(n) * nBytes <= m_nLeft; }
  int64_t Left() const { return m_nLeft; }
  // For bytes read from the same FILE without going through this class; without it the remaining
  // size would stay too large.
  void Consumed(int64_t n) { m_nLeft -= n; }

 private:
  FILE* m_fp;
  int64_t m_nLeft;
};

// The order of the writes is the file format, and ReadRuleFile must follow it field by field:
// rules, pool, strings, then the index.
bool WriteRuleFile(const ZMTCompiled& c, FILE* fp) {
  Writer w(fp);
  w.I32(static_cast<int32_t>(c.vecRules.size()));
  for (const Knowledge& k : c.vecRules) {
    w.I32(k.nNo);
    w.I32(static_cast<int32_t>(k.vecGrids.size()));
    for (const Grid& g : k.vecGrids) {
      w.I32(static_cast<int32_t>(g.vecBlocks.size()));
      for (const Block& b : g.vecBlocks) {
        w.I32(b.nStart);
        w.I32(b.nEnd);
        w.I32(b.nNegated);
      }
      w.Range(g.repeats);
      w.Range(g.gaps);
      w.I32(g.nSFlag);
    }
    w.Range(k.gridGaps);
    w.I32(k.nRuleText);
    w.I32(k.nAction);
    w.Range(k.argumentIds);
    w.I32(k.nCredit);
    w.I32(k.nFlag);
    w.I32(k.nFieldType);
    w.I32(k.nName);
    w.Range(k.argumentValues);
    w.I32(static_cast<int32_t>(k.vecKgset.size()));
    w.Range(k.keyNames);
    for (const KgsetRecord& r : k.vecKgset) {
      // A fixed 16-byte record: the id in bytes 0 to 3, the flags from byte 4. It is zeroed first
      // so that bytes not covered by the flags have a defined value; KGSET_FLAG_COUNT may be 12 at
      // most.
      uint8_t aRec[16] = {0};
      std::memcpy(aRec, &r.nAttributeId, 4);
      std::memcpy(aRec + 4, r.aFlags, KGSET_FLAG_COUNT);
      w.Bytes(aRec, sizeof aRec);
    }
  }
  // The pool and the string table write to the FILE themselves, so the writer's state is tested
  // before them and their results are tested here.
  if (!w.Ok() || !c.pool.Write(fp) || !c.strings.Write(fp)) return false;
  w.I32(static_cast<int32_t>(c.vecIndex.size()));
  for (const std::vector<IndexEntry>& list : c.vecIndex) {
    w.I32(static_cast<int32_t>(list.size()));
    for (const IndexEntry& e : list) {
      w.I32(e.Knowledge_ID);
      w.I32(e.Grid_ID);
      w.I32(e.Block_ID);
      w.I32(e.Back_Word_Count);
      w.Range(e.SkipList);
    }
  }
  return w.Ok();
}

// Reads the records of the rule file; false when any count cannot fit the file.
bool ReadRuleFile(FILE* fp, int64_t nSize, ZMTCompiled& c, bool& bNegativeCount) {
  Reader r(fp, nSize);
  int32_t nRules = 0;
  bNegativeCount = false;
  if (!r.I32(nRules)) return false;
  // Told apart from other damage so that LoadCompiled can report it with its own message. Zero
  // rules are accepted.
  if (nRules < 0) {
    bNegativeCount = true;
    return false;
  }
  // the smallest record: 17 int32 fields
  if (static_cast<int64_t>(nRules) * 68 > r.Left()) return false;
  c.vecRules.assign(static_cast<size_t>(nRules), Knowledge());
  for (Knowledge& k : c.vecRules) {
    int32_t nGrids = 0;
    // 24 bytes is the smallest grid: its block count, two ranges and the flag, six int32 values. A
    // count of 10 therefore needs 240 bytes left.
    if (!r.I32(k.nNo) || !r.Count(nGrids, 24)) return false;
    k.vecGrids.resize(static_cast<size_t>(nGrids));
    for (Grid& g : k.vecGrids) {
      int32_t nBlocks = 0;
      if (!r.Count(nBlocks, 12)) return false;
      g.vecBlocks.resize(static_cast<size_t>(nBlocks));
      for (Block& b : g.vecBlocks)
        if (!r.I32(b.nStart) || !r.I32(b.nEnd) || !r.I32(b.nNegated)) return false;
      if (!r.Range(g.repeats) || !r.Range(g.gaps) || !r.I32(g.nSFlag)) return false;
    }
    int32_t nKgset = 0;
    if (!r.Range(k.gridGaps) || !r.I32(k.nRuleText) || !r.I32(k.nAction) || !r.Range(k.argumentIds) ||
        !r.I32(k.nCredit) || !r.I32(k.nFlag) || !r.I32(k.nFieldType) || !r.I32(k.nName) ||
        !r.Range(k.argumentValues) || !r.I32(nKgset) || !r.Range(k.keyNames))
      return false;
    // Count() does not fit here, because the key name range lies between this count and its
    // records; the size is tested once those 8 bytes are consumed.
    if (nKgset < 0 || static_cast<int64_t>(nKgset) * 16 > r.Left()) return false;
    k.vecKgset.resize(static_cast<size_t>(nKgset));
    for (KgsetRecord& rec : k.vecKgset) {
      uint8_t aRec[16];
      if (!r.Bytes(aRec, sizeof aRec)) return false;
      std::memcpy(&rec.nAttributeId, aRec, 4);
      std::memcpy(rec.aFlags, aRec + 4, KGSET_FLAG_COUNT);
    }
  }
  // The pool and the string table advance the stream on their own, so the distance between the two
  // positions is taken off the reader's remaining size. The index counts below and the final test
  // for zero depend on it.
  const long nBefore = std::ftell(fp);
  if (nBefore < 0 || !c.pool.Read(fp) || !c.strings.Read(fp)) return false;
  const long nAfter = std::ftell(fp);
  if (nAfter < nBefore) return false;
  r.Consumed(nAfter - nBefore);
  int32_t nLists = 0;
  if (!r.Count(nLists, 4)) return false;
  c.vecIndex.assign(static_cast<size_t>(nLists), {});
  for (std::vector<IndexEntry>& list : c.vecIndex) {
    int32_t nEntries = 0;
    if (!r.Count(nEntries, 24)) return false;
    list.resize(static_cast<size_t>(nEntries));
    for (IndexEntry& e : list)
      if (!r.I32(e.Knowledge_ID) || !r.I32(e.Grid_ID) || !r.I32(e.Block_ID) || !r.I32(e.Back_Word_Count) ||
          !r.Range(e.SkipList))
        return false;
  }
  return r.Left() == 0;  // nothing may follow the index
}

// Every reference of the compiled records checked against the pool, the table and the dictionaries.
bool CheckCompiled(const ZMTCompiled& c) {
  // The limits come from the companion files, so all of them must be loaded before this check
  // runs.
  const int nPool = c.pool.GetCount();
  const int64_t nStrings = c.strings.GetUsed();
  const int nWords = c.pWordDict->GetCount();
  const int nAttrs = c.pAttrDict->GetCount();
  const int nRules = static_cast<int>(c.vecRules.size());
  if (c.pWordList->GetHandleCount() > nWords || c.pAttrNames->GetHandleCount() > nAttrs ||
      c.pAttrShowNames->GetHandleCount() > nAttrs)
    return false;
  // One list per word, one slot between, then one list per attribute. With 5 words and 3
  // attributes there are 9 lists: 0 to 4 for the words, 5 between, 6 to 8 for attributes 0 to 2.
  if (static_cast<int64_t>(c.vecIndex.size()) != static_cast<int64_t>(nWords) + 1 + nAttrs) return false;
  // Ranges are half-open positions in the pool; an empty one is valid, even at the very end.
  auto range = [&](const IntRange& r) { return r.nStart >= 0 && r.nStart <= r.nEnd && r.nEnd <= nPool; };
  auto text = [&](int32_t n) { return n >= 0 && n < nStrings; };
  // Attributes are stored as negative items, -1 for attribute 0, so that they can share a range
  // with non-negative values. With 3 attributes -3 passes, while -4 means attribute 3 and fails.
  auto attr = [&](int32_t item) { return item < 0 && -1 - static_cast<int64_t>(item) < nAttrs; };
  // Reads the pool without testing the bounds, so the range must have passed range() first, as it
  // has at each call below.
  auto item = [&](const IntRange& r, auto ok) {
    for (int i = r.nStart; i < r.nEnd; ++i)
      if (!ok(c.pool.Get(i))) return false;
    return true;
  };
  for (const Knowledge& k : c.vecRules) {
    if (!text(k.nNo) || !text(k.nRuleText) || !text(k.nName)) return false;
    // Values from ZMT_ACTION_COUNT up are not action numbers but string table offsets shifted by
    // that amount; ZMT_ACTION_COUNT + 40 stands for the text at offset 40.
    if (k.nAction < 0 || (k.nAction >= ZMT_ACTION_COUNT && !text(k.nAction - ZMT_ACTION_COUNT))) return false;
    // The same scheme with attributes: a value from ZMT_FIELD_COUNT up is an attribute number plus
    // that count, here not negated.
    if (k.nFieldType < 0 || (k.nFieldType >= ZMT_FIELD_COUNT && k.nFieldType - ZMT_FIELD_COUNT >= nAttrs)) return false;
    if (!range(k.gridGaps) || k.gridGaps.nEnd - k.gridGaps.nStart != static_cast<int>(k.vecGrids.size())) return false;
    // Ids and values are parallel lists paired by position, so their lengths must agree.
    if (!range(k.argumentIds) || !range(k.argumentValues) ||
        k.argumentIds.nEnd - k.argumentIds.nStart != k.argumentValues.nEnd - k.argumentValues.nStart)
      return false;
    // The sign selects the kind of argument id: a text offset from 0 up, an attribute item below.
    if (!item(k.argumentIds, [&](int v) { return v >= 0 ? text(v) : attr(v); })) return false;
    if (!item(k.argumentValues, [&](int v) { return v == -1 || text(v); })) return false;
    if (!range(k.keyNames) || !item(k.keyNames, attr)) return false;
    for (const KgsetRecord& rec : k.vecKgset)
      if (rec.nAttributeId < 0 || rec.nAttributeId >= nAttrs) return false;
    for (const Grid& g : k.vecGrids) {
      const int nBlocks = static_cast<int>(g.vecBlocks.size());
      // Repeats and gaps are paired with the blocks by position, so each range must be exactly as
      // long as the block list.
      if (!range(g.repeats) || !range(g.gaps) || g.repeats.nEnd - g.repeats.nStart != nBlocks ||
          g.gaps.nEnd - g.gaps.nStart != nBlocks || (g.nSFlag != 0 && g.nSFlag != 1))
        return false;
      for (const Block& b : g.vecBlocks) {
        IntRange r;
        r.nStart = b.nStart;
        r.nEnd = b.nEnd;
        if (!range(r) || (b.nNegated != 0 && b.nNegated != 1)) return false;
        // The action decides what a block's items are: attribute items above 13, word ids
        // otherwise. A word id in an attribute rule is refused, and the reverse too.
        if (k.nAction > 13 ? !item(r, attr) : !item(r, [&](int v) { return v >= 0 && v < nWords; })) return false;
      }
    }
  }
  for (const std::vector<IndexEntry>& list : c.vecIndex)
    for (const IndexEntry& e : list) {
      // Checked from the outside in, since the grid number can be tested only against a rule known
      // to exist, and the block number only against such a grid.
      if (e.Knowledge_ID < 0 || e.Knowledge_ID >= nRules) return false;
      const Knowledge& k = c.vecRules[static_cast<size_t>(e.Knowledge_ID)];
      if (e.Grid_ID < 0 || e.Grid_ID >= static_cast<int>(k.vecGrids.size())) return false;
      if (e.Block_ID < 0 || e.Block_ID >= static_cast<int>(k.vecGrids[static_cast<size_t>(e.Grid_ID)].vecBlocks.size()))
        return false;
      if (!range(e.SkipList) || !item(e.SkipList, [&](int v) { return v >= 0 && v < nRules; })) return false;
    }
  return true;
}

std::string TempPath(const std::string& strPath) { return strPath + ".tmp"; }

// A cheap look at a ".pdat" companion before it is loaded whole (a 65,536-entry column
// table, the int32 pair max index and word count, max index + 1 cells of 12 bytes, the int32 mode): a
// file whose size does not fit its own header is refused without reading its quarter megabyte.
bool PdatSizeFits(const std::string& strPath) {
  const int64_t kColumnBytes = 4LL * 65536;
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (!fp) return false;
  const int64_t nSize = lumarik_file::FileSize(fp);
  int32_t nHead[2] = {-1, -1};
  // The size is tested before seeking, so that both header values and the trailing mode have room.
  // With a max index of 9 the file must have 262144 + 8 + 12 * 10 + 4 = 262276 bytes.
  const bool bRead = nSize >= kColumnBytes + 12 && std::fseek(fp, static_cast<long>(kColumnBytes), SEEK_SET) == 0 &&
                     std::fread(nHead, 4, 2, fp) == 2;
  std::fclose(fp);
  return bRead && nHead[0] >= 0 && nHead[1] >= 0 && kColumnBytes + 8 + 12 * (static_cast<int64_t>(nHead[0]) + 1) + 4 == nSize;
}

}  // namespace

// Folder "data", id 3 and extension "rule" give "data/ZMT_3.rule"; an empty folder leaves the name
// relative.
std::string CZMTRuleSet::MakeFilePath(const std::string& strExtension) const {
  std::string strFolder = m_strDataFolder;
  if (!strFolder.empty() && strFolder.back() != '/' && strFolder.back() != '\\') strFolder += "/";
  return strFolder + "ZMT_" + std::to_string(m_nId) + "." + strExtension;
}

// Returns 1, -1 when the rule file fails, -3 for the ".wordlist" companion and -2 for the other
// four.
int CZMTRuleSet::SaveCompiled(const ZMTCompiled& c, const std::string& strPath) const {
  const std::string strTemp = TempPath(strPath);
  std::string aTemps[5];
  for (int i = 0; i < 5; ++i) aTemps[i] = TempPath(strPath + kCompanions[i]);
  // Called at any stage: removing a file that was not yet created or is already renamed fails, and
  // that result is ignored.
  auto removeTemps = [&]() {
    std::remove(strTemp.c_str());
    for (const std::string& s : aTemps) std::remove(s.c_str());
  };
  FILE* fp = std::fopen(strTemp.c_str(), "wb");
  if (!fp) {
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  bool bOk = WriteRuleFile(c, fp);
  // Buffered data may fail to reach the disk only now, so flush and close count as writes. Both
  // calls stand left of the && so that they run even after an earlier failure; otherwise the file
  // would stay open.
  bOk = std::fflush(fp) == 0 && bOk;
  bOk = std::fclose(fp) == 0 && bOk;
  if (!bOk) {
    removeTemps();
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  // All five are attempted before any result is looked at; the first failure in this order decides
  // the message and the code.
  const bool abSaved[5] = {c.pWordDict->Save(aTemps[0].c_str()), c.pWordList->Save(aTemps[1].c_str()),
                           c.pAttrDict->Save(aTemps[2].c_str()), c.pAttrNames->Save(aTemps[3].c_str()),
                           c.pAttrShowNames->Save(aTemps[4].c_str())};
  for (int i = 0; i < 5; ++i) {
    if (abSaved[i]) continue;
    removeTemps();
    ReportError("Cannot write file " + strPath + kCompanions[i]);
    return i == 1 ? -3 : -2;
  }
  for (int i = 0; i < 5; ++i) {
    if (std::rename(aTemps[i].c_str(), (strPath + kCompanions[i]).c_str()) != 0) {
      removeTemps();
      ReportError("Cannot write file " + strPath + kCompanions[i]);
      return i == 1 ? -3 : -2;
    }
  }
  if (std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
    removeTemps();
    ReportError("Cannot write file " + strPath);
    return -1;
  }
  return 1;
}

// The export goes to the path built from the folder and id, whatever strPath is.
int CZMTRuleSet::Save(const std::string& strPath) {
  const int n = SaveCompiled(*m_pCompiled, strPath);
  if (n < 0) return n;
  Export();  // its failure does not change the result
  return 1;
}

int CZMTRuleSet::SaveById() { return Save(MakeFilePath("rule")); }

// Fills c step by step, so after a negative result it is incomplete and must be discarded, as Load
// does. Returns -1 when the rule file cannot be opened, -3 for the ".wordlist" companion and -2
// for the rest.
int CZMTRuleSet::LoadCompiled(const std::string& strPath, ZMTCompiled& c) const {
  FILE* fp = std::fopen(strPath.c_str(), "rb");
  if (!fp) {
    ReportError("Cannot read file " + strPath);
    return -1;
  }
  const int64_t nSize = lumarik_file::FileSize(fp);
  bool bNegative = false;
  const bool bRead = nSize >= 0 && ReadRuleFile(fp, nSize, c, bNegative);
  std::fclose(fp);
  // Tested before bRead, which is false in this case too and would give the general message.
  if (bNegative) {
    ReportError("m_nRuleCount <=0");
    return -2;
  }
  if (!bRead) {
    ReportError("Damaged rule file " + strPath);
    return -2;
  }
  for (int i : {0, 2})
    if (!PdatSizeFits(strPath + kCompanions[i])) {
      ReportError("Cannot load file " + strPath + kCompanions[i]);
      return -2;
    }
  c.pWordDict.reset(new CPDAT(PDAT_MODE_GBK));
  if (!c.pWordDict->Load((strPath + kCompanions[0]).c_str())) {
    ReportError("Cannot load file " + strPath + kCompanions[0]);
    return -2;
  }
  c.pWordList.reset(new CWordList(false, nullptr));
  if (!c.pWordList->Load((strPath + kCompanions[1]).c_str())) {
    ReportError("Cannot load file " + strPath + kCompanions[1]);
    return -3;
  }
  c.pAttrDict.reset(new CPDAT(PDAT_MODE_GBK));
  c.pAttrNames.reset(new CWordList(false, nullptr));
  c.pAttrShowNames.reset(new CWordList(false, nullptr));
  const bool abLoaded[3] = {c.pAttrDict->Load((strPath + kCompanions[2]).c_str()),
                            c.pAttrNames->Load((strPath + kCompanions[3]).c_str()),
                            c.pAttrShowNames->Load((strPath + kCompanions[4]).c_str())};
  for (int i = 0; i < 3; ++i)
    if (!abLoaded[i]) {
      ReportError("Cannot load file " + strPath + kCompanions[2 + i]);
      return -2;
    }
  // The cross-check comes after the last companion, and before anything below follows an offset or
  // id from the file.
  if (c.pWordDict->GetMode() != PDAT_MODE_GBK || c.pAttrDict->GetMode() != PDAT_MODE_GBK || !CheckCompiled(c)) {
    ReportError("Damaged rule file " + strPath);
    return -2;
  }
  InitAttributeIds(c, true);
  // Maps each shifted action value back to its text; the offsets were checked above.
  c.mapKeptActions.clear();
  for (const Knowledge& k : c.vecRules)
    if (k.nAction >= ZMT_ACTION_COUNT) c.mapKeptActions[k.nAction] = c.strings.Get(k.nAction - ZMT_ACTION_COUNT);
  std::string strError;
  // Compiling here makes a bad pattern fail the load instead of surfacing at the first match.
  if (CompilePatterns(c, &strError) < 0) {
    ReportError(strError);
    return -2;
  }
  return 1;
}

int CZMTRuleSet::Load(const std::string& strPath) {
  std::unique_ptr<ZMTCompiled> pNew(new ZMTCompiled());
  const int n = LoadCompiled(strPath, *pNew);
  if (n < 0) return n;
  // Nothing of the current set is touched before this point. The texts are rebuilt from the new
  // data before the hook runs, so the hook sees a finished set.
  m_pCompiled = std::move(pNew);
  ResetKeptActions(*m_pCompiled);
  RebuildTexts(*m_pCompiled, m_vecRules);
  if (m_fnCompileHook) m_fnCompileHook(*this);
  return 1;
}

int CZMTRuleSet::LoadById() { return Load(MakeFilePath("rule")); }

// Collects the whole text in memory first, so the output file is opened only once the content is
// complete.
int CZMTRuleSet::ExportText(const std::string& strPath) {
  const ZMTCompiled& c = *m_pCompiled;
  std::string out;
  for (int i = 0; i < GetRuleCount(); ++i) {
    ZMTRule rule;
    RuleFrom(c, i, rule);
    std::string strItem;
    RuleToXml(rule, strItem, i);
    out += "No." + std::to_string(i) + "\t" + strItem + "\n";
  }
  out += "Indexing Data are as following:\n";
  const int nWords = c.pWordDict->GetCount();
  for (size_t i = 0; i < c.vecIndex.size(); ++i) {
    const std::vector<IndexEntry>& list = c.vecIndex[i];
    if (list.empty()) continue;
    const int n = static_cast<int>(i);
    if (n < nWords) {
      out += "\nNo." + std::to_string(n) + " word=" + c.pWordList->GetWord(n) + ": Rules are :\n";
    } else {
      // Undoes the index layout: with 5 words, list 7 belongs to attribute 7 - 5 - 1 = 1.
      const int a = n - nWords - 1;
      out += "\nNo." + std::to_string(n) + " word=(id=" + std::to_string(a) + ")" + c.pAttrNames->GetWord(a) + "|" +
             c.pAttrShowNames->GetWord(a) + ": Rules are :\n";
    }
    for (const IndexEntry& e : list) {
      out += "Knowledge_ID=" + std::to_string(e.Knowledge_ID) + "\tGrid_ID=" + std::to_string(e.Grid_ID) +
             "\tBlock_ID=" + std::to_string(e.Block_ID) + "\tBack_Word_Count=" + std::to_string(e.Back_Word_Count) +
             " SkipList(";
      // The range holds pool positions; the values printed are the rule numbers stored there.
      for (int j = e.SkipList.nStart; j < e.SkipList.nEnd; ++j) out += std::to_string(c.pool.Get(j)) + " ";
      out += ")\n";
    }
  }
  lumarik_file::CReplaceFile file(strPath);
  FILE* fp = file.Get();
  // Commit is told whether every byte was written, so a short write and a file that did not open
  // end in the same error.
  if (!fp || !file.Commit(std::fwrite(out.data(), 1, out.size(), fp) == out.size())) {
    ReportError("Failed open file " + strPath);
    return -1;
  }
  return 1;
}

int CZMTRuleSet::Export() { return ExportText(MakeFilePath("export.txt")); }
