// The user dictionary (a trie changed one word at a time) and the field dictionary (rebuilt whole
// from a word list). Changes hold DictLock() exclusively; look-ups hold it shared.
#include <cstdio>
#include <cstring>

#include "Segment/Engine.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "Segment/SegEngine.h"
#include "Segment/TagIds.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"
#include "foundation/WordTagEntry.h"

namespace {

using ExclusiveLock = std::unique_lock<std::shared_mutex>;
using SharedLock = std::shared_lock<std::shared_mutex>;

// May assign the shared pointer, so the caller must hold DictLock() exclusively.
CTrie& UserDictOrNew() {
  if (!g_seg.dicts.pUserDict) g_seg.dicts.pUserDict.reset(new CTrie());
  return *g_seg.dicts.pUserDict;
}

void SaveFailed(const std::string& strPath) {
  LogError("Cannot Save user dictionary  ");
  LogError(strPath);
}

}  // namespace

int EngineAddUserWord(const char* pszLine) {
  try {
    if (!g_seg.bInitialised) return 0;
    // Converted before the lock is taken, which keeps the time that readers are shut out short.
    std::string strLine = pszLine ? EngineToInternal(pszLine) : std::string();
    ExclusiveLock lock(DictLock());
    // The trie is created before the line is tested, so even an empty line, which returns -1,
    // leaves a user dictionary in place and HasUserOrFieldDict then answers true.
    CTrie& trie = UserDictOrNew();
    if (!pszLine || !*pszLine) return -1;
    return trie.AddLine(strLine.c_str(), false);
  } catch (...) {
    return 0;
  }
}

int EngineDeleteUserWord(const char* pszWord) {
  try {
    if (!g_seg.bInitialised || !pszWord) return -1;
    // Trailing blanks and line ends are cut before the conversion, so "word \r\n" deletes "word".
    // At least one character is kept, so a lone blank stays a blank.
    std::string strWord = pszWord;
    while (strWord.size() > 1 && std::strchr("\r\n\t ", strWord.back())) strWord.pop_back();
    strWord = EngineToInternal(strWord.c_str());
    ExclusiveLock lock(DictLock());
    if (!g_seg.dicts.pUserDict) return -1;
    return g_seg.dicts.pUserDict->DeleteWord(strWord.c_str());
  } catch (...) {
    return -1;
  }
}

// Unlike EngineAddUserWord, this does no conversion: the line must already be in the internal
// encoding.
int AddUserWordIfAbsent(const char* pszLine) {
  if (!pszLine) return 0;
  {
    // Mostly the word is there already: readers need not wait for that answer.
    SharedLock lock(DictLock());
    if (g_seg.dicts.pUserDict && g_seg.dicts.pUserDict->Find(pszLine) >= 0) return 0;
  }
  ExclusiveLock lock(DictLock());
  CTrie& trie = UserDictOrNew();
  // Looked up again because another thread may have added the word between the two locks; a shared
  // lock cannot be turned into an exclusive one.
  if (trie.Find(pszLine) >= 0) return 0;
  return trie.AddLine(pszLine, false);
}

void SetUserDict(CTrie* pTrie) {
  ExclusiveLock lock(DictLock());
  // Resetting a unique_ptr to the pointer it already holds would delete the trie and keep the
  // dangling pointer. Null removes the dictionary.
  if (g_seg.dicts.pUserDict.get() != pTrie) g_seg.dicts.pUserDict.reset(pTrie);
}

bool EngineSaveUserDict() {
  if (!g_seg.bInitialised) return false;
  const std::string strPath = EnginePath("UserDict.pdat");
  const std::string strTemp = strPath + ".tmp";
  // Saving only reads the trie, so a shared lock is enough: look-ups go on while changes wait.
  SharedLock lock(DictLock());
  if (!g_seg.dicts.pUserDict) return false;
  // Written under a temporary name first, so a failure leaves the previous file whole;
  // the trie stays in memory either way.
  if (g_seg.dicts.pUserDict->Save(strTemp) && std::rename(strTemp.c_str(), strPath.c_str()) == 0) return true;
  std::remove(strTemp.c_str());
  SaveFailed(strPath);
  return false;
}

// Without a user dictionary the length is 0 and the number -1, but pszTag is left as it was, so
// read it only after a match.
int UserDictLongestMatch(const char* pszText, int* pnNumber, char* pszTag) {
  SharedLock lock(DictLock());
  if (!g_seg.dicts.pUserDict) {
    if (pnNumber) *pnNumber = -1;
    return 0;
  }
  return g_seg.dicts.pUserDict->LongestMatch(pszText, pnNumber, pszTag);
}

int FieldDictMatchPrefix(const char* pszText, int* pnHandle, std::string* pstrPOS, bool* pbCrossedBlank) {
  SharedLock lock(DictLock());
  // Set before the early return, so both hold defined values even without a dictionary; pstrPOS is
  // written only once a search has been made.
  if (pnHandle) *pnHandle = -1;
  if (pbCrossedBlank) *pbCrossedBlank = false;
  if (!g_seg.dicts.pFieldDict || !pszText) return 0;
  int nHandle = -1;
  int nLen = g_seg.dicts.pFieldDict->MatchPrefix(pszText, &nHandle, pbCrossedBlank);
  if (pnHandle) *pnHandle = nHandle;
  // The handle from the dictionary is also the index into the POS list, so the two must come from
  // the same import.
  if (pstrPOS) *pstrPOS = g_seg.dicts.pFieldPOS && nHandle >= 0 ? g_seg.dicts.pFieldPOS->GetWord(nHandle) : "";
  return nLen;
}

int FieldDictSearch(const char* pszWord, std::string* pstrPOS) {
  SharedLock lock(DictLock());
  if (!g_seg.dicts.pFieldDict || !pszWord) return -1;
  int nHandle = g_seg.dicts.pFieldDict->Search(pszWord);
  if (pstrPOS) *pstrPOS = g_seg.dicts.pFieldPOS && nHandle >= 0 ? g_seg.dicts.pFieldPOS->GetWord(nHandle) : "";
  return nHandle;
}

// Takes a line already in the internal encoding and, unlike EngineAddUserWord, does not ask
// whether the engine is running.
int UserDictAddGbkLine(const char* pszLine) {
  if (!pszLine || !*pszLine) return -1;
  {
    // A place learned again only counts one more addition: no need to stop the readers for that.
    SharedLock lock(DictLock());
    if (g_seg.dicts.pUserDict)
      if (const int n = g_seg.dicts.pUserDict->AddAgain(pszLine)) return n;
  }
  ExclusiveLock lock(DictLock());
  return UserDictOrNew().AddLine(pszLine, false);
}

// Takes no lock itself: the caller must hold DictLock() throughout. This lets one lock cover many
// positions of a text, and locking again here would be undefined for a thread that already holds
// it.
void DictLongestMatchesHeld(const char* pszText, int& nFieldLen, std::string* pstrFieldPOS, bool* pbCrossedBlank,
                            int& nUserLen, char* pszUserTag) {
  nFieldLen = nUserLen = 0;
  if (pbCrossedBlank) *pbCrossedBlank = false;
  if (!pszText) return;
  if (g_seg.dicts.pFieldDict) {
    int nHandle = -1;
    nFieldLen = g_seg.dicts.pFieldDict->MatchPrefix(pszText, &nHandle, pbCrossedBlank);
    if (pstrFieldPOS)
      *pstrFieldPOS = g_seg.dicts.pFieldPOS && nHandle >= 0 && nFieldLen > 0 ? g_seg.dicts.pFieldPOS->GetWord(nHandle) : "";
  }
  if (g_seg.dicts.pUserDict) nUserLen = g_seg.dicts.pUserDict->LongestMatch(pszText, nullptr, pszUserTag);
}

void DictLongestMatches(const char* pszText, int& nFieldLen, std::string* pstrFieldPOS, bool* pbCrossedBlank,
                        int& nUserLen, char* pszUserTag) {
  // For a single position; a caller that already holds DictLock() must use DictLongestMatchesHeld
  // instead.
  SharedLock lock(DictLock());
  DictLongestMatchesHeld(pszText, nFieldLen, pstrFieldPOS, pbCrossedBlank, nUserLen, pszUserTag);
}

bool HasUserOrFieldDict() {
  SharedLock lock(DictLock());
  return g_seg.dicts.pUserDict || g_seg.dicts.pFieldDict;
}

// ---------------------------------------------------------------- field dictionary import

namespace {

// The entries of the current field dictionary: from memory when loaded, else from its files.
void CarryOverEntries(std::vector<WordTagEntry>& vEntries) {
  CWordList words(true, nullptr);
  // The words come from this file even when the dictionary is in memory, which supplies only the
  // count. Without the file nothing is carried over.
  if (!words.Load(EnginePath("FieldDict.wordlist").c_str())) return;
  CPDAT diskDict(PDAT_MODE_GBK);
  CWordList diskPOS(false, nullptr);
  // Released when this function returns, before EngineImportFieldDict asks for the same lock
  // exclusively; held any longer, it would block that thread on itself.
  SharedLock lock(DictLock());
  int nCount = 0;
  if (g_seg.dicts.pFieldDict)
    nCount = g_seg.dicts.pFieldDict->GetCount();
  else if (diskDict.Load(EnginePath("FieldDict.pdat").c_str()))
    nCount = diskDict.GetCount();
  const CWordList* pPOS = g_seg.dicts.pFieldPOS.get();
  if (!pPOS && diskPOS.Load(EnginePath("FieldDict.pos").c_str())) pPOS = &diskPOS;
  for (int i = 0; i < nCount; ++i) {
    WordTagEntry e;
    // Entry i of the word list and entry i of the POS list belong together. Numbers without a word
    // are skipped, and a word without a tag gets "n".
    e.strWord = words.GetWord(i);
    if (e.strWord.empty()) continue;
    e.strTag = pPOS ? pPOS->GetWord(i) : "";
    if (e.strTag.empty()) e.strTag = "n";
    vEntries.push_back(e);
  }
}

// A line of the import: "word tag", or "[words with blanks] tag". False when it holds no word.
bool ParseImportLine(const char* pszLine, std::string& strWord, std::string& strTag) {
  // The tests stop at the first byte that differs, so a very short line is not read past its end.
  if ((unsigned char)pszLine[0] == 0xEF && (unsigned char)pszLine[1] == 0xBB && (unsigned char)pszLine[2] == 0xBF)
    pszLine += 3;
  static thread_local char aWord[3072], aTag[3072];
  aWord[0] = aTag[0] = 0;
  // The width 3071 leaves room for the terminating zero in the 3072-byte buffers.
  int n = std::sscanf(pszLine, "%3071s %3071s", aWord, aTag);
  if (n < 1 || !aWord[0]) return false;
  strWord = aWord;
  strTag = n >= 2 && aTag[0] ? aTag : "n";
  // For "[New York City] ns" the scan above gives "[New" and "York"; here the word becomes "New
  // York City" and the tag "ns". Without a closing bracket the first result stands, bracket
  // included.
  if (aWord[0] == '[') {
    const char* pOpen = std::strchr(pszLine, '[');
    const char* pClose = pOpen ? std::strchr(pOpen + 1, ']') : nullptr;
    if (pClose) {
      strWord.assign(pOpen + 1, pClose);
      CollapseBlanks(strWord);
      // Nothing after the bracket: the default tag, not the rest of the bracketed words.
      char aAfter[3072] = {0};
      strTag = std::sscanf(pClose + 1, "%3071s", aAfter) == 1 && aAfter[0] ? aAfter : "n";
    }
  }
  return !strWord.empty();
}

// True only for core words whose first tag lies in the range from kPunctCoreFirst to
// kPunctCoreLast; other core words may be imported. Without POS data, as when the tagger is off,
// nothing is held back.
bool IsKnownCoreWord(const std::string& strWord) {
  const SegModels* m = g_seg.pModels.get();
  if (!m || !m->pCoreDict) return false;
  int nId = m->pCoreDict->Search(strWord.c_str());
  if (nId <= 0 || !m->pCorePOS) return false;
  int nTag = m->pCorePOS->GetFirstTag(nId);
  return nTag >= segtag::kPunctCoreFirst && nTag <= segtag::kPunctCoreLast;
}

}  // namespace

// Gathers the old entries if wanted, adds the lines of the file, builds a new dictionary and its
// lists, saves all three files and only then exchanges the dictionary in memory. A failure on the
// way returns 0 and leaves the one in memory unchanged.
int EngineImportFieldDict(const char* pszPath, int nMode) {
  try {
    if (!g_seg.bInitialised) return 0;
    // File names are UTF-8 bytes: the path is opened as given.
    FILE* fp = pszPath ? std::fopen(pszPath, "rb") : nullptr;
    if (!fp) {
      LogError(std::string("Failed Open file ") + (pszPath ? pszPath : ""));
      return 0;
    }
    std::vector<WordTagEntry> vEntries;
    if (nMode == 0) CarryOverEntries(vEntries);
    int nCount = 0;
    static thread_local char aLine[3072];
    // A line longer than 3071 bytes arrives in pieces, and each piece is parsed as a line of its
    // own.
    while (std::fgets(aLine, sizeof(aLine), fp)) {
      std::string strWord, strTag;
      if (!ParseImportLine(aLine, strWord, strTag)) continue;
      strWord = EngineToInternal(strWord.c_str());
      if (strWord.empty() || IsKnownCoreWord(strWord)) continue;
      WordTagEntry e;
      e.strWord = strWord;
      e.strTag = strTag;
      vEntries.push_back(e);
      // Counts accepted lines, not distinct words: a word listed twice counts twice, and
      // carried-over entries do not count.
      ++nCount;
    }
    std::fclose(fp);

    // Built in local objects without a lock, so look-ups keep using the old dictionary during the
    // long part of the work.
    std::unique_ptr<CPDAT> pDict(new CPDAT(PDAT_MODE_GBK));
    pDict->Reset();
    for (const WordTagEntry& e : vEntries) pDict->AddWord(e.strWord.c_str());
    pDict->Build();
    std::unique_ptr<CWordList> pPOS(new CWordList(false, nullptr));
    // Both lists are filled with the help of the finished dictionary, so this has to follow Build.
    pPOS->FillFromRecords(vEntries, pDict.get(), true);
    CWordList words(true, nullptr);
    words.FillFromRecords(vEntries, pDict.get(), false);

    // The three files go under temporary names first, so a failure leaves the previous ones whole.
    const std::string aPaths[3] = {EnginePath("FieldDict.pdat"), EnginePath("FieldDict.pos"),
                                   EnginePath("FieldDict.wordlist")};
    std::string aTemps[3];
    for (int i = 0; i < 3; ++i) aTemps[i] = aPaths[i] + ".tmp";
    // Each save is tried only after the one before it worked, so the first false entry marks the
    // file that failed, and that path goes into the message.
    bool abSaved[3] = {pDict->Save(aTemps[0].c_str()), false, false};
    if (abSaved[0]) abSaved[1] = pPOS->Save(aTemps[1].c_str());
    if (abSaved[1]) abSaved[2] = words.Save(aTemps[2].c_str());
    for (int i = 0; i < 3; ++i) {
      if (abSaved[i]) continue;
      for (const std::string& s : aTemps) std::remove(s.c_str());
      SaveFailed(aPaths[i]);
      return 0;
    }
    for (int i = 0; i < 3; ++i) {
      if (std::rename(aTemps[i].c_str(), aPaths[i].c_str()) != 0) {
        // Starts at i because the earlier temporary files have already been renamed.
        for (int j = i; j < 3; ++j) std::remove(aTemps[j].c_str());
        SaveFailed(aPaths[i]);
        return 0;
      }
    }
    // The old dictionary and POS list are freed by these assignments. The exclusive lock makes
    // sure that no look-up is still reading them and that none sees a new dictionary with an old
    // POS list.
    ExclusiveLock lock(DictLock());
    g_seg.dicts.pFieldDict = std::move(pDict);
    g_seg.dicts.pFieldPOS = std::move(pPOS);
    return nCount;
  } catch (...) {
    ReportError("Cannot import field dictionary");
    return 0;
  }
}
