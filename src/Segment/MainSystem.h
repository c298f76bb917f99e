// One pipeline instance of the segmentation engine: its own buffers and stages over the shared models.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CVorda.h"
#include "Segment/SegPipeline.h"

class CCallerText;
class CEnglish;
class CPOSmap;

class CMainSystem {
 public:
  // nPOSMapSlot: 0 to 3, one of the engine's four POS maps.
  explicit CMainSystem(int nPOSMapSlot = 0);
  virtual ~CMainSystem();
  CMainSystem(const CMainSystem&) = delete;
  CMainSystem& operator=(const CMainSystem&) = delete;

  // False when the pipeline objects could not be built; the instance then returns empty results.
  bool IsBuilt() const { return m_bBuilt; }

  // The output text in the callers' encoding, owned by the instance; null after a failed growth.
  const char* ParagraphProcess(const char* pszText, int nPOSTagged, bool bUserDict = true);
  // The record count; the records stay in the current array (GetResults). Offsets point into the
  // caller's text unless bKeepInternalOffsets (then into its GBK form).
  int ParagraphProcessA(const char* pszText, std::string& strScratch, int nPOSTagged, bool bUserDict,
                        bool bKeepInternalOffsets);
  const result_t* GetResults(int* pnCount) const;
  double FileProcess(const char* pszSource, const char* pszDestination, int nPOSTagged);
  int GetWordList(const char* pszText, std::vector<std::string>& vWords, bool bContentWordsOnly);
  const char* WordFreqStat(const char* pszText, bool bContentWordsOnly);
  bool SetPOSMap(int nSlot);
  int GetPOSMapSlot() const { return m_nPOSMapSlot; }
  // Whether the last piece took the English path.
  bool LastPieceEnglish() const { return m_bEnglish; }

 private:
  void ProcessText(const std::string& strGbk, bool bPOS, bool bUserDict, bool bTextMode);
  void ProcessPiece(const char* pPiece, int nLen, bool bPOS, bool bUserDict);
  void BuildResults(const char* pPiece, int nLen, bool bPOS, bool bUserDict);
  void LearnPlaces(const char* pPiece, size_t nFrom, int nRunEnd,
                   const std::function<void(const std::function<void()>&)>& fnWrite);
  size_t UrlRunEnd(const char* pPiece, size_t i, size_t k, bool& bUrl) const;
  // Appends piece bytes to the output and notes where they came from.
  void AppendSource(int nOffset, int nLength, const char* pPiece) {
    m_vSpans.push_back(OutSpan{(int32_t)m_strResult.size(), nOffset, nLength});
    m_strResult.append(pPiece + nOffset, (size_t)nLength);
  }
  void AddRecord(int nOffset, int nLength, const char* pszPOS, int nPOS, int nId, int nKind, int nWeight);
  std::string ToInternal(const char* pszText) const;
  // The caller's text into m_strInternal and m_vMap; true (reported once) when bytes were not UTF-8.
  bool CallerToInternal(const CCallerText& caller, const std::string& strCaller);
  static void DropBlanksAtLineStarts(std::string& s);
  // A record's weight: the integer part of -1000 ln((f + 0.05) / (T + 0.05 N)).
  static int Weight(int f, double dT, double dN);
  std::string ToCaller(const std::string& strGbk) const;
  void MapOffsets(const std::string& strCaller, const std::string& strGbk);
  const CPOSmap* Map() const;

  bool m_bBuilt = true;
  bool m_bEnglish = false;
  std::unique_ptr<CSegContext> m_pContext;
  std::unique_ptr<CPreProcess> m_pPreProcess;
  std::unique_ptr<CSegment> m_pSegment;
  std::unique_ptr<CHMMTagger> m_pPOSTagger;
  std::unique_ptr<CHMMTagger> m_pRoleTagger;
  std::unique_ptr<CEnglish> m_pEnglish;
  std::string m_strResult;            // output of the last piece
  std::string m_strLongResult;        // output of a text over 100 bytes
  std::string m_strOut;               // the output in the callers' encoding
  std::string m_strInternal;          // the caller's text in the internal encoding
  std::vector<int32_t> m_vMap;        // caller offset of each internal byte, and of the end
  std::string m_strFreq;              // word-frequency text
  std::vector<result_t> m_vResult;    // records of the last piece
  std::vector<result_t> m_vLongResult;
  bool m_bLong = false;
  // Stretches of the output text copied from the internal text, so the output can be built from the
  // caller's own bytes: output offset, internal offset (of the piece, then of the text), length.
  struct OutSpan {
    int32_t nOut;
    int32_t nSrc;
    int32_t nLen;
  };
  std::vector<OutSpan> m_vSpans;
  std::vector<OutSpan> m_vLongSpans;
  std::vector<SegToken> m_vTokens;
  std::vector<int> m_vWeights;        // Weight of the frequencies 0 to 4095
  std::vector<SegToken> m_vPath;
  std::vector<int> m_vMerged;
  std::string m_strKeptPlace;
  int m_nPOSMapSlot = 0;
};
