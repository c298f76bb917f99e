// One pipeline instance of the segmentation engine: its own buffers over the shared models.
#pragma once
#include <string>
#include <vector>

#include "CVorda.h"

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
  // The record count; the records stay in the current array (GetResults).
  int ParagraphProcessA(const char* pszText, std::string& strScratch, int nPOSTagged, bool bUserDict,
                        bool bKeepInternalOffsets);
  const result_t* GetResults(int* pnCount) const;
  double FileProcess(const char* pszSource, const char* pszDestination, int nPOSTagged);
  int GetWordList(const char* pszText, std::vector<std::string>& vWords, bool bContentWordsOnly);
  const char* WordFreqStat(const char* pszText, bool bContentWordsOnly);
  bool SetPOSMap(int nSlot);
  int GetPOSMapSlot() const { return m_nPOSMapSlot; }

 private:
  bool m_bBuilt = true;
  int m_nPOSMapSlot = 0;
  std::string m_strResult;            // the output text
  std::string m_strLongResult;        // word-frequency text
  std::vector<result_t> m_vResult;    // the current records
};
