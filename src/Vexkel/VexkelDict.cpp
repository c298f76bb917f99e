/*
 * Holds one filter's keyword set, loading it from disk and rebuilding it from a text file of
 * keyword lines. A set is published as one shared block: readers pin the current block, and an
 * import builds a complete new one beside it and swaps the pointer at the end. Import gathers
 * entries from the old set, if it is to be kept, and from the file, compiles dictionaries, class
 * records, pinyin pairs and complex rules, writes all files under staging names and moves them
 * into place. One mutex serialises imports and another guards the pointer to the block.
 */
#include "Vexkel/VexkelDict.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "CodeTrans/CodeTran.h"
#include "foundation/LastError.h"
#include "foundation/PinyinConv.h"
#include "foundation/TextUtil.h"
#include "Vexkel/VexkelText.h"

namespace {

// A field read as sscanf's "%d" would: optional sign and at least one digit.
bool ParseInt(const std::string& s, int& n) {
  if (s.empty()) return false;
  char* pEnd = nullptr;
  const long v = strtol(s.c_str(), &pEnd, 10);
  // With no digit at the start, n keeps its value and the call fails; trailing characters are
  // ignored, so "12abc" gives 12.
  if (pEnd == s.c_str()) return false;
  n = static_cast<int>(v);
  return true;
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string w;
  while (in >> w) v.push_back(w);
  return v;
}

// The defaults apply to a line that holds just a keyword: class "filter", weight 1, no pinyin.
struct ImportLine {
  std::string strKeyword, strClass = "filter";
  int nWeight = 1, nFlag = 0;
};

// The line "abc news 5 1" gives keyword "abc", class "news", weight 5 and flag 1. In "abc news x
// 1" the third field is no number, so the weight is 1 and the flag stays 0. A blank line gives an
// empty keyword, which Import skips.
ImportLine ParseLine(const std::string& strLine) {
  ImportLine r;
  const std::vector<std::string> vFields = SplitBlanks(strLine);
  if (!vFields.empty()) r.strKeyword = vFields[0];
  if (vFields.size() > 1) r.strClass = vFields[1];
  // The weight and the flag are the line's third and fourth fields; a flag is read only after a weight.
  if (vFields.size() > 2 && ParseInt(vFields[2], r.nWeight)) {
    if (vFields.size() > 3) ParseInt(vFields[3], r.nFlag);
  } else {
    r.nWeight = 1;
  }
  // Brackets let a keyword contain blanks: "[foo bar] news" gives "foo bar" and "news". A '[' with
  // no ']' after it is an ordinary character.
  const size_t nOpen = strLine.find('[');
  const size_t nClose = nOpen == std::string::npos ? std::string::npos : strLine.find(']', nOpen + 1);
  if (nClose != std::string::npos) {
    r.strKeyword = strLine.substr(nOpen + 1, nClose - nOpen - 1);
    CollapseBlanks(r.strKeyword);
    const std::vector<std::string> vAfter = SplitBlanks(strLine.substr(nClose + 1));
    // The class must be taken again from behind the bracket, because the split above cut through
    // the keyword: for "[foo bar]" it had set the class to "bar]".
    r.strClass = vAfter.empty() ? std::string("filter") : vAfter[0];
  }
  return r;
}

// Makes one level only, so the parent must exist. A path that exists but is no folder counts as a
// failure.
bool MakeFolder(const std::string& strPath) {
  struct stat st;
  if (stat(strPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(strPath.c_str(), 0777) == 0;
}

bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0;
}

// Moves every staged file over its final name. The files it replaces are first set aside, so
// that a move that fails puts every one of them back and the set on disk stays whole.
bool CommitStaged(const std::vector<std::pair<std::string, std::string>>& vMoves, std::string& strFailed) {
  std::vector<std::pair<std::string, std::string>> vAside;  // final -> backup
  // Undoes a partial commit. The new files already placed are removed first, because one that
  // replaced nothing has no backup to overwrite it; then the backups get their names back.
  auto Restore = [&](size_t nPlaced) {
    for (size_t i = 0; i < nPlaced; ++i) remove(vMoves[i].second.c_str());
    for (const auto& a : vAside) rename(a.second.c_str(), a.first.c_str());
  };
  for (const auto& m : vMoves) {
    // A file that does not exist yet, as in a first import, has nothing to set aside.
    if (!FileExists(m.second)) continue;
    const std::string strBackup = m.first + ".old";
    if (rename(m.second.c_str(), strBackup.c_str()) != 0) {
      strFailed = m.second;
      Restore(0);
      return false;
    }
    // Recorded only after the rename succeeded, so Restore touches just the files that were really
    // set aside.
    vAside.emplace_back(m.second, strBackup);
  }
  for (size_t i = 0; i < vMoves.size(); ++i) {
    if (rename(vMoves[i].first.c_str(), vMoves[i].second.c_str()) != 0) {
      strFailed = vMoves[i].second;
      // Moves 0 to i - 1 are in place at this point: if the third move fails, i is 2 and two new
      // files are removed.
      Restore(i);
      return false;
    }
  }
  // The backups go only once every move has succeeded; until then they are the only copy of the
  // old set.
  for (const auto& a : vAside) remove(a.second.c_str());
  return true;
}

// The files a set cannot do without. Load picks them by position, so the order here must match its
// s0 to s4.
const char* const kKeyFiles[5] = {"key.pdat", "key.wordlist", "key.pos", "class.pdat", "class.wordlist"};

}  // namespace

// The result of Load is dropped: after a failed load the object exists with no data, Pin returns
// null, and a later Import can still fill it.
CVexkelDict::CVexkelDict(const std::string& strDataFolder, int nFilterIndex) : m_strFolder(strDataFolder) {
  if (m_strFolder.empty()) m_strFolder = ".";
  Load(nFilterIndex);
}

CVexkelDict::~CVexkelDict() { Free(); }

// Gives up only this object's reference; a block that a reader has pinned lives on until the
// reader lets go.
void CVexkelDict::Free() {
  std::lock_guard<std::mutex> lock(m_mtxData);
  m_pData.reset();
}

// The copy made under the lock keeps the block alive after the lock is released. Import replaces
// the pointer and does not alter a published block, so a reader sees one consistent set for as
// long as it holds the result.
std::shared_ptr<const VexkelDictData> CVexkelDict::Pin() const {
  std::lock_guard<std::mutex> lock(m_mtxData);
  return m_pData;
}

// Fills a private block and publishes it only when the five key files have loaded. The prefix is
// set before anything can fail, since Import needs it even when there is no set on disk yet.
int CVexkelDict::Load(int nFilterIndex) {
  m_strPrefix = JoinPath(JoinPath(m_strFolder, "Vexkel"), "Filter" + std::to_string(nFilterIndex) + "_");
  auto p = std::make_shared<VexkelDictData>();
  p->pKeyDict.reset(new CPDAT(PDAT_MODE_GBK));
  p->pKeyWords.reset(new CWordList(true, p->pKeyDict.get()));
  p->pKeyClasses.reset(new CPOS());
  p->pClassDict.reset(new CPDAT(PDAT_MODE_GBK));
  p->pClassWords.reset(new CWordList(true, p->pClassDict.get()));
  const std::string s0 = m_strPrefix + kKeyFiles[0], s1 = m_strPrefix + kKeyFiles[1],
                    s2 = m_strPrefix + kKeyFiles[2], s3 = m_strPrefix + kKeyFiles[3],
                    s4 = m_strPrefix + kKeyFiles[4];
  std::string strError;
  // The chain stops at the first file that fails, so the message names that one; the set held
  // before is then dropped as well.
  if (!p->pKeyDict->Load(s0.c_str()))
    strError = "Cannot open key dictionary file " + s0;
  else if (!p->pKeyWords->Load(s1.c_str()))
    strError = "Cannot open key dictionary wordlist file " + s1;
  else if (!p->pKeyClasses->Load(s2))
    strError = "Cannot open key dictionary pos file " + s2;
  else if (!p->pClassDict->Load(s3.c_str()))
    strError = "Cannot open key dictionary file " + s3;
  else if (!p->pClassWords->Load(s4.c_str()))
    strError = "Cannot open key dictionary wordlist file " + s4;
  if (!strError.empty()) {
    ReportError(strError);
    Free();
    return 0;
  }
  // The pinyin table and the complex rules are optional: without them the set still holds
  // its keywords.
  p->pPinyinTable.reset(new CStrTran(m_strPrefix, "py", "word"));
  if (!FileExists(m_strPrefix + "py.pdat") || !p->pPinyinTable->Load()) p->pPinyinTable.reset();
  p->pComplex.reset(new CComplexFilter(m_strPrefix));
  if (!FileExists(p->pComplex->GetPath()) || !p->pComplex->Load()) p->pComplex.reset();
  std::lock_guard<std::mutex> lock(m_mtxData);
  m_pData = p;
  return 1;
}

// Returns the number of accepted lines. Each failure returns 0 before the published block is
// replaced, so readers keep the set they had.
int CVexkelDict::Import(const std::string& strPath, bool bPinyinBoth, bool bOverwrite,
                        const VexkelImportTools& tools) {
  // Held for the whole import, because two at once would write the same staging files. The data
  // mutex is taken only to pin the old set and to swap in the new one, so readers do not wait for
  // the build.
  std::lock_guard<std::mutex> importLock(m_mtxImport);
  struct stat st;
  std::ifstream in;
  // Opens regular files only; for a folder or a missing path the stream stays closed and the next
  // test reports it.
  if (stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.open(strPath, std::ios::binary);
  if (!in.is_open() || !in) {
    ReportError("Failed Open file " + strPath);
    return 0;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string strFile = ss.str();
  in.close();

  struct Entry {
    std::string strKeyword, strClass;
    int nWeight;
  };
  std::vector<Entry> vEntries;
  std::vector<std::string> vClasses;
  std::map<std::string, int> mapClass;
  std::vector<std::pair<std::string, std::string>> vPinyin;
  // A class beyond the 255th has no one-byte id: its line is refused.
  auto AddClass = [&](const std::string& strClass) {
    // A known class passes even when the list is full, so more keywords can still join it.
    if (mapClass.count(strClass)) return true;
    if (static_cast<int>(vClasses.size()) >= kMaxClasses) {
      ReportError("Class count cannot over 255");
      return false;
    }
    mapClass[strClass] = static_cast<int>(vClasses.size());
    vClasses.push_back(strClass);
    return true;
  };

  auto pNewFilter = std::make_unique<CComplexFilter>(m_strPrefix);
  const std::shared_ptr<const VexkelDictData> pOld = Pin();
  // The old set is turned back into entries and compiled again together with the new lines. With
  // overwrite, or with no set loaded, the result holds only what the file gives.
  if (!bOverwrite && pOld) {
    const CPOS& pos = *pOld->pKeyClasses;
    for (int h = 0; h < pos.GetWordCount(); ++h) {
      int nCount = 0;
      const PosEntry* pTags = pos.GetTags(h, &nCount);
      // A keyword has one tag per class, so a word in two classes yields two entries. A word with
      // no tag, such as one known only from a rule, yields none.
      for (int k = 0; k < nCount; ++k) {
        const std::string strClass = pOld->pClassWords->GetWord(pTags[k].nTag);
        if (!AddClass(strClass)) continue;
        // The frequency field of a class record carries the keyword's weight, as written further
        // down when the records are built.
        vEntries.push_back({pOld->pKeyWords->GetWord(h), strClass, pTags[k].nFreq});
      }
    }
    if (pOld->pComplex) {
      std::vector<ComplexRuleText> vRules;
      pOld->pComplex->ExpandRulesTo(pOld->pKeyWords.get(), pOld->pClassWords.get(), vRules);
      // Rule words get no class entries of their own: they count only through their rules.
      for (const ComplexRuleText& r : vRules)
        if (AddClass(r.strClass)) pNewFilter->AddRule(r.strText, r.strClass, r.nWeight);
    }
    if (pOld->pPinyinTable) pOld->pPinyinTable->ExportPairs(vPinyin);
  }

  int nCounted = 0;
  size_t nPos = 0;
  while (nPos < strFile.size()) {
    size_t nEnd = strFile.find('\n', nPos);
    // The last line may lack a newline. For "ab\ncd", 5 bytes long, the second search finds
    // nothing, the end becomes 5 and the position 6, which ends the loop.
    if (nEnd == std::string::npos) nEnd = strFile.size();
    std::string strLine = strFile.substr(nPos, nEnd - nPos);
    nPos = nEnd + 1;
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    // The mark is removed from the start of any line, not just the first, which also covers files
    // joined together.
    if (strLine.compare(0, 3, "\xEF\xBB\xBF") == 0) strLine.erase(0, 3);
    ImportLine line = ParseLine(strLine);
    if (line.strKeyword.empty()) {
      if (!strLine.empty()) LogNote(strLine + " Not Imported!");
      continue;
    }
    // Comes after parsing and before the GBK test, which has to see the converted text. The notes
    // still print the line as it was read.
    if (tools.pCodeTran) {
      std::string strK, strC;
      tools.pCodeTran->ToInternal(line.strKeyword.c_str(), strK);
      tools.pCodeTran->ToInternal(line.strClass.c_str(), strC);
      line.strKeyword = strK;
      line.strClass = strC;
    }
    // A keyword with characters that GBK cannot hold could never match the GBK text.
    if (line.strKeyword.find("^^") != std::string::npos || line.strClass.find("^^") != std::string::npos ||
        !IsValidGbk(line.strKeyword) || !IsValidGbk(line.strClass)) {
      LogNote(strLine + " Not Imported (not GBK)!");
      continue;
    }
    // The tests for '+' and for length below work on the normalised keyword, the form that is
    // stored.
    NormalizeForMatch(line.strKeyword);
    // A '+' makes the line a complex rule. It skips the length test and the pinyin flag, and it
    // counts as imported even if the filter already holds the same rule text.
    if (line.strKeyword.find('+') != std::string::npos) {
      if (!AddClass(line.strClass)) continue;
      pNewFilter->AddRule(line.strKeyword, line.strClass, line.nWeight);
      ++nCounted;
      continue;
    }
    const size_t n = line.strKeyword.size();
    // In GBK a first byte with the high bit set starts a two-byte character, so these 2 bytes are
    // one character and are refused, while the 2 letters of "ab" pass.
    const bool bOneChinese = n == 2 && (static_cast<unsigned char>(line.strKeyword[0]) & 0x80);
    if (n < 2 || bOneChinese) {
      LogNote(strLine + " Not Imported (too short)!");
      continue;
    }
    // Asked for last, so that a line refused as too short does not use up one of the limited
    // classes.
    if (!AddClass(line.strClass)) continue;
    vEntries.push_back({line.strKeyword, line.strClass, line.nWeight});
    ++nCounted;
    // Flag 1 also records the keyword's pinyin, paired as pinyin first and keyword second.
    // Spellings under 2 bytes are dropped, and the initials are added only when the caller asked
    // for both.
    if (line.nFlag == 1 && tools.pPinyin) {
      std::string strPy, strInitials;
      tools.pPinyin->ToPinyinText(line.strKeyword.c_str(), strPy, strInitials);
      if (strPy.size() >= 2) vPinyin.emplace_back(strPy, line.strKeyword);
      if (bPinyinBoth && strInitials.size() >= 2) vPinyin.emplace_back(strInitials, line.strKeyword);
    }
  }

  auto p = std::make_shared<VexkelDictData>();
  p->pKeyDict.reset(new CPDAT(PDAT_MODE_GBK));
  p->pKeyDict->Reset();
  for (const Entry& e : vEntries) p->pKeyDict->AddWord(e.strKeyword.c_str());
  // The words of the rules must be in the key dictionary too, because the filter is compiled
  // against its word ids. They get no class record below.
  for (const std::string& w : pNewFilter->Words()) p->pKeyDict->AddWord(w.c_str());
  p->pKeyDict->Build();
  p->pClassDict.reset(new CPDAT(PDAT_MODE_GBK));
  p->pClassDict->Reset();
  for (const std::string& c : vClasses) p->pClassDict->AddWord(c.c_str());
  p->pClassDict->Build();
  // Created and filled after the dictionary it refers to has been built, and given the same words.
  p->pKeyWords.reset(new CWordList(true, p->pKeyDict.get()));
  p->pKeyWords->Reset();
  for (const Entry& e : vEntries) p->pKeyWords->AddWord(e.strKeyword.c_str());
  for (const std::string& w : pNewFilter->Words()) p->pKeyWords->AddWord(w.c_str());
  p->pKeyWords->Build();
  p->pClassWords.reset(new CWordList(true, p->pClassDict.get()));
  p->pClassWords->Reset();
  for (const std::string& c : vClasses) p->pClassWords->AddWord(c.c_str());
  p->pClassWords->Build();
  std::vector<PosRecord> vRecords;
  for (const Entry& e : vEntries) {
    PosRecord r{};
    // The class limit enforced by AddClass is what lets the id fit in one byte.
    r.nTag = static_cast<unsigned char>(p->pClassDict->Search(e.strClass.c_str()));
    r.nFreq = e.nWeight;
    r.nWordId = p->pKeyDict->Search(e.strKeyword.c_str());
    if (r.nWordId >= 0) vRecords.push_back(r);
  }
  p->pKeyClasses.reset(new CPOS());
  p->pKeyClasses->Build(vRecords, p->pKeyDict->GetCount());
  p->pPinyinTable.reset(new CStrTran(m_strPrefix, "py", "word"));
  p->pPinyinTable->Build(vPinyin, false);
  // Needs both dictionaries finished, since the rules are compiled against them, and must run
  // before the filter is moved into the block.
  pNewFilter->Build(p->pKeyDict.get(), p->pClassDict.get());
  p->pComplex = std::move(pNewFilter);

  // Every file is written under a staging name first; the set's files are replaced only when all
  // of them were written.
  const std::string strVexkel = JoinPath(m_strFolder, "Vexkel");
  // The parent comes first because MakeFolder creates one level. Its result can be ignored: if the
  // parent is missing, the next call fails and reports.
  MakeFolder(m_strFolder);
  if (!MakeFolder(strVexkel)) {
    ReportError("Cannot Save user dictionary  " + strVexkel);
    return 0;
  }
  const size_t nCut = m_strPrefix.find_last_of('/');
  // Only the file name changes: "Data/Vexkel/Filter2_" becomes "Data/Vexkel/.staging_Filter2_".
  // Staged and final files share a folder, so the commit needs nothing but renames.
  const std::string strStage = m_strPrefix.substr(0, nCut + 1) + ".staging_" + m_strPrefix.substr(nCut + 1);
  std::vector<std::pair<std::string, std::string>> vMoves;  // staged -> final
  auto Stage = [&](const char* pszName) {
    // The pair is recorded before the file is written, so RemoveStaged also deletes a file whose
    // saving failed halfway.
    vMoves.emplace_back(strStage + pszName, m_strPrefix + pszName);
    return vMoves.back().first;
  };
  auto RemoveStaged = [&]() {
    for (const auto& m : vMoves) remove(m.first.c_str());
  };
  bool bOk = true;
  std::string strFailed;
  auto Check = [&](bool b, const std::string& strPathOk) {
    // Keeps the first failure only, the one the message names.
    if (bOk && !b) bOk = false, strFailed = strPathOk;
  };
  Check(p->pKeyDict->Save(Stage("key.pdat").c_str()), m_strPrefix + "key.pdat");
  if (bOk) Check(p->pClassDict->Save(Stage("class.pdat").c_str()), m_strPrefix + "class.pdat");
  if (bOk) Check(p->pKeyWords->Save(Stage("key.wordlist").c_str()), m_strPrefix + "key.wordlist");
  if (bOk) Check(p->pClassWords->Save(Stage("class.wordlist").c_str()), m_strPrefix + "class.wordlist");
  if (bOk) Check(p->pKeyClasses->Save(Stage("key.pos")), m_strPrefix + "key.pos");
  if (!bOk) {
    ReportError("Cannot Save user dictionary  " + strFailed);
    RemoveStaged();
    return 0;
  }
  const std::vector<std::string> vPy = p->pPinyinTable->FilePaths("");
  // The table writes its files itself, so their names are registered before SaveTo for the commit
  // and the cleanup to include them.
  for (const std::string& n : vPy) Stage(n.c_str());
  Check(p->pPinyinTable->SaveTo(strStage), m_strPrefix + "py.pdat");
  if (bOk) Check(p->pComplex->SaveTo(Stage("ComplexFilter.dat")), m_strPrefix + "ComplexFilter.dat");
  if (!bOk) {
    ReportError("Cannot Save user dictionary  " + strFailed);
    RemoveStaged();
    return 0;
  }
  std::string strFailedMove;
  if (!CommitStaged(vMoves, strFailedMove)) {
    ReportError("Cannot Save user dictionary  " + strFailedMove);
    // CommitStaged has already put the old files back; what remains under staging names is deleted
    // here.
    RemoveStaged();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_mtxData);
    // Swapped in only after the files are in place, so a failed save cannot leave readers on a set
    // that is not on disk.
    m_pData = p;
  }
  LogNote("Save user dictionary wordlist");
  // Counts lines taken from the file, not the entries carried over from the old set.
  return nCounted;
}
