// The segmentation engine's process-wide state, shared by the pipeline instances.
// Everything here is set by EngineInit and cleared by EngineExit; between the two the models are
// read-only. The user and field dictionaries change while the engine runs: read them only through
// the look-up functions below (or under DictLock() held shared).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "Segment/CallerText.h"
#include "Segment/ModelFiles.h"
#include "Segment/Trie.h"

class CPDAT;
class CWordList;
class CIDMaps;
class CCodeTran;

// Settings read from "Configure.xml".
struct SegSettings {
  bool bLog = true;
  std::string strTagSet;                  // POS map file of slot 0
  std::string strPOSDelimiter = "/";
  std::string strWordBoundary = "  ";
  bool bPerson = true;
  bool bTagger = true;
  bool bUserDictPrior = false;
  bool bGranularitySmall = false;         // Granularity "small"
  bool bUserDict = false;
  bool bFieldDict = false;
  bool bGranularityControl = false;       // key "GranularityContorl"
  bool bSentiment = false;
  bool bFinerSegCombined = false;
  bool bMerge = false;                    // accepted; no effect
  std::string strPOS;                     // "None" or "Upper"; accepted; no effect
  int nPOSMapSlot = 0;
};

// Ids in the core dictionary of the marker words (-1 when absent).
struct SegMarkers {
  int nSentenceStart = -1;  // 始##始
  int nSentenceEnd = -1;    // 末##末
  int nString = -1;         // 未##串
  int nPerson = -1;         // 未##人
  int nPlace = -1;          // 未##地
  int nOrganisation = -1;   // 未##团
  int nTime = -1;           // 未##时
  int nNumber = -1;         // 未##数
  int nProper = -1;         // 未##专
  int nLeftDoubleQuote = -1;
  int nRightDoubleQuote = -1;
  int nLeftSingleQuote = -1;
  int nRightSingleQuote = -1;
  int nDashes = -1;         // three GBK em dashes
  int nOne = -1;            // 一
};

// The shared models, owned by the engine.
struct SegModels {
  SegModels();
  ~SegModels();
  std::unique_ptr<CCharset> pCharset;
  std::unique_ptr<CPDAT> pCoreDict;
  std::unique_ptr<CUnigram> pCoreUnigram;
  std::unique_ptr<CBigram> pBigram;
  std::unique_ptr<CPOS> pCorePOS;
  std::unique_ptr<CContextStat> pPOSContext;
  std::unique_ptr<CPOSmap> apPOSMap[4];   // 0 TagSet, 1 "Vorda_First.map", 2 "PKU.map", 3 "PKU_First.map"
  std::unique_ptr<CPOS> pRolePOS;
  std::unique_ptr<CContextStat> pRoleContext;
  std::unique_ptr<CFSA> pRoleFSA;
  std::unique_ptr<CPDAT> pGranDict;
  std::unique_ptr<CPOS> pGranPOS;
  std::unique_ptr<CPDAT> pSentimentDict;
  std::unique_ptr<CUnigram> pSentimentUnigram;
  std::unique_ptr<CPDAT> pKeyBlackList;
  std::unique_ptr<CPDAT> pEnglishDict;
  std::unique_ptr<CWordList> pEnglishWords;
  std::unique_ptr<CUnigram> pEnglishUnigram;
  std::unique_ptr<CPOS> pEnglishPOS;
  std::unique_ptr<CIDMaps> pIrregularMap;
  std::unique_ptr<CPDAT> pNEDict;
  std::unique_ptr<CPOS> pNEPOS;
  SegMarkers markers;
};

// The dictionaries that change while the engine runs (guarded by DictLock()).
struct SegDicts {
  SegDicts();
  ~SegDicts();
  std::unique_ptr<CTrie> pUserDict;
  std::unique_ptr<CPDAT> pFieldDict;
  std::unique_ptr<CWordList> pFieldPOS;
};

struct SegEngine {
  std::atomic<bool> bInitialised{false};
  bool bInitialising = false;     // under EngineMutex()
  int nEncodingCode = 0;          // -1 detect, 0 GBK, 1..4 code translator mode
  std::string strEngineFolder;    // g_strEngineDataPath
  SegSettings settings;
  std::unique_ptr<CCodeTran> pCodeTran;
  std::unique_ptr<CCallerText> pCallerText;  // UTF-8 callers: the conversion with its byte map
  std::unique_ptr<SegModels> pModels;
  SegDicts dicts;
};

extern SegEngine g_seg;
// The engine folder (the data folder followed by "Data"); fixed by the first start-up.
extern std::string g_strEngineDataPath;

// Guards the instance table and the engine's error logging from instances.
std::mutex& EngineMutex();
// Guards the pool and the fields of every CVorda.
std::mutex& PoolMutex();
// Readers-writer lock of the user and field dictionaries: look-ups shared, changes exclusive.
std::shared_mutex& DictLock();

// Path of a file in the engine folder.
std::string EnginePath(const std::string& strName);

// Look-ups of the changing dictionaries for the pipeline, each under DictLock() held shared.
// Byte length of the longest user word at the head of the text (0 none); its number and tag.
int UserDictLongestMatch(const char* pszText, int* pnNumber, char* pszTag /* CTrie::kTagSize bytes, or null */);
// Byte length of the longest field word at the head of the text (0 none); its handle and POS name.
int FieldDictMatchPrefix(const char* pszText, int* pnHandle, std::string* pstrPOS, bool* pbCrossedBlank = nullptr);
// The field word's handle and POS name for an exact word, -1 when absent.
int FieldDictSearch(const char* pszWord, std::string* pstrPOS);
bool HasUserOrFieldDict();
// Both look-ups at the head of the text under one hold of the lock: the longest field word (its POS
// name and whether it crossed a blank) and the longest user word (its tag, CTrie::kTagSize bytes).
void DictLongestMatches(const char* pszText, int& nFieldLen, std::string* pstrFieldPOS, bool* pbCrossedBlank,
                        int& nUserLen, char* pszUserTag);
// The same two look-ups for a caller that holds DictLock() shared (a DictReadHold).
void DictLongestMatchesHeld(const char* pszText, int& nFieldLen, std::string* pstrFieldPOS, bool* pbCrossedBlank,
                            int& nUserLen, char* pszUserTag);
// Holds the changing dictionaries shared over many look-ups (one hold per piece instead of one per
// token, which all threads would otherwise fight over); a writer in between pauses it.
class DictReadHold {
 public:
  DictReadHold() : m_lock(DictLock()) {}
  void Pause() { m_lock.unlock(); }
  void Resume() { m_lock.lock(); }

 private:
  std::shared_lock<std::shared_mutex> m_lock;
};
// Adds a GBK line "word tag" to the user dictionary (made when there is none) under the writer lock,
// a plain repeat under the reader lock (CTrie::AddAgain); the result of CTrie::AddLine.
int UserDictAddGbkLine(const char* pszLine);

// Converts between the callers' encoding and GBK with the code translator (unchanged without one).
std::string EngineToInternal(const char* pszText);
std::string EngineToExternal(const char* pszText);
