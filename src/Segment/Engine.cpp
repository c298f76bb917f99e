// Start-up and shut-down of the segmentation engine, "Configure.xml", and the user and field dictionaries.
#include "Segment/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <unistd.h>

#include "foundation/BufferRegistry.h"
#include "CVorda.h"
#include "CodeTrans/CodeTran.h"
#include "CodeTrans/EncodingModel.h"
#include "foundation/FileReader.h"
#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "Segment/MainSystem.h"
#include "foundation/PDAT.h"
#include "Segment/SegEngine.h"
#include "foundation/TextUtil.h"
#include "Segment/VordaInternal.h"
#include "foundation/WordList.h"
#include "foundation/WordTagEntry.h"

// The state that the whole process shares. EngineInitImpl fills it, EngineExit empties it, and its
// dictionaries are replaced or changed under DictLock().
SegEngine g_seg;
std::string g_strEngineDataPath;

// Destroying the unique_ptr members needs their complete classes, which are known in this file.
SegModels::SegModels() = default;
SegModels::~SegModels() = default;
SegDicts::SegDicts() = default;
SegDicts::~SegDicts() = default;

// The mutexes live for the process, so a stop and a new start-up never race on their creation.
std::mutex& EngineMutex() {
  // A function-local static is set once even when several threads arrive together, and since the
  // mutex is never deleted, code that runs at process exit can still lock it.
  static std::mutex* s_pMtx = new std::mutex();
  return *s_pMtx;
}
std::mutex& PoolMutex() {
  static std::mutex* s_pMtx = new std::mutex();
  return *s_pMtx;
}
std::shared_mutex& DictLock() {
  static std::shared_mutex* s_pMtx = new std::shared_mutex();
  return *s_pMtx;
}

std::string EnginePath(const std::string& strName) { return JoinPath(g_strEngineDataPath, strName); }

bool EngineIsRunning() { return g_seg.bInitialised; }
int EngineEncodingCode() { return g_seg.nEncodingCode; }

// Without a translator the bytes pass through unchanged. That is the case for encoding codes
// outside 1 to 4, such as 0 and -1, and before start-up. Null becomes an empty string.
std::string EngineToInternal(const char* pszText) {
  if (!pszText) return std::string();
  if (!g_seg.pCodeTran) return pszText;
  std::string strOut;
  g_seg.pCodeTran->ToInternal(pszText, strOut);
  return strOut;
}

// The way back, with the same handling of null and of a missing translator.
std::string EngineToExternal(const char* pszText) {
  if (!pszText) return std::string();
  if (!g_seg.pCodeTran) return pszText;
  std::string strOut;
  g_seg.pCodeTran->ToExternal(pszText, strOut);
  return strOut;
}

// ---------------------------------------------------------------- start-up

namespace {

// GBK forms of the marker words.
const char* const kMarkerWords[9] = {
    "\xCA\xBC\x23\x23\xCA\xBC",  // 始##始
    "\xC4\xA9\x23\x23\xC4\xA9",  // 末##末
    "\xCE\xB4\x23\x23\xB4\xAE",  // 未##串
    "\xCE\xB4\x23\x23\xC8\xCB",  // 未##人
    "\xCE\xB4\x23\x23\xB5\xD8",  // 未##地
    "\xCE\xB4\x23\x23\xCD\xC5",  // 未##团
    "\xCE\xB4\x23\x23\xCA\xB1",  // 未##时
    "\xCE\xB4\x23\x23\xCA\xFD",  // 未##数
    "\xCE\xB4\x23\x23\xD7\xA8",  // 未##专
};
// LoadModels picks these by position, so the order here must match the assignments there.
const char* const kFurtherWords[6] = {
    "\xA1\xB0", "\xA1\xB1", "\xA1\xAE", "\xA1\xAF",  // “ ” ‘ ’
    "\xA1\xAA\xA1\xAA\xA1\xAA",                      // three em dashes
    "\xD2\xBB",                                      // 一
};

// Ignores case but compares the whole value: "OFF" matches "off", while "off " with a blank does
// not.
bool IsValue(const std::string& strValue, const char* pszWanted) {
  return strcasecmp(strValue.c_str(), pszWanted) == 0;
}

// The text of a key of "Configure.xml"; false when the key is absent.
bool ConfigValue(const char* pszConfig, const char* pszKey, std::string& strValue) {
  strValue.clear();
  return GetTagText(pszConfig, pszKey, strValue) != nullptr;
}

// The caller passes s with its defaults, and a key changes one only when it is present with a
// recognised value. Person and Tagger can only be switched off here, the other switches only on,
// so "UserDict" set to "off" leaves the default as it is. The key names must match the file letter
// for letter, including "GranularityContorl".
void ReadSettings(const char* pszConfig, SegSettings& s) {
  std::string v;
  if (ConfigValue(pszConfig, "TagSet", v)) s.strTagSet = v;
  if (ConfigValue(pszConfig, "POSDelimiter", v) && !v.empty()) s.strPOSDelimiter = v;
  if (ConfigValue(pszConfig, "WordBoundary", v) && !v.empty()) s.strWordBoundary = v;
  if (ConfigValue(pszConfig, "Person", v) && IsValue(v, "off")) s.bPerson = false;
  if (ConfigValue(pszConfig, "Tagger", v) && IsValue(v, "off")) s.bTagger = false;
  if (ConfigValue(pszConfig, "UserDictPrior", v) && IsValue(v, "on")) s.bUserDictPrior = true;
  if (ConfigValue(pszConfig, "Granularity", v) && IsValue(v, "small")) s.bGranularitySmall = true;
  if (ConfigValue(pszConfig, "UserDict", v) && IsValue(v, "on")) s.bUserDict = true;
  if (ConfigValue(pszConfig, "FieldDict", v) && IsValue(v, "on")) s.bFieldDict = true;
  if (ConfigValue(pszConfig, "GranularityContorl", v) && IsValue(v, "on")) s.bGranularityControl = true;
  if (ConfigValue(pszConfig, "Sentiment", v) && IsValue(v, "on")) s.bSentiment = true;
  // Only the first letter counts, so "true", "T" and "t" all switch it on, while "on" does not.
  if (ConfigValue(pszConfig, "FinerSegCombined", v) && !v.empty() && (v[0] == 'T' || v[0] == 't'))
    s.bFinerSegCombined = true;
  if (ConfigValue(pszConfig, "Merge", v) && IsValue(v, "on")) s.bMerge = true;
  // The value is stored as the file spells it although the test ignores case, so later comparisons
  // must allow for "none" as well as "None".
  if (ConfigValue(pszConfig, "POS", v) && (IsValue(v, "None") || IsValue(v, "Upper"))) s.strPOS = v;
}

// What a start-up loads, kept apart until it has all loaded.
struct Staging {
  // Owned by the start-up's local variable: when a load fails or throws, its destructor frees
  // whatever was loaded so far and g_seg never sees it.
  std::unique_ptr<SegModels> pModels{new SegModels()};
  SegDicts dicts;
  std::unique_ptr<CCodeTran> pCodeTran;
};

// A required file that cannot be opened (or is damaged): the message and false.
bool MissingFile(const std::string& strPath, bool bLogOnly = false) {
  // Returning false lets a loader end with "return MissingFile(...)", reporting and failing in one
  // step.
  if (bLogOnly) {
    LogError("Cannot open file ");
    LogError(strPath);
  } else {
    ReportError("Cannot open file " + strPath);
  }
  return false;
}

// Constructs a T from args, then loads it from strPath. After true, p owns a loaded object; after
// a failed load it is null again, so a half-read object is never left behind.
template <class T, class... Args>
bool LoadRequired(std::unique_ptr<T>& p, const std::string& strPath, const char* pszBuildMsg, bool bLogOnly,
                  Args... args) {
  // Only the construction is covered here. Running out of memory inside Load passes up to
  // EngineInit, which turns it into a failed start-up.
  try {
    p.reset(new T(args...));
  } catch (const std::bad_alloc&) {
    if (pszBuildMsg) LogError(pszBuildMsg);
    return false;
  }
  if (!p->Load(strPath.c_str())) {
    p.reset();
    return MissingFile(strPath, bLogOnly);
  }
  return true;
}

// An optional file: dropped with a message when it cannot be loaded.
template <class T, class... Args>
void LoadOptional(std::unique_ptr<T>& p, const std::string& strPath, const std::string& strMsg, bool bNote,
                  Args... args) {
  // A failure of either step leaves p null and start-up goes on, so users of an optional file must
  // test the pointer first.
  try {
    p.reset(new T(args...));
  } catch (const std::bad_alloc&) {
    p.reset();
  }
  if (p && p->Load(strPath.c_str())) return;
  p.reset();
  if (bNote)
    LogNote(strMsg + strPath);
  else
    LogError(strMsg + strPath);
}

// Fills st and stops at the first required file that fails, leaving st partly filled; the caller
// then discards it. The optional files come first and cannot stop the start-up.
bool LoadModels(Staging& st, const SegSettings& s) {
  SegModels& m = *st.pModels;
  const bool bTagger = s.bTagger;
  // 3-6: the optional dictionaries.
  // No user dictionary is the normal state until a user word is added: only a file that is there and
  // cannot be read is worth a note.
  if (s.bUserDict && access(EnginePath("UserDict.pdat").c_str(), F_OK) == 0)
    LoadOptional(st.dicts.pUserDict, EnginePath("UserDict.pdat"), "Cannot open user dictionary ", true);
  // The dictionary and its POS data load independently, so one may be there without the other; the
  // look-ups test both pointers.
  if (s.bFieldDict) {
    LoadOptional(st.dicts.pFieldDict, EnginePath("FieldDict.pdat"), "Cannot open field dictionary ", true,
                 (int)PDAT_MODE_GBK);
    if (bTagger)
      LoadOptional(st.dicts.pFieldPOS, EnginePath("FieldDict.pos"), "Cannot open field dictionary POS data ", true,
                   false, (CPDAT*)nullptr);
  }
  if (s.bGranularityControl) {
    LoadOptional(m.pGranDict, EnginePath("GranDict.pdat"), "Cannot open Granularity dictionary ", false,
                 (int)PDAT_MODE_GBK);
    if (bTagger)
      LoadOptional(m.pGranPOS, EnginePath("GranDict.pos"), "Cannot open Granularity dictionary POS data ", false);
  }
  if (s.bSentiment) {
    LoadOptional(m.pSentimentDict, EnginePath("sentiment.pdat"), "Cannot open file ", false, (int)PDAT_MODE_GBK);
    LoadOptional(m.pSentimentUnigram, EnginePath("sentiment.ung"), "Cannot open file ", false, 0);
  }
  // 7-8: character classes and the core dictionary.
  if (!LoadRequired(m.pCharset, EnginePath("charset.type"), "Cannot build object CCharset", false)) return false;
  if (!LoadRequired(m.pCoreDict, EnginePath("CoreDict.pdat"), "Cannot build object CPDAT ", false,
                    (int)PDAT_MODE_GBK))
    return false;
  // 9: the marker words.
  int aIds[9];
  // These nine words must be in the dictionary, because the markers below take their numbers. A
  // negative result means the file is not a usable core dictionary, and start-up fails.
  for (int i = 0; i < 9; ++i) {
    aIds[i] = m.pCoreDict->Search(kMarkerWords[i]);
    if (aIds[i] < 0) {
      LogError("The Core Dictionary has been destroyed! ");
      return false;
    }
  }
  SegMarkers& k = m.markers;
  k.nSentenceStart = aIds[0];
  k.nSentenceEnd = aIds[1];
  k.nString = aIds[2];
  k.nPerson = aIds[3];
  k.nPlace = aIds[4];
  k.nOrganisation = aIds[5];
  k.nTime = aIds[6];
  k.nNumber = aIds[7];
  k.nProper = aIds[8];
  // These six are stored without a check, so a word that the dictionary lacks leaves a negative
  // number here, and users must allow for that.
  k.nLeftDoubleQuote = m.pCoreDict->Search(kFurtherWords[0]);
  k.nRightDoubleQuote = m.pCoreDict->Search(kFurtherWords[1]);
  k.nLeftSingleQuote = m.pCoreDict->Search(kFurtherWords[2]);
  k.nRightSingleQuote = m.pCoreDict->Search(kFurtherWords[3]);
  k.nDashes = m.pCoreDict->Search(kFurtherWords[4]);
  k.nOne = m.pCoreDict->Search(kFurtherWords[5]);
  // 10-11: unigram and bigram.
  if (!LoadRequired(m.pCoreUnigram, EnginePath("CoreDict.unig"), "Cannot build object CUnigram! ", true, 0))
    return false;
  if (!LoadRequired(m.pBigram, EnginePath("BiWord.big"), "Cannot build object CBigram! ", false)) return false;
  // 12-14: tagging.
  if (bTagger) {
    if (!LoadRequired(m.pCorePOS, EnginePath("CoreDict.pos"), nullptr, false)) return false;
    if (!LoadRequired(m.pPOSContext, EnginePath("Vorda.ctx"), nullptr, false)) return false;
    // The POS map of slot 0 is required; without a TagSet its path is the engine folder itself.
    std::string strTagSet = s.strTagSet.empty() ? g_strEngineDataPath + "/" : EnginePath(s.strTagSet);
    // With the tagger on and no TagSet configured, start-up ends here with a message that names
    // the engine folder. Switching the tagger off is the only way to run without a TagSet.
    if (s.strTagSet.empty()) return MissingFile(strTagSet);
    // The index is the map's fixed slot, not its place in the loading order, which runs 0, 3, 1,
    // 2. Slot 0 holds the file that TagSet names.
    if (!LoadRequired(m.apPOSMap[0], strTagSet, nullptr, false)) return false;
    if (!LoadRequired(m.apPOSMap[3], EnginePath("PKU_First.map"), nullptr, true)) return false;
    if (!LoadRequired(m.apPOSMap[1], EnginePath("Vorda_First.map"), nullptr, false)) return false;
    if (!LoadRequired(m.apPOSMap[2], EnginePath("PKU.map"), nullptr, false)) return false;
  }
  // 15: person names.
  if (s.bPerson) {
    // With Person off these three pointers stay null, so code that finds person names must depend
    // on the setting or test them.
    if (!LoadRequired(m.pRolePOS, EnginePath("nr.role"), nullptr, false)) return false;
    if (!LoadRequired(m.pRoleContext, EnginePath("nr.ctx"), nullptr, false)) return false;
    if (!LoadRequired(m.pRoleFSA, EnginePath("nr.fsa"), nullptr, false)) return false;
  }
  // 16: the key black list is optional and silent.
  m.pKeyBlackList.reset(new CPDAT(PDAT_MODE_GBK));
  // An unloaded list is dropped, so a non-null pointer means that there is a list to consult.
  if (!m.pKeyBlackList->Load(EnginePath("KeyBlackList.pdat").c_str())) m.pKeyBlackList.reset();
  // 17: the English files.
  const std::string strEnglish = JoinPath(g_strEngineDataPath, "English");
  if (!LoadRequired(m.pEnglishDict, JoinPath(strEnglish, "English.pdat"), "Cannot build object CPDAT ", false,
                    (int)PDAT_MODE_GBK))
    return false;
  if (!LoadRequired(m.pEnglishWords, JoinPath(strEnglish, "English.wordlist"), nullptr, false, false,
                    (CPDAT*)nullptr))
    return false;
  if (!LoadRequired(m.pEnglishUnigram, JoinPath(strEnglish, "English.ung"), "Cannot build object CUnigram! ", false,
                    0))
    return false;
  if (!LoadRequired(m.pEnglishPOS, JoinPath(strEnglish, "English.pos"), nullptr, false)) return false;
  if (!LoadRequired(m.pIrregularMap, JoinPath(strEnglish, "Irrel2regular.map"), nullptr, false)) return false;
  if (!LoadRequired(m.pNEDict, JoinPath(strEnglish, "ne.pdat"), "Cannot build object CPDAT ", false,
                    (int)PDAT_MODE_GBK))
    return false;
  if (!LoadRequired(m.pNEPOS, JoinPath(strEnglish, "ne.pos"), nullptr, false)) return false;
  return true;
}

// Takes EngineMutex() itself, so it must not be called with that mutex held: a std::mutex cannot
// be locked twice by one thread.
void ClearInitialising() {
  std::lock_guard<std::mutex> lock(EngineMutex());
  g_seg.bInitialising = false;
}

// Start-up claims bInitialising, sets the data path, reads the configuration, loads the translator
// or the encoding model, then loads the rest into a Staging object. Only when all of that has
// worked are the objects moved into g_seg and bInitialised set. Each failure on the way must give
// the claim back through ClearInitialising, or later attempts would be refused.
int EngineInitImpl(const char* pszDataFolder, int nEncodingCode) {
  if (g_seg.bInitialised) return 1;
  {
    // The lock covers only the test and the claim, not the long load, so a second caller gets 0 at
    // once instead of waiting for the first to finish.
    std::unique_lock<std::mutex> lock(EngineMutex());
    if (g_seg.bInitialising) {
      lock.unlock();
      ReportNote("Other thread is under initialization ");
      return 0;
    }
    g_seg.bInitialising = true;
  }
  // EnginePath builds on this path, so it must be set before the configuration or any model is
  // opened.
  g_strEngineDataPath = JoinPath(SetDataPath(pszDataFolder), "Data");
  g_seg.strEngineFolder = g_strEngineDataPath;

  SegSettings s;
  // Logging is on until the configuration says otherwise, so a missing configuration file can
  // still be logged.
  g_bLog = true;
  const std::string strConfig = EnginePath("Configure.xml");
  char* pConfig = nullptr;
  int nConfig = ReadFileToBuffer(strConfig, &pConfig);
  if (nConfig <= 0 || !pConfig) {
    std::free(pConfig);
    ReportError("Cannot Open Configure file " + strConfig);
    ClearInitialising();
    return 0;
  }
  std::string v;
  if (ConfigValue(pConfig, "Log", v) && IsValue(v, "off")) g_bLog = false;
  ReadSettings(pConfig, s);
  std::free(pConfig);

  Staging st;
  bool bModel = false;
  // Code -1 loads the recognition model and leaves the translator null. Codes 1 to 4 create a
  // translator, and any other code, such as 0, needs neither.
  if (nEncodingCode == -1) {
    const std::string strModel = EnginePath("CodeTrans.model");
    if (LoadEncodingModel(strModel) != 0) {
      ReportError("Fail read encoding recognition file " + strModel);
      ClearInitialising();
      return 0;
    }
    bModel = true;
  } else if (nEncodingCode >= 1 && nEncodingCode <= 4) {
    st.pCodeTran.reset(new CCodeTran(g_strEngineDataPath, nEncodingCode));
    if (!st.pCodeTran->IsLoaded()) {
      ClearInitialising();
      return 0;
    }
  }
  g_seg.settings = s;
  // The staged objects free themselves, but the encoding model is held outside st and has to be
  // released by hand.
  if (!LoadModels(st, s)) {
    if (bModel) FreeEncodingModel();
    ClearInitialising();
    return 0;
  }

  g_seg.nEncodingCode = nEncodingCode;
  g_seg.pCodeTran = std::move(st.pCodeTran);
  // Build returns null when the translator's answers do not fit its table, so pCallerText can be
  // null even for UTF-8 callers.
  if (g_seg.pCodeTran && nEncodingCode == CODETRAN_GBKA_UTF8) g_seg.pCallerText = CCallerText::Build(*g_seg.pCodeTran);
  g_seg.pModels = std::move(st.pModels);
  {
    // Look-ups take only this lock and do not test bInitialised, so the dictionaries must be
    // exchanged under it even during start-up.
    std::unique_lock<std::shared_mutex> lock(DictLock());
    g_seg.dicts.pUserDict = std::move(st.dicts.pUserDict);
    g_seg.dicts.pFieldDict = std::move(st.dicts.pFieldDict);
    g_seg.dicts.pFieldPOS = std::move(st.dicts.pFieldPOS);
  }
  // Comes after the settings, translator, models and dictionaries are in place. ReadSettings does
  // not touch nPOSMapSlot, so its default is what goes in.
  InstanceTableCreate(new CMainSystem(s.nPOSMapSlot));
  GetBufferRegistry();
  {
    std::lock_guard<std::mutex> lock(EngineMutex());
    // Set last, because the entry points take this flag as the sign that everything in g_seg can
    // be used. bInitialising stays set after a success; EngineExit clears it.
    g_seg.bInitialised = true;
  }
  return 1;
}

}  // namespace

// Turns a std::exception into 0 and gives the start-up claim back; otherwise every later call
// would be answered with the note about another thread.
int EngineInit(const char* pszDataFolder, int nEncodingCode) {
  try {
    return EngineInitImpl(pszDataFolder, nEncodingCode);
  } catch (const std::exception& e) {
    ReportError(std::string("Engine start-up failed: ") + e.what());
    ClearInitialising();
    return 0;
  }
}

bool EngineExit() {
  // Runs even when the engine is stopped, so texts returned by EngineParagraphProcess must not be
  // used after a call of EngineExit, whatever it returns.
  FreeBufferRegistry();
  if (!g_seg.bInitialised) return false;
  // Cleared first, so that new calls are turned away before the instances, models, dictionaries
  // and translator go, in that order.
  g_seg.bInitialised = false;
  InstanceTableDestroy();
  g_seg.pModels.reset();
  {
    std::unique_lock<std::shared_mutex> lock(DictLock());
    g_seg.dicts.pUserDict.reset();
    g_seg.dicts.pFieldDict.reset();
    g_seg.dicts.pFieldPOS.reset();
  }
  g_seg.pCallerText.reset();
  g_seg.pCodeTran.reset();
  ClearInitialising();
  // Texts can be registered after the first release, since EngineParagraphProcess hands out a
  // registered empty copy even while the engine is stopped.
  FreeBufferRegistry();
  // The code itself is not reset, so EngineEncodingCode goes on giving the last one after a stop.
  if (g_seg.nEncodingCode == -1) FreeEncodingModel();
  return true;
}

// Never returns null: when the registry cannot store the copy, or something throws, the static
// empty string stands in.
const char* EngineParagraphProcess(const char* pszText, int nPOSTagged) {
  static const char s_szEmpty[1] = "";
  try {
    if (!g_seg.bInitialised) {
      char* p = GetBufferRegistry()->AddCopy("");
      return p ? p : s_szEmpty;
    }
    CVorda* pVorda = AcquirePooledInstance();
    const char* pszOut = pVorda->ParagraphProcess(pszText, nPOSTagged);
    // Copied before the instance is released, because the next thread to claim it may overwrite
    // the output that pszOut points to.
    std::string strCopy = pszOut ? pszOut : "";
    pVorda->SetAvailable(true);
    char* p = GetBufferRegistry()->AddCopy(strCopy);
    return p ? p : s_szEmpty;
  } catch (...) {
    return s_szEmpty;
  }
}
