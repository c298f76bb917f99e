// Keyword scan workers and the scan result.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/StrTran.h"
#include "Vexkel/VexkelDict.h"
#include "Vexkel/VexkelText.h"

class CCodeTran;
class CPinyinConv;

// Process-wide converters of the component, read-only while scans run.
struct VexkelTools {
  const CCodeTran* pCodeTran = nullptr;  // interface encoding <-> GBK; null: none
  bool bUtf8 = false;                    // the interface encoding is UTF-8 (offset-keeping conversion)
  const CStrTran* pShape = nullptr;      // variant shapes -> standard shapes; null: no shape variants
  const CPinyinConv* pPinyin = nullptr;  // null: no sound variants
};

struct VexkelHitGroup {
  double dScanValue = 0;
  int32_t nHitCount = 0;
  std::vector<std::pair<std::string, int32_t>> vClasses;
  std::vector<std::string> vKeys;
  std::unordered_set<std::string> setKeys;
  void AddClass(const std::string& strName, int n);
  void AddKey(const std::string& strKeyword);
};

struct VexkelHitDetail {
  std::string strHit;
  std::vector<std::pair<std::string, int32_t>> vClasses;
};

// A variant hit: the keyword, the text found for it, and where that text lies in the scanned text
// (byte offsets of the caller's text; -1 when it cannot be placed).
struct VexkelRuleHit {
  bool bSound = false;  // [音变], else [形变]
  std::string strKeyword;
  std::string strFound;
  int32_t nOffset = -1;
  int32_t nLength = 0;
};

// Texts inside are GBK; ToJson converts them for the interface.
struct VexkelResult {
  std::string strOrgFile, strFileName;
  int32_t nLineId = 0;
  double dScore = 0;
  VexkelHitGroup legal, illegal;
  std::vector<std::string> vRules;
  std::vector<VexkelHitDetail> vDetails;
  std::vector<VexkelRuleHit> vRuleHits;
  std::unordered_set<std::string> setRules, setDetails;
  void Reset();
  bool HasRule(const std::string& strRule) const { return setRules.count(strRule) != 0; }
  bool HasDetail(const std::string& strHit) const { return setDetails.count(strHit) != 0; }
  // False when the rule (the detail's hit) is there already.
  bool AddRule(const std::string& strRule);
  bool AddDetail(const VexkelHitDetail& detail);
  void AddRuleHit(const VexkelRuleHit& hit);
  std::unordered_set<uint64_t> setHitPlaces;
  // Compact JSON; fnOut converts every text to the interface encoding.
  std::string ToJson(std::string (*fnOut)(const std::string&, const VexkelTools&), const VexkelTools& tools);
};

// What a scan gives its caller: the JSON text (empty when nothing was found) and the variant hits.
struct VexkelScanOutput {
  std::string strJson;
  std::vector<VexkelRuleHit> vRuleHits;  // in the interface encoding
};

// A worker scans on its filter's dictionary set; any number of threads may scan on one worker at
// once (each scan pins the set it reads and owns its result).
class CVexkelWorker {
 public:
  CVexkelWorker(std::shared_ptr<CVexkelDict> pDict, const VexkelTools* pTools);
  CVexkelWorker(const CVexkelWorker&) = delete;
  CVexkelWorker& operator=(const CVexkelWorker&) = delete;

  // Scan types: 0 interface text, direct then shape then sound; 1 GBK text, direct then sound;
  // 3 interface text, shape then sound; other GBK text, direct only.
  void Scan(const char* pszText, int nType, VexkelScanOutput& out);
  std::string Scan(const char* pszText, int nType);

  CVexkelDict* Dict() const { return m_pDict.get(); }
  int64_t ScanCount() const { return m_nScans.load(); }
  int64_t ScannedBytes() const { return m_nBytes.load(); }

  // The source text of the records that exactly cover a hit in the target, with its source range;
  // false when the hit's ends fall inside a record.
  static bool MapHitSpan(const std::vector<SpanPair>& vSpans, int nOffset, int nLength, const std::string& strSource,
                         std::string& strOut, int* pSourceStart = nullptr, int* pSourceEnd = nullptr);

 private:
  struct Level;
  struct ScanState;
  bool ScanText(const Level& level, const Level* pUntranslated, const std::vector<SpanPair>* pSpans,
                VexkelResult& result, int nType, ScanState& st) const;
  bool ScanSoundVariants(const Level& level, VexkelResult& result, int nType, ScanState& st) const;
  bool ScanPinyin(const Level& level, VexkelResult& result, int nType, ScanState& st) const;
  bool Confirmed(ScanState& st, int nCallerStart, int nCallerEnd) const;

  std::shared_ptr<CVexkelDict> m_pDict;
  const VexkelTools* m_pTools;
  std::atomic<int64_t> m_nScans{0};
  std::atomic<int64_t> m_nBytes{0};
};
