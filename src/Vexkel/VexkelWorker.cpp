/*
 * Scans a text for the keywords of a pinned dictionary state and reports the hits as JSON plus a
 * list of placed variant hits. Scan converts the caller's text to GBK, normalises it and composes
 * the offset maps; ScanText then looks for direct keywords. When there are none, and the type
 * allows it, the shape-translated text is scanned the same way, or the pinyin of the text is
 * searched. Direct matches are checked against word boundaries and weighed by class, with the
 * complex rules used only if no match counted. ScanState carries the pinned data and the
 * segmentation through all these steps. Texts stay in GBK until the output is written.
 */
#include "Vexkel/VexkelWorker.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "CodeTrans/CodeTran.h"
#include "CVorda.h"
#include "foundation/LastError.h"
#include "foundation/PinyinConv.h"
#include "foundation/TextUtil.h"
#include "Segment/Engine.h"

namespace {

// The literal is UTF-8 while rule texts are held in GBK until ToJson converts them, so the mark is
// converted once and reused; SoundMark does the same.
const std::string& ShapeMark() {
  static const std::string s = Utf8ToGbk("[形变]");
  return s;
}
const std::string& SoundMark() {
  static const std::string s = Utf8ToGbk("[音变]");
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// UTF-8 takes precedence over a code converter; with neither set the GBK text goes out unchanged.
std::string ToInterface(const std::string& strGbk, const VexkelTools& tools) {
  if (tools.bUtf8) return GbkToUtf8(strGbk);
  if (tools.pCodeTran) {
    std::string s;
    tools.pCodeTran->ToExternal(strGbk.c_str(), s);
    return s;
  }
  return strGbk;
}

}  // namespace

// ---------------------------------------------------------------- result

void VexkelHitGroup::AddClass(const std::string& strName, int n) {
  // A linear search keeps the classes in the order they were first hit, which is also their order
  // in the JSON.
  for (auto& c : vClasses)
    if (c.first == strName) {
      c.second += n;
      return;
    }
  vClasses.emplace_back(strName, n);
}

void VexkelHitGroup::AddKey(const std::string& strKeyword) {
  if (setKeys.insert(strKeyword).second) vKeys.push_back(strKeyword);
}

// Clears everything found, but leaves strOrgFile and strFileName as they were, so ToJson still
// reports them.
void VexkelResult::Reset() {
  legal = VexkelHitGroup();
  illegal = VexkelHitGroup();
  vRules.clear();
  setRules.clear();
  vDetails.clear();
  setDetails.clear();
  vRuleHits.clear();
  setHitPlaces.clear();
  nLineId = 0;
  dScore = 0;
}

// The return value tells a first occurrence from a repeat; callers choose their score factor by
// it.
bool VexkelResult::AddRule(const std::string& strRule) {
  if (!setRules.insert(strRule).second) return false;
  vRules.push_back(strRule);
  return true;
}

void VexkelResult::AddRuleHit(const VexkelRuleHit& hit) {
  // Every occurrence is kept; of several keywords found at one place only the first.
  if (hit.nOffset >= 0) {
    // Offset 5 with length 6 gives key 0x0000000500000006. Hits with a negative offset bypass this
    // check, so unplaced ones are all kept.
    const uint64_t nKey = (static_cast<uint64_t>(static_cast<uint32_t>(hit.nOffset)) << 32) |
                          static_cast<uint32_t>(hit.nLength);
    if (!setHitPlaces.insert(nKey).second) return;
  }
  vRuleHits.push_back(hit);
}

// Details are unique by hit text: a later one with the same strHit is dropped together with its
// classes.
bool VexkelResult::AddDetail(const VexkelHitDetail& detail) {
  if (!setDetails.insert(detail.strHit).second) return false;
  vDetails.push_back(detail);
  return true;
}

std::string VexkelResult::ToJson(std::string (*fnOut)(const std::string&, const VexkelTools&),
                                 const VexkelTools& tools) {
  auto Out = [&](const std::string& s) { return fnOut(s, tools); };
  auto Classes = [&](const std::vector<std::pair<std::string, int32_t>>& v) {
    Json::Value a(Json::arrayValue);
    for (const auto& c : v) {
      Json::Value o;
      o["word"] = Out(c.first);
      o["freq"] = c.second;
      a.append(o);
    }
    return a;
  };
  auto Group = [&](const VexkelHitGroup& g) {
    Json::Value o;
    o["scan_val"] = g.dScanValue;
    o["hit_count"] = g.nHitCount;
    if (!g.vClasses.empty()) o["classes"] = Classes(g.vClasses);
    if (!g.vKeys.empty()) {
      Json::Value a(Json::arrayValue);
      for (const std::string& k : g.vKeys) a.append(Out(k));
      o["keys"] = a;
    }
    return o;
  };
  // Legal values are sums of negative weights, so they pull the score down, at double strength:
  // legal -3 and illegal 10 give 4.
  dScore = legal.dScanValue * 2 + illegal.dScanValue;
  Json::Value root;
  root["score"] = dScore;
  root["legal"] = Group(legal);
  root["illegal"] = Group(illegal);
  // Starts as null, so a result without rules writes "Rules":null and not an empty array; the
  // first append turns it into an array.
  Json::Value rules(Json::nullValue);
  for (const std::string& r : vRules) rules.append(Out(r));
  root["Rules"] = rules;
  if (!vDetails.empty()) {
    Json::Value a(Json::arrayValue);
    for (const VexkelHitDetail& d : vDetails) {
      Json::Value o;
      o["hit"] = Out(d.strHit);
      if (!d.vClasses.empty()) o["classes"] = Classes(d.vClasses);
      a.append(o);
    }
    root["Details"] = a;
  }
  root["org_file"] = strOrgFile;
  root["filename"] = strFileName;
  root["line_id"] = nLineId;
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  b["emitUTF8"] = true;
  return Json::writeString(b, root);
}

// ---------------------------------------------------------------- worker

// A text being scanned and, per byte, the range of the caller's text it stands for.
struct CVexkelWorker::Level {
  // strText and map run in parallel: map has one entry per byte, always in offsets of the caller's
  // text, also for a translated level.
  std::string strText;
  OffsetMap map;
};

// State of a single Scan call, shared by its nested scans. pData keeps the dictionary alive while
// an import may publish a new one, and pCaller points at a local of Scan, so the state must not
// outlive that call.
struct CVexkelWorker::ScanState {
  std::shared_ptr<const VexkelDictData> pData;
  const std::string* pCaller = nullptr;  // the text as the caller gave it
  bool bCallerGbk = false;
  bool bSegmented = false;
  bool bCanConfirm = false;
  std::vector<char> vBoundary;  // per caller byte offset (size + 1): a token starts or ends there
};

// The dictionary is shared, but the tools are only borrowed: Scan dereferences m_pTools without a
// check, so it must be non-null and outlive the worker.
CVexkelWorker::CVexkelWorker(std::shared_ptr<CVexkelDict> pDict, const VexkelTools* pTools)
    : m_pDict(std::move(pDict)), m_pTools(pTools) {}

// Maps a hit in converted text back to its source text. vSpans must be sorted by target start for
// the binary search. The hit has to begin where one span begins and end where one ends: with
// targets [0, 5) and [5, 8), offset 0 and length 8 cover both, while length 6 ends inside the
// second and fails. The start and end outputs are written only on success.
bool CVexkelWorker::MapHitSpan(const std::vector<SpanPair>& vSpans, int nOffset, int nLength,
                               const std::string& strSource, std::string& strOut, int* pSourceStart,
                               int* pSourceEnd) {
  strOut.clear();
  auto itFirst = std::lower_bound(vSpans.begin(), vSpans.end(), nOffset,
                                  [](const SpanPair& s, int n) { return s.target.nStart < n; });
  if (itFirst == vSpans.end() || itFirst->target.nStart != nOffset) return false;
  const int nEnd = nOffset + nLength;
  auto itLast = itFirst;
  while (itLast != vSpans.end() && itLast->target.nStart + itLast->target.nLength < nEnd) ++itLast;
  if (itLast == vSpans.end() || itLast->target.nStart + itLast->target.nLength != nEnd) return false;
  const int nS = itFirst->source.nStart, nE = itLast->source.nStart + itLast->source.nLength;
  if (nS < 0 || nE < nS || static_cast<size_t>(nE) > strSource.size()) return false;
  strOut = strSource.substr(static_cast<size_t>(nS), static_cast<size_t>(nE - nS));
  if (pSourceStart) *pSourceStart = nS;
  if (pSourceEnd) *pSourceEnd = nE;
  return true;
}

// A match is a whole word when its ends are token boundaries of the plain segmentation of the
// caller's text; the engine's dictionaries are not touched, so other segmentations never see a scan.
bool CVexkelWorker::Confirmed(ScanState& st, int nCallerStart, int nCallerEnd) const {
  // Segmentation is put off until the first match needs it and done once per scan. The flag is set
  // before anything can fail, so a failure is not retried; bCanConfirm then stays false and every
  // match is accepted.
  if (!st.bSegmented) {
    st.bSegmented = true;
    if (!EngineIsRunning() || st.pCaller == nullptr) return true;
    std::string strUtf8;
    OffsetMap map;  // utf-8 byte -> caller range
    if (st.bCallerGbk) {
      GbkToUtf8Mapped(*st.pCaller, strUtf8, map);
    } else {
      strUtf8 = *st.pCaller;
    }
    CVorda* pVorda = AcquirePooledInstance();
    if (pVorda == nullptr) return true;
    int nCount = 0;
    const result_t* pRecords = pVorda->ParagraphProcessA(strUtf8.c_str(), &nCount, true);
    st.vBoundary.assign(st.pCaller->size() + 1, 0);
    // Marks one token edge, converting it from a UTF-8 offset to a caller offset when the caller's
    // text is GBK. The end of the text has no map entry, so it is set to the caller's size, for
    // which vBoundary has its extra slot.
    auto Mark = [&](int nUtf8) {
      if (nUtf8 < 0 || static_cast<size_t>(nUtf8) > strUtf8.size()) return;
      int nCaller = nUtf8;
      if (st.bCallerGbk)
        nCaller = static_cast<size_t>(nUtf8) == strUtf8.size() ? static_cast<int>(st.pCaller->size())
                                                               : map.vStart[static_cast<size_t>(nUtf8)];
      if (nCaller >= 0 && static_cast<size_t>(nCaller) < st.vBoundary.size()) st.vBoundary[nCaller] = 1;
    };
    for (int i = 0; pRecords != nullptr && i < nCount; ++i) {
      Mark(pRecords[i].offset);
      Mark(pRecords[i].offset + pRecords[i].byteLength);
    }
    // The records are read completely before the instance returns to the pool, where another scan
    // may acquire it.
    pVorda->SetAvailable(true);
    st.bCanConfirm = nCount > 0;
  }
  // Without a usable segmentation, or with a range outside the text, the answer is true: doubt
  // keeps a match.
  if (!st.bCanConfirm) return true;
  if (nCallerStart < 0 || nCallerEnd < nCallerStart || static_cast<size_t>(nCallerEnd) >= st.vBoundary.size())
    return true;
  return st.vBoundary[nCallerStart] && st.vBoundary[nCallerEnd];
}

std::string CVexkelWorker::Scan(const char* pszText, int nType) {
  VexkelScanOutput out;
  Scan(pszText, nType, out);
  return out.strJson;
}

// The outputs are cleared first, so every early return leaves an empty result. The counters
// include scans that end early, for instance for want of a dictionary.
void CVexkelWorker::Scan(const char* pszText, int nType, VexkelScanOutput& out) {
  out.strJson.clear();
  out.vRuleHits.clear();
  const std::string strCaller = pszText ? pszText : "";
  m_nScans.fetch_add(1);
  m_nBytes.fetch_add(static_cast<int64_t>(strCaller.size()));
  ScanState st;
  st.pData = m_pDict ? m_pDict->Pin() : nullptr;
  if (!st.pData || !st.pData->pKeyDict) {
    SetLastErrorText("Keyword Dictionary is Empty!");
    return;
  }
  st.pCaller = &strCaller;
  // Tabs would shift the spans of a translation: they become blanks first.
  std::string strWork = strCaller;
  // One byte replaces one byte, so offsets in strWork are also offsets in the caller's text.
  std::replace(strWork.begin(), strWork.end(), '\t', ' ');
  std::string strGbk;
  OffsetMap gbkMap;
  // Only types 0 and 3 take text in the interface encoding; for the others the text is treated as
  // GBK already.
  const bool bConvert = (nType == 0 || nType == 3) && (m_pTools->bUtf8 || m_pTools->pCodeTran);
  if (bConvert && m_pTools->bUtf8) {
    Utf8ToGbkMapped(strWork, strGbk, gbkMap);
  } else if (bConvert) {
    // Another interface encoding: no offsets back into the caller's text.
    m_pTools->pCodeTran->ToInternal(strWork.c_str(), strGbk);
    gbkMap.Clear();
    // With ranges of -1 every Map call on this text fails, so its matches skip the word check in
    // Confirmed and its variant hits get no position.
    for (size_t i = 0; i < strGbk.size(); ++i) gbkMap.Push(-1, -1);
  } else {
    strGbk = strWork;
    for (size_t i = 0; i < strGbk.size(); ++i) {
      const bool bPair = (static_cast<unsigned char>(strGbk[i]) & 0x80) && i + 1 < strGbk.size();
      gbkMap.Push(static_cast<int>(i), static_cast<int>(i + (bPair ? 2 : 1)));
      // Both bytes of a pair carry the range of the whole character, and the extra ++i skips the
      // second byte. A letter followed by one pair gives [0, 1), [1, 3), [1, 3).
      if (bPair) gbkMap.Push(static_cast<int>(i), static_cast<int>(i + 2)), ++i;
    }
  }
  st.bCallerGbk = !bConvert;
  if (IsMostlyLatin(strGbk.c_str())) return;
  Level level;
  OffsetMap normMap;
  NormalizeMapped(strGbk, level.strText, normMap);
  // Normalised byte to GBK byte to caller byte: from here on level.map leads straight to the
  // caller's text.
  ComposeMaps(gbkMap, normMap, level.map);
  VexkelResult result;
  if (!ScanText(level, nullptr, nullptr, result, nType, st)) return;
  if (result.legal.nHitCount == 0 && result.illegal.nHitCount == 0) return;
  out.strJson = result.ToJson(ToInterface, *m_pTools);
  for (const VexkelRuleHit& h : result.vRuleHits) {
    VexkelRuleHit o = h;
    o.strKeyword = ToInterface(h.strKeyword, *m_pTools);
    o.strFound = ToInterface(h.strFound, *m_pTools);
    out.vRuleHits.push_back(o);
  }
}

// Returns true when result holds something to report. Type 3 skips the direct search, types 0 and
// 3 may try the shape translation, and types 0, 1 and 3 may end in the pinyin search; any other
// type stops after the direct one. pUntranslated and pSpans are set only in the nested scan of a
// translated text.
bool CVexkelWorker::ScanText(const Level& level, const Level* pUntranslated, const std::vector<SpanPair>* pSpans,
                             VexkelResult& result, int nType, ScanState& st) const {
  const VexkelDictData& d = *st.pData;
  const std::string& t = level.strText;
  std::vector<WordMatch> vMatches;
  if (nType != 3) {
    d.pKeyDict->FindWords(t.c_str(), vMatches, PDAT_SCAN_KEYWORD);
    // The keyword scan may also report an occurrence with noise characters in front of it: one
    // occurrence ends in one place, so only the shortest match of a keyword at an end is kept.
    std::vector<WordMatch> vKept;
    std::unordered_map<uint64_t, size_t> mapEnd;  // (handle, end) -> index in vKept
    for (const WordMatch& m : vMatches) {
      const uint64_t nKey = (static_cast<uint64_t>(static_cast<uint32_t>(m.nHandle)) << 32) |
                            static_cast<uint32_t>(m.nStart + m.nLength);
      auto it = mapEnd.find(nKey);
      if (it == mapEnd.end()) {
        mapEnd.emplace(nKey, vKept.size());
        vKept.push_back(m);
      } else if (m.nLength < vKept[it->second].nLength) {
        vKept[it->second] = m;
      }
    }
    vMatches.swap(vKept);
    for (size_t k = vMatches.size(); k-- > 1;)
      if (k % 1000 == 0) ProgressLine("m_pKeyDict->MMScanPosition " + std::to_string(k));
    // A keyword of one Chinese character is never reported.
    vMatches.erase(std::remove_if(vMatches.begin(), vMatches.end(),
                                  [&](const WordMatch& m) {
                                    return m.nLength == 2 && (static_cast<unsigned char>(t[m.nStart]) & 0x80);
                                  }),
                   vMatches.end());
  }
  // Type 3 always arrives here, and so does a text whose only matches were single Chinese
  // characters.
  if (vMatches.empty()) {
    const Level* pSound = &level;
    Level translated;
    if ((nType == 0 || nType == 3) && m_pTools->pShape) {
      std::vector<SpanPair> vSpans;
      if (m_pTools->pShape->TranslateText(t.c_str(), translated.strText, vSpans)) {
        for (const SpanPair& s : vSpans) {
          int nS = -1, nE = -1;
          // Translates the span to caller offsets at once, so Confirmed can treat both levels
          // alike. One entry is pushed per target byte in span order, so the spans must cover the
          // translated text without gaps for the indexes to line up.
          if (!level.map.Map(s.source.nStart, s.source.nLength, nS, nE)) nS = nE = -1;
          for (int b = 0; b < s.target.nLength; ++b) translated.map.Push(nS, nE);
        }
        VexkelResult shape;
        // The translated text is scanned as GBK text: direct, then sound variants.
        ScanText(translated, &level, &vSpans, shape, 1, st);
        if (shape.illegal.nHitCount > 0) {
          result = shape;
          result.illegal.dScanValue *= 2;
          return true;
        }
        // The sound variants of the translated text were asked above and found nothing.
        return false;
      }
    }
    if (nType == 0 || nType == 1 || nType == 3) return ScanSoundVariants(*pSound, result, nType, st);
    return false;
  }

  // Confirmation of every match itself.
  size_t nKept = 0;
  // The order of the tests matters: Map fills nS and nE before Confirmed reads them, and
  // segmentation is triggered only for a match of exact length that has a position.
  for (size_t k = 0; k < vMatches.size(); ++k) {
    const WordMatch& m = vMatches[k];
    const size_t nKeyLen = strlen(d.pKeyWords->GetWord(m.nHandle));
    int nS = -1, nE = -1;
    // A match across noise characters, or one that cannot be placed, is kept as it is.
    const bool bKeep = nKeyLen != static_cast<size_t>(m.nLength) || !level.map.Map(m.nStart, m.nLength, nS, nE) ||
                       Confirmed(st, nS, nE);
    if (bKeep) vMatches[nKept++] = m;
  }
  vMatches.resize(nKept);
  // Unlike a text without matches, one whose matches were all rejected here is not searched for
  // variants.
  if (vMatches.empty()) return false;

  bool bCounted = false;
  for (const WordMatch& m : vMatches) {
    int nCount = 0;
    const PosEntry* pTags = d.pKeyClasses->GetTags(m.nHandle, &nCount);
    // The first class alone decides: with a weight of zero or less there the match scores nothing
    // itself and can only serve the complex rules. Later classes may still be negative and then go
    // to the legal group.
    if (nCount == 0 || pTags[0].nFreq <= 0) continue;
    bCounted = true;
    const std::string strKeyword = d.pKeyWords->GetWord(m.nHandle);
    std::string strRule = strKeyword;
    if (nType == 1 && pSpans && pUntranslated) {
      std::string s;
      int nS = 0, nE = 0;
      // If the hit begins or ends inside a span, the rule stays the bare keyword and no rule hit
      // is recorded.
      if (MapHitSpan(*pSpans, m.nStart, m.nLength, pUntranslated->strText, s, &nS, &nE)) {
        strRule = ShapeMark() + strKeyword + "-->" + s;
        VexkelRuleHit h;
        h.strKeyword = strKeyword;
        h.strFound = s;
        int nCs = -1, nCe = -1;
        // nS and nE are offsets in the untranslated text, so its own map, not the translated
        // level's, leads to the caller.
        if (pUntranslated->map.Map(nS, nE - nS, nCs, nCe)) h.nOffset = nCs, h.nLength = nCe - nCs;
        result.AddRuleHit(h);
      }
    }
    // A repeated rule counts a tenth. A 4-byte keyword of weight 30 adds 4 / 6 * 30 = 20 the first
    // time and 2 for each repeat.
    const double dFactor = result.AddRule(strRule) ? 1 : 0.1;
    VexkelHitDetail detail;
    for (int i = 0; i < nCount; ++i) {
      const std::string strClass = d.pClassWords->GetWord(pTags[i].nTag);
      const int nWeight = pTags[i].nFreq;
      detail.vClasses.emplace_back(strClass, nWeight);
      VexkelHitGroup& g = nWeight < 0 ? result.legal : result.illegal;
      ++g.nHitCount;
      g.AddClass(strClass, 1);
      g.AddKey(strKeyword);
      g.dScanValue += dFactor * (static_cast<double>(strKeyword.size()) / 6.0 * nWeight);
    }
    detail.strHit = t.substr(static_cast<size_t>(m.nStart), static_cast<size_t>(m.nLength));
    result.AddDetail(detail);
  }
  // Reached when no match scored by itself; the matches may still satisfy a rule together. The
  // group's value is then the highest value Match reports, not a sum over the keywords.
  if (!bCounted) {
    if (!d.pComplex) return false;
    std::string strClasses, strTexts;
    int32_t nMax = 0;
    const int nRules = d.pComplex->Match(vMatches, d.pClassWords.get(), strClasses, strTexts, &nMax);
    if (nRules == 0) return false;
    result.illegal.dScanValue = std::max(nMax, 0);
    result.illegal.nHitCount = nRules;
    // The satisfied rules and their classes are shown like direct hits.
    for (size_t a = 0, b; (b = strTexts.find("##", a)) != std::string::npos; a = b + 2) {
      const std::string strRule = strTexts.substr(a, b - a);
      result.AddRule(strRule);
    }
    // Each item is ended by "##", so "A##B##" gives A and B, and text after the last mark is
    // ignored.
    for (size_t a = 0, b; (b = strClasses.find("##", a)) != std::string::npos; a = b + 2)
      if (b > a) result.illegal.AddClass(strClasses.substr(a, b - a), 1);
  }
  return true;
}

bool CVexkelWorker::ScanSoundVariants(const Level& level, VexkelResult& result, int nType, ScanState& st) const {
  result.Reset();
  return ScanPinyin(level, result, nType, st);
}

// Finds keywords written with other characters of the same sound. The text becomes pinyin, the
// pinyin side of the table is searched, and each match is led back twice: through the table to its
// keyword and through the spans to the text that sounded like it. Without a converter or a table
// it returns false.
bool CVexkelWorker::ScanPinyin(const Level& level, VexkelResult& result, int nType, ScanState& st) const {
  const VexkelDictData& d = *st.pData;
  if (!m_pTools->pPinyin || !d.pPinyinTable || !d.pPinyinTable->Side1Dict()) return false;
  const std::string& t = level.strText;
  std::string strPinyin, strInitials;
  std::vector<SpanPair> vSpans;
  m_pTools->pPinyin->ToPinyin(t.c_str(), strPinyin, strInitials, vSpans);
  if (strPinyin.empty()) return false;
  std::vector<WordMatch> vMatches;
  d.pPinyinTable->Side1Dict()->FindWords(strPinyin.c_str(), vMatches, PDAT_SCAN_NO_BOUNDARY);
  if (vMatches.empty()) return false;
  double dValue = 0;
  VexkelHitDetail detail;
  for (const WordMatch& m : vMatches) {
    const std::string p = d.pPinyinTable->Side1Words()->GetWord(m.nHandle);
    // A form shorter than four bytes must also stand as a whole word in the text itself, because
    // such short runs turn up in the pinyin of many texts.
    if (m.nLength < 4 && !ContainsWholeWord(t.c_str(), p.c_str())) continue;
    const std::string g = d.pPinyinTable->TranslateWord(m.nHandle);
    const int nKey = d.pKeyDict->Search(g.c_str());
    std::string s;
    int nS = 0, nE = 0;
    // The scan ignores boundaries, so a match may start or end inside a span; MapHitSpan rejects
    // those.
    if (g.empty() || !MapHitSpan(vSpans, m.nStart, m.nLength, t, s, &nS, &nE)) continue;
    // Text that already is the keyword, apart from letter case, is no sound variant.
    if (EqualNoCase(s, g)) continue;
    const std::string strRule = SoundMark() + g + "-->" + s;
    const double u = result.AddRule(strRule) ? 0.1 : 1;
    VexkelRuleHit h;
    h.bSound = true;
    h.strKeyword = g;
    h.strFound = s;
    int nCs = -1, nCe = -1;
    if (level.map.Map(nS, nE - nS, nCs, nCe)) h.nOffset = nCs, h.nLength = nCe - nCs;
    result.AddRuleHit(h);
    ++result.illegal.nHitCount;
    int nCount = 0;
    // A keyword missing from the key dictionary has no classes: its hit is still counted and
    // listed, but adds nothing to the value.
    const PosEntry* pTags = nKey >= 0 ? d.pKeyClasses->GetTags(nKey, &nCount) : nullptr;
    for (int i = 0; i < nCount; ++i) {
      const std::string strClass = d.pClassWords->GetWord(pTags[i].nTag);
      if (strPinyin.size() > 260 && nType != 3) detail.vClasses.emplace_back(strClass, pTags[i].nFreq);
      result.illegal.AddClass(strClass, 1);
      dValue += (static_cast<double>(g.size()) / 6.0) * pTags[i].nFreq * (static_cast<double>(p.size()) / 9.0) * u;
    }
    // Only long texts get details here. strHit holds the pinyin, not the caller's characters, and
    // the detail is emptied afterwards so that its classes do not run into the next match.
    if (strPinyin.size() > 1024 && nType != 3) {
      detail.strHit = strPinyin.substr(static_cast<size_t>(m.nStart), static_cast<size_t>(m.nLength));
      result.AddDetail(detail);
      detail = VexkelHitDetail();
    }
  }
  // Set once after the loop, replacing the earlier value: a sum of 20 is reported as 30.
  result.illegal.dScanValue = dValue * 1.5;
  return result.illegal.nHitCount > 0 || result.legal.nHitCount > 0;
}
