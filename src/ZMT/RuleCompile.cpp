// Rule compilation, the inverted index with its skip lists, the rebuilding of text records and the
// look-ups of the rule agent.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_set>

#include "Segment/Engine.h"
#include "Segment/SegEngine.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/WordList.h"

namespace {

// The attribute dictionary of one compile with the names and show names it will enter.
class AttributeBuilder {
 public:
  explicit AttributeBuilder(CPDAT& dict) : m_dict(dict) {}

  // Seeds a name under the next id with its previous show name (kept unless this compile names it).
  int Seed(const std::string& strName, const std::string& strShow) {
    const int nId = m_dict.AddWord(strName.c_str());
    if (nId < 0) return -1;
    Grow(nId);
    if (m_vecNames[static_cast<size_t>(nId)].empty()) {
      m_vecNames[static_cast<size_t>(nId)] = strName;
      m_vecPrevShows[static_cast<size_t>(nId)] = strShow.empty() ? strName : strShow;
    }
    return nId;
  }

  // The id of a written word's name (added when new), -1 when it has no name. A word written without
  // "|" names its text before any ":{", so that its rebuilt form reads as it was written.
  int Add(const std::string& strWritten) {
    std::string strName, strShow, strValue;
    CZMTRuleSet::SplitWordSpec(strWritten, strName, strShow, strValue);
    const bool bExplicit = strWritten.find('|') != std::string::npos;
    if (!bExplicit) strName = strShow;
    if (strName.empty()) return -1;
    const int nId = m_dict.AddWord(strName.c_str());
    if (nId < 0) return -1;
    Grow(nId);
    const size_t i = static_cast<size_t>(nId);
    if (m_vecNames[i].empty()) m_vecNames[i] = strName;
    m_vecReferenced[i] = 1;
    if (bExplicit && !strShow.empty()) m_vecShows[i] = strShow;  // a later explicit show name wins
    return nId;
  }

  void Fill(CWordList& names, CWordList& shows) const {
    for (size_t i = 0; i < m_vecNames.size(); ++i) {
      const std::string& strShow =
          !m_vecShows[i].empty() ? m_vecShows[i] : (m_vecReferenced[i] ? m_vecNames[i] : m_vecPrevShows[i]);
      names.AddEntry(m_vecNames[i].c_str(), static_cast<int>(i));
      shows.AddEntry(strShow.empty() ? m_vecNames[i].c_str() : strShow.c_str(), static_cast<int>(i));
    }
  }

 private:
  void Grow(int nId) {
    const size_t n = static_cast<size_t>(nId) + 1;
    if (m_vecNames.size() < n) {
      m_vecNames.resize(n);
      m_vecShows.resize(n);
      m_vecPrevShows.resize(n);
      m_vecReferenced.resize(n, 0);
    }
  }
  CPDAT& m_dict;
  std::vector<std::string> m_vecNames, m_vecShows, m_vecPrevShows;
  std::vector<char> m_vecReferenced;
};

int PoolAt(const CIntArray& pool, int n) { return pool.Get(n); }

bool UsesPatterns(const Knowledge& k) {
  for (const Grid& g : k.vecGrids)
    if (g.nSFlag) return true;
  return (k.nFieldType >= ZMT_FIELD_SINGLEROW && k.nFieldType <= ZMT_FIELD_ROWCOLHEAD) ||
         (k.nFieldType >= ZMT_FIELD_TITLE && k.nFieldType <= ZMT_FIELD_TITLE3);
}

}  // namespace

// ---------------------------------------------------------------- compile

int CZMTRuleSet::CompileInto(const std::vector<ZMTRule>& vecRules, ZMTCompiled& c) const {
  c.pool.Init();
  c.strings.Init();
  c.mapKeptActions.clear();
  // Kept action names open the fresh string table in the order they were first seen, so their ids
  // (17 + offset) stay what GetActionId gave them.
  std::map<std::string, int32_t> mapKept;
  auto keep = [&](const std::string& strName) {
    auto it = mapKept.find(strName);
    if (it != mapKept.end()) return it->second;
    const int32_t nId = ZMT_ACTION_COUNT + static_cast<int32_t>(c.strings.Add(strName.c_str()));
    mapKept[strName] = nId;
    c.mapKeptActions[nId] = strName;
    return nId;
  };
  for (const std::string& s : m_vecKeptActions) keep(s);

  c.pWordDict.reset(new CPDAT(PDAT_MODE_GBK));
  c.pWordDict->Reset();
  c.pWordList.reset(new CWordList(false, nullptr));
  c.pAttrDict.reset(new CPDAT(PDAT_MODE_GBK));
  c.pAttrDict->Reset();
  c.pAttrNames.reset(new CWordList(false, nullptr));
  c.pAttrShowNames.reset(new CWordList(false, nullptr));
  AttributeBuilder attrs(*c.pAttrDict);
  for (int i = 0; i < ZMT_ATTR_BUILTIN_COUNT; ++i)
    c.aBuiltinIds[i] = attrs.Seed(g_aZMTBuiltinAttributes[i], g_aZMTBuiltinAttributes[i]);
  // The previous attributes keep their ids: compiled audit rules name attributes by id.
  const ZMTCompiled& prev = *m_pCompiled;
  const int nPrevAttrs = prev.pAttrDict ? prev.pAttrDict->GetCount() : 0;
  for (int a = 0; a < nPrevAttrs; ++a) {
    std::string strName = prev.pAttrNames ? prev.pAttrNames->GetWord(a) : "";
    if (strName.empty()) strName = "#attribute" + std::to_string(a);  // keeps the ids after it in place
    attrs.Seed(strName, prev.pAttrShowNames ? prev.pAttrShowNames->GetWord(a) : "");
  }

  std::unordered_set<std::string> setFieldWords;
  c.vecRules.assign(vecRules.size(), Knowledge());
  for (size_t k = 0; k < vecRules.size(); ++k) {
    const ZMTRule& r = vecRules[k];
    Knowledge& K = c.vecRules[k];
    K.nNo = static_cast<int32_t>(c.strings.Add(r.strNo.c_str()));
    K.nRuleText = static_cast<int32_t>(c.strings.Add(r.expression.strText.c_str()));
    K.nName = static_cast<int32_t>(c.strings.Add(r.strName.c_str()));
    K.nCredit = r.nCredit;
    K.nFlag = r.nFlag;
    if (r.nAction >= 0 && r.nAction < ZMT_ACTION_COUNT) {
      K.nAction = r.nAction;
    } else {
      const std::string strName = !r.strActionName.empty() ? r.strActionName : GetActionName(r.nAction);
      K.nAction = keep(strName);
    }
    // field
    int nField = -1;
    for (int i = 0; i < ZMT_FIELD_COUNT && nField < 0; ++i)
      if (strcasecmp(r.strField.c_str(), g_aZMTFieldNames[i]) == 0) nField = i;
    if (r.strField.empty()) nField = ZMT_FIELD_TEXT;
    if (nField < 0) {
      const int a = attrs.Add(r.strField);
      if (a < 0) {
        ReportError("RuleNo" + r.strNo + ": invalid field name " + r.strField);
        return -1;
      }
      nField = ZMT_FIELD_COUNT + a;
    }
    K.nFieldType = nField;
    std::vector<int> v(r.expression.vecGridGaps.begin(), r.expression.vecGridGaps.end());
    c.pool.Append(v, K.gridGaps);
    // arguments
    std::vector<int> vIds, vValues;
    for (const std::string& arg : r.vecArguments) {
      const bool bAttr = K.nAction >= 3 && K.nAction <= 16 && !arg.empty() && !(arg[0] >= '0' && arg[0] <= '9');
      std::string strValue;
      if (bAttr) {
        std::string strName, strShow;
        SplitWordSpec(arg, strName, strShow, strValue);
        const int a = attrs.Add(arg);
        if (a < 0) {
          ReportError("RuleNo" + r.strNo + ": invalid attribute argument " + arg);
          return -1;
        }
        vIds.push_back(-1 - a);
      } else {
        std::string strText = arg;
        size_t nOpen, nClose;
        if (CZMTRuleSet::FindArgumentPattern(arg, nOpen, nClose)) {
          strValue = arg.substr(nOpen + 2, nClose - nOpen - 2);
          strText = arg.substr(0, nOpen);
        }
        vIds.push_back(static_cast<int>(c.strings.Add(strText.c_str())));
      }
      vValues.push_back(strValue.empty() ? -1 : static_cast<int>(c.strings.Add(strValue.c_str())));
    }
    c.pool.Append(vIds, K.argumentIds);
    c.pool.Append(vValues, K.argumentValues);
    // key names
    std::vector<int> vKeys;
    for (const std::string& key : r.vecKeyNames) {
      const int a = attrs.Add(key);
      if (a >= 0) vKeys.push_back(-1 - a);
    }
    c.pool.Append(vKeys, K.keyNames);
    // kgset
    for (const KgsetEntry& e : r.vecKgset) {
      const int a = attrs.Add(e.strName);
      if (a < 0) continue;  // an entry without a name sets nothing
      KgsetRecord rec;
      rec.nAttributeId = a;
      std::memcpy(rec.aFlags, e.aFlags, sizeof rec.aFlags);
      K.vecKgset.push_back(rec);
    }
    // grids
    for (const GridText& gt : r.expression.vecGrids) {
      Grid g;
      std::vector<int> vGaps(gt.vecGaps.begin(), gt.vecGaps.end());
      std::vector<int> vReps(gt.vecRepeats.begin(), gt.vecRepeats.end());
      c.pool.Append(vGaps, g.gaps);
      c.pool.Append(vReps, g.repeats);
      g.nSFlag = gt.nSFlag;
      for (const BlockText& bt : gt.vecBlocks) {
        Block b;
        b.nNegated = bt.nNegated;
        std::vector<int> vItems;
        for (const std::string& w : bt.vecWords) {
          if (K.nAction > 13) {
            const int a = attrs.Add(w);
            if (a < 0) {
              ReportError(w + " Is invalid attribute name");
              continue;
            }
            if (std::find(vItems.begin(), vItems.end(), -1 - a) == vItems.end()) vItems.push_back(-1 - a);
          } else {
            const int id = c.pWordDict->AddWord(w.c_str());
            if (id < 0) continue;  // no negative ids: they would stand for unknown tokens
            if (std::find(vItems.begin(), vItems.end(), id) != vItems.end()) continue;
            c.pWordList->AddEntry(w.c_str(), id);
            vItems.push_back(id);
            if (w[0] != '/' && setFieldWords.insert(w).second) c.vecFieldWords.push_back(w);
          }
        }
        IntRange items;
        c.pool.Append(vItems, items);
        b.nStart = items.nStart;
        b.nEnd = items.nEnd;
        g.vecBlocks.push_back(b);
      }
      K.vecGrids.push_back(std::move(g));
    }
  }
  c.pWordDict->Build();
  c.pWordList->Build();
  c.pAttrDict->Build();
  attrs.Fill(*c.pAttrNames, *c.pAttrShowNames);
  c.pAttrNames->Build();
  c.pAttrShowNames->Build();
  BuildIndex(c);
  std::string strError;
  if (CompilePatterns(c, &strError) < 0) {
    ReportError(strError);
    return -1;
  }
  return 1;
}

int CZMTRuleSet::CompilePatterns(ZMTCompiled& c, std::string* pstrError) const {
  c.vecPatterns.assign(c.vecRules.size(), {});
  for (size_t k = 0; k < c.vecRules.size(); ++k) {
    const Knowledge& K = c.vecRules[k];
    const int n = K.argumentValues.nEnd - K.argumentValues.nStart;
    c.vecPatterns[k].assign(static_cast<size_t>(std::max(n, 0)), nullptr);
    if (!UsesPatterns(K)) continue;
    for (int i = 0; i < n; ++i) {
      const int nValue = PoolAt(c.pool, K.argumentValues.nStart + i);
      if (nValue < 0) continue;
      std::string strError;
      const std::string strPattern = c.strings.Get(nValue);
      std::shared_ptr<CRulePattern> p = CRulePattern::Compile(strPattern, strError);
      if (!p) {
        if (pstrError)
          *pstrError = std::string("RuleNo") + c.strings.Get(K.nNo) + ": invalid regular expression " + strPattern +
                       " (" + strError + ")";
        return -1;
      }
      c.vecPatterns[k][static_cast<size_t>(i)] = std::move(p);
    }
  }
  return 1;
}

int CZMTRuleSet::Compile() {
  if (!m_bChanged) return 1;
  std::unique_ptr<ZMTCompiled> pNew(new ZMTCompiled());
  if (CompileInto(m_vecRules, *pNew) < 0) return -1;
  m_pCompiled = std::move(pNew);
  ResetKeptActions(*m_pCompiled);
  RebuildTexts(*m_pCompiled, m_vecRules);
  m_bChanged = false;
  FeedFieldDictionary(*m_pCompiled);
  if (m_fnCompileHook) m_fnCompileHook(*this);
  return 1;
}

// The compile's block words go to the segmentation engine's field dictionary, so that the segmenter
// keeps them whole. Tags and words the core dictionary already knows are left out: they keep their
// own tags (a core word tagged ZMT would stop matching its part-of-speech blocks). The word list is a
// temporary file in the engine's folder; its failure only skips the import.
void CZMTRuleSet::FeedFieldDictionary(const ZMTCompiled& c) const {
  if (c.vecFieldWords.empty() || !EngineIsRunning()) return;
  std::string strFolder = !m_strEngineFolder.empty() ? m_strEngineFolder : m_strDataFolder;
  if (!strFolder.empty() && strFolder.back() != '/' && strFolder.back() != '\\') strFolder += "/";
  char aName[96];
  std::snprintf(aName, sizeof aName, "zmt_userdict.%ld.%p.tmp", static_cast<long>(getpid()),
                static_cast<const void*>(this));
  const std::string strPath = strFolder + aName;
  FILE* fp = std::fopen(strPath.c_str(), "wb");
  if (!fp) {
    ReportError("Failed while opening file " + strPath);
    return;
  }
  const SegModels* pModels = g_seg.pModels.get();
  const CPDAT* pCore = pModels ? pModels->pCoreDict.get() : nullptr;
  bool bOk = true;
  int nLines = 0;
  for (const std::string& w : c.vecFieldWords) {
    if (pCore && pCore->Search(EngineToInternal(w.c_str()).c_str()) >= 0) continue;
    const bool bBlank = w.find(' ') != std::string::npos;
    const std::string strLine = (bBlank ? "[" + w + "]" : w) + "\tZMT\n";
    bOk = bOk && std::fwrite(strLine.data(), 1, strLine.size(), fp) == strLine.size();
    ++nLines;
  }
  bOk = std::fclose(fp) == 0 && bOk;
  if (!bOk) {
    ReportError("Fail write file " + strPath);
  } else if (nLines > 0) {
    const int n = EngineImportFieldDict(strPath.c_str(), 0);
    // A trace, not output: hosts print their own results on the standard output.
    LUMARIK_TRACE_DETAIL("Successfully imported " + std::to_string(n) + " items from zmt userdict.txt");
  }
  std::remove(strPath.c_str());
}

// ---------------------------------------------------------------- index

void CZMTRuleSet::CollectWordIds(const ZMTCompiled& c, int k, std::vector<int>& vecOut) {
  vecOut.clear();
  const Knowledge& K = c.vecRules[static_cast<size_t>(k)];
  for (const Grid& g : K.vecGrids)
    for (const Block& b : g.vecBlocks)
      for (int i = b.nStart; i < b.nEnd; ++i) vecOut.push_back(c.pool.Get(i));
}

namespace {

// Whether rule a is contained in rule b, over the rules' word items collected once per compile.
bool SubsumesWith(const ZMTCompiled& c, const std::vector<std::vector<int>>& vecIds, int a, int b) {
  if (a == b) return false;
  const Knowledge& A = c.vecRules[static_cast<size_t>(a)];
  const Knowledge& B = c.vecRules[static_cast<size_t>(b)];
  if (B.vecGrids.size() < A.vecGrids.size() || A.nAction != B.nAction) return false;
  const std::vector<int>& va = vecIds[static_cast<size_t>(a)];
  const std::vector<int>& vb = vecIds[static_cast<size_t>(b)];
  size_t i = 0;
  for (size_t j = 0; j < vb.size() && i < va.size(); ++j)
    if (vb[j] == va[i]) ++i;
  return i == va.size();
}

void CollectAll(const ZMTCompiled& c, std::vector<std::vector<int>>& vecIds) {
  vecIds.assign(c.vecRules.size(), {});
  for (size_t k = 0; k < c.vecRules.size(); ++k) CZMTRuleSet::CollectWordIds(c, static_cast<int>(k), vecIds[k]);
}

void SkipLists(ZMTCompiled& c, const std::vector<std::vector<int>>& vecIds, std::vector<IndexEntry>& vecList) {
  std::vector<std::vector<int>> vecSkips(vecList.size());
  auto addTo = [](std::vector<int>& v, int n) {
    if (std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
  };
  for (size_t i = 0; i < vecList.size(); ++i) {
    for (size_t j = i + 1; j < vecList.size(); ++j) {
      const int ri = vecList[i].Knowledge_ID, rj = vecList[j].Knowledge_ID;
      if (SubsumesWith(c, vecIds, ri, rj)) {
        addTo(vecSkips[j], ri);
        std::swap(vecList[i], vecList[j]);
        std::swap(vecSkips[i], vecSkips[j]);
      } else if (SubsumesWith(c, vecIds, rj, ri)) {
        addTo(vecSkips[i], rj);
      }
    }
  }
  for (size_t i = 0; i < vecList.size(); ++i) c.pool.Append(vecSkips[i], vecList[i].SkipList);
}

}  // namespace

bool CZMTRuleSet::Subsumes(const ZMTCompiled& c, int a, int b) {
  std::vector<std::vector<int>> vecIds(c.vecRules.size());
  CollectWordIds(c, a, vecIds[static_cast<size_t>(a)]);
  CollectWordIds(c, b, vecIds[static_cast<size_t>(b)]);
  return SubsumesWith(c, vecIds, a, b);
}

void CZMTRuleSet::BuildSkipLists(ZMTCompiled& c, std::vector<IndexEntry>& vecList) {
  std::vector<std::vector<int>> vecIds;
  CollectAll(c, vecIds);
  SkipLists(c, vecIds, vecList);
}

void CZMTRuleSet::BuildIndex(ZMTCompiled& c) {
  const int nWords = c.pWordDict->GetCount();
  const int nAttrs = c.pAttrDict->GetCount();
  c.vecIndex.assign(static_cast<size_t>(nWords) + 1 + static_cast<size_t>(nAttrs), {});
  for (size_t k = 0; k < c.vecRules.size(); ++k) {
    const Knowledge& K = c.vecRules[k];
    int nBack = 0;
    for (size_t g = 0; g < K.vecGrids.size(); ++g) {
      const Grid& G = K.vecGrids[g];
      const int nGridGap = c.pool.Get(K.gridGaps.nStart + static_cast<int>(g));
      if (K.nAction < 14 || G.nSFlag) {
        for (size_t j = 0; j < G.vecBlocks.size(); ++j) {
          const Block& B = G.vecBlocks[j];
          if (!B.nNegated) {
            for (int i = B.nStart; i < B.nEnd; ++i) {
              const int nItem = c.pool.Get(i);
              const int nList = K.nAction < 14 ? nItem : nWords - nItem;
              if (nList < 0 || nList >= static_cast<int>(c.vecIndex.size())) continue;
              IndexEntry e;
              e.Knowledge_ID = static_cast<int32_t>(k);
              e.Grid_ID = static_cast<int32_t>(g);
              e.Block_ID = static_cast<int32_t>(j);
              e.Back_Word_Count = nBack;
              c.vecIndex[static_cast<size_t>(nList)].push_back(e);
            }
          }
          const int nRepeat = c.pool.Get(G.repeats.nStart + static_cast<int>(j));
          const int nGap = c.pool.Get(G.gaps.nStart + static_cast<int>(j));
          nBack += nRepeat == 0 ? 1 : nRepeat;
          if (nGap > 1) nBack += nGap;
        }
        if (nGridGap > 1) nBack += nGridGap;
      } else {
        nBack += nGridGap;
      }
    }
  }
  std::vector<std::vector<int>> vecIds;
  CollectAll(c, vecIds);
  for (std::vector<IndexEntry>& list : c.vecIndex)
    if (list.size() > 1) SkipLists(c, vecIds, list);
}

// ---------------------------------------------------------------- rebuilt texts and renderings

std::string CZMTRuleSet::WordText(const ZMTCompiled& c, int nItem, bool bWithShowName) const {
  if (nItem >= 0) return c.strings.Get(nItem);
  const int a = -1 - nItem;
  std::string strName = c.pAttrNames->GetWord(a);
  if (bWithShowName) {
    const std::string strShow = c.pAttrShowNames->GetWord(a);
    if (!strShow.empty() && strShow != strName) strName += "|" + strShow;
  }
  return strName;
}

void CZMTRuleSet::RuleFrom(const ZMTCompiled& c, int n, ZMTRule& rule) const {
  const Knowledge& K = c.vecRules[static_cast<size_t>(n)];
  rule = ZMTRule();
  rule.strNo = c.strings.Get(K.nNo);
  rule.strName = c.strings.Get(K.nName);
  rule.expression.strText = c.strings.Get(K.nRuleText);
  rule.nCredit = K.nCredit;
  rule.nFlag = K.nFlag;
  rule.nAction = K.nAction;
  if (K.nAction >= 0 && K.nAction < ZMT_ACTION_COUNT) {
    rule.strActionName = g_aZMTActionNames[K.nAction];
  } else {
    auto it = c.mapKeptActions.find(K.nAction);
    rule.strActionName = it != c.mapKeptActions.end() ? it->second : c.strings.Get(K.nAction - ZMT_ACTION_COUNT);
  }
  if (K.nFieldType >= 0 && K.nFieldType < ZMT_FIELD_COUNT)
    rule.strField = g_aZMTFieldNames[K.nFieldType];
  else
    rule.strField = WordText(c, -1 - (K.nFieldType - ZMT_FIELD_COUNT), true);
  for (int i = K.argumentIds.nStart; i < K.argumentIds.nEnd; ++i) {
    std::string strArg = WordText(c, c.pool.Get(i), true);
    const int nValue = c.pool.Get(K.argumentValues.nStart + (i - K.argumentIds.nStart));
    if (nValue >= 0) strArg += std::string(":{") + c.strings.Get(nValue) + "}";
    rule.vecArguments.push_back(strArg);
  }
  for (const KgsetRecord& rec : K.vecKgset) {
    KgsetEntry e;
    e.strName = WordText(c, -1 - rec.nAttributeId, true);
    std::memcpy(e.aFlags, rec.aFlags, sizeof e.aFlags);
    rule.vecKgset.push_back(e);
  }
  for (int i = K.keyNames.nStart; i < K.keyNames.nEnd; ++i) rule.vecKeyNames.push_back(WordText(c, c.pool.Get(i), true));
  for (int g = 0; g < static_cast<int>(K.vecGrids.size()); ++g) {
    const Grid& G = K.vecGrids[static_cast<size_t>(g)];
    rule.expression.vecGridGaps.push_back(c.pool.Get(K.gridGaps.nStart + g));
    GridText gt;
    gt.nSFlag = G.nSFlag;
    for (int j = 0; j < static_cast<int>(G.vecBlocks.size()); ++j) {
      const Block& B = G.vecBlocks[static_cast<size_t>(j)];
      gt.vecRepeats.push_back(c.pool.Get(G.repeats.nStart + j));
      gt.vecGaps.push_back(c.pool.Get(G.gaps.nStart + j));
      BlockText bt;
      bt.nNegated = B.nNegated;
      for (int i = B.nStart; i < B.nEnd; ++i) {
        const int nItem = c.pool.Get(i);
        bt.vecWords.push_back(K.nAction > 13 ? WordText(c, nItem, true) : std::string(c.pWordList->GetWord(nItem)));
      }
      gt.vecBlocks.push_back(std::move(bt));
    }
    rule.expression.vecGrids.push_back(std::move(gt));
  }
}

void CZMTRuleSet::RebuildTexts(const ZMTCompiled& c, std::vector<ZMTRule>& vecOut) const {
  vecOut.assign(c.vecRules.size(), ZMTRule());
  for (size_t i = 0; i < c.vecRules.size(); ++i) RuleFrom(c, static_cast<int>(i), vecOut[i]);
}

void CZMTRuleSet::RuleFromKnowledge(int nCompiled, ZMTRule& rule) const {
  if (nCompiled < 0 || nCompiled >= GetRuleCount()) {
    rule = ZMTRule();
    return;
  }
  RuleFrom(*m_pCompiled, nCompiled, rule);
}

std::string CZMTRuleSet::BlockTextOf(const ZMTCompiled& c, const Block& block, int nAction) const {
  std::string out = "[";
  if (block.nNegated) out += "-(";
  for (int i = block.nStart; i < block.nEnd; ++i) {
    if (i > block.nStart) out += ";";
    const int nItem = c.pool.Get(i);
    out += nAction > 13 ? WordText(c, nItem, true) : std::string(c.pWordList->GetWord(nItem));
  }
  if (block.nNegated) out += ")";
  out += "]";
  return out;
}

std::string CZMTRuleSet::GridTextOf(const ZMTCompiled& c, const Grid& grid, int nAction) const {
  std::string out = "{";
  for (size_t j = 0; j < grid.vecBlocks.size(); ++j) {
    if (j > 0) {
      const int nGap = c.pool.Get(grid.gaps.nStart + static_cast<int>(j) - 1);
      if (nGap > 1) out += "+" + std::to_string(nGap);
      out += "+";
    }
    out += BlockTextOf(c, grid.vecBlocks[j], nAction);
    const int nRepeat = c.pool.Get(grid.repeats.nStart + static_cast<int>(j));
    if (nRepeat >= 0 && nRepeat != 1) out += std::to_string(nRepeat);
  }
  out += "}";
  if (grid.nSFlag) out += "s";
  return out;
}

std::string CZMTRuleSet::BlockToText(const Block& block, int nAction) const {
  return BlockTextOf(*m_pCompiled, block, nAction);
}
std::string CZMTRuleSet::GridToText(const Grid& grid, int nAction) const {
  return GridTextOf(*m_pCompiled, grid, nAction);
}

std::string CZMTRuleSet::KnowledgeToText(const Knowledge& k) const {
  std::string out;
  for (size_t g = 0; g < k.vecGrids.size(); ++g) {
    if (g > 0) {
      const int nGap = m_pCompiled->pool.Get(k.gridGaps.nStart + static_cast<int>(g) - 1);
      if (nGap > 1) out += "+" + std::to_string(nGap);
      out += "+";
    }
    out += GridTextOf(*m_pCompiled, k.vecGrids[g], k.nAction);
  }
  return out;
}

// ---------------------------------------------------------------- look-ups

std::string CZMTRuleSet::GetWordText(int nPoolItem, bool bWithShowName) const {
  return WordText(*m_pCompiled, nPoolItem, bWithShowName);
}

void CZMTRuleSet::GetAttribute(int nAttributeId, std::string& strName, std::string& strShow) const {
  strName = m_pCompiled->pAttrNames->GetWord(nAttributeId);
  strShow = m_pCompiled->pAttrShowNames->GetWord(nAttributeId);
}

int CZMTRuleSet::GetAttributeId(const char* pszName) const {
  if (!pszName || !m_pCompiled->pAttrDict) return -1;
  return m_pCompiled->pAttrDict->Search(pszName);
}

bool CZMTRuleSet::GetArgument(int nPoolItem, std::string& strOut) const {
  strOut.clear();
  if (nPoolItem < 0) return false;
  strOut = m_pCompiled->strings.Get(nPoolItem);
  return true;
}

int CZMTRuleSet::BlockWords(const Block& block, std::vector<std::string>& vecOut) const {
  vecOut.clear();
  for (int i = block.nStart; i < block.nEnd; ++i) vecOut.push_back(m_pCompiled->pWordList->GetWord(m_pCompiled->pool.Get(i)));
  return static_cast<int>(vecOut.size());
}

int CZMTRuleSet::GetWordId(const char* pszWord) const {
  if (!pszWord || !*pszWord) return -1;
  return m_pCompiled->pWordDict->Search(pszWord);
}

const CRulePattern* CZMTRuleSet::GetArgumentPattern(int nRule, int nPosition) const {
  if (nRule < 0 || nRule >= static_cast<int>(m_pCompiled->vecPatterns.size())) return nullptr;
  const auto& v = m_pCompiled->vecPatterns[static_cast<size_t>(nRule)];
  if (nPosition < 0 || nPosition >= static_cast<int>(v.size())) return nullptr;
  return v[static_cast<size_t>(nPosition)].get();
}
