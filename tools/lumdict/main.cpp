// lumdict: build a word dictionary from a word list, look words up, list prefix matches and
// scan matches, and dump .pdat, .wordlist and .map files.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/QRVEncript.h"
#include "foundation/WordList.h"

namespace {

const char kUsage[] =
    "Usage: lumdict [--raw] [--scrambled] [--mode N] [--wordlist FILE] COMMAND ARGS...\n"
    "\n"
    "Commands:\n"
    "  build LIST OUT.pdat      build a dictionary from a word list (UTF-8 unless --raw; the first\n"
    "                           blank-separated token of each line, or the text inside [ ]); with\n"
    "                           --wordlist also writes the handle-to-word list\n"
    "  lookup DICT WORD...      print the handle of each word (-1 when absent)\n"
    "  prefixes DICT TEXT       list every word at the head of the text (handle, end offset)\n"
    "  longest DICT TEXT        the longest word at the head of the text\n"
    "  find DICT TEXT [TYPE]    scan the text for words (type 0 plain, 1 keyword, 2 no boundary test)\n"
    "  segment DICT TEXT        forward maximum matching, pieces separated by '|'\n"
    "  dump FILE                dump a .pdat (every word with its handle), .wordlist or .map file\n"
    "\n"
    "Options:\n"
    "  --raw            words, texts and word lists are taken and printed as they are; by default\n"
    "                   they are UTF-8 outside and GBK in the dictionary files\n"
    "  --scrambled      the word lists are scrambled with the word-list key\n"
    "  --mode N         dictionary mode for build: 0 GBK (default), 1 bytes, 2 GBK normalised\n"
    "  --wordlist FILE  word list used to print words (lookup, prefixes, find, dump of .map as source\n"
    "                   and target) or written by build\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 success, 1 a file could not be read or written or a looked-up word is absent,\n"
    "2 bad usage.\n";

// Set once by --raw in main, before a command runs. Convert reads it, so both directions then pass
// bytes through unchanged.
bool g_bRaw = false;

// Re-encodes the whole string with iconv. The input comes back as it is in raw mode, when it is
// empty, and when iconv_open does not know the pair of encodings.
std::string Convert(const std::string& strIn, const char* pszTo, const char* pszFrom) {
  if (g_bRaw || strIn.empty()) return strIn;
  iconv_t cd = iconv_open(pszTo, pszFrom);
  if (cd == reinterpret_cast<iconv_t>(-1)) return strIn;
  // Room for four output bytes per input byte plus a margin. GBK to UTF-8 turns two bytes into
  // three, so four GBK bytes get 24 bytes of room and need about 6.
  std::string strOut(strIn.size() * 4 + 8, '\0');
  char* pIn = const_cast<char*>(strIn.data());
  size_t nIn = strIn.size(), nOut = strOut.size();
  char* pOut = &strOut[0];
  // iconv stops at the first sequence it cannot convert, leaving pIn and nIn at that spot. The
  // loop replaces one byte and starts again from the next, so a three-byte UTF-8 character that
  // GBK lacks shows as three question marks.
  while (nIn > 0) {
    if (iconv(cd, &pIn, &nIn, &pOut, &nOut) != static_cast<size_t>(-1)) break;
    if (nOut == 0) break;
    // an unconvertible byte is shown as '?'
    *pOut++ = '?';
    --nOut;
    ++pIn;
    --nIn;
  }
  iconv_close(cd);
  // nOut is the room left over, so the difference is the length really written.
  strOut.resize(strOut.size() - nOut);
  return strOut;
}

std::string ToFile(const std::string& s) { return Convert(s, "GBK", "UTF-8"); }
std::string ToShow(const std::string& s) { return Convert(s, "UTF-8", "GBK"); }

// The length test comes first because the subtraction would wrap around for a string shorter than
// the tail. Case matters, so "A.PDAT" does not end with ".pdat".
bool EndsWith(const std::string& s, const char* pszTail) {
  const size_t n = strlen(pszTail);
  return s.size() >= n && s.compare(s.size() - n, n, pszTail) == 0;
}

// Prints the library's own error text and returns null when the file cannot be loaded; callers
// turn that into exit status 1.
std::unique_ptr<CPDAT> LoadDict(const std::string& strPath) {
  auto p = std::make_unique<CPDAT>(PDAT_MODE_GBK);
  if (!p->Load(strPath.c_str())) {
    fprintf(stderr, "lumdict: %s\n", GetLastErrorCopy().c_str());
    return nullptr;
  }
  return p;
}

// Null means either that no path was given or that loading failed. Callers with an optional list
// tell the two apart by testing whether the path is empty.
std::unique_ptr<CWordList> LoadWords(const std::string& strPath, bool bScrambled) {
  if (strPath.empty()) return nullptr;
  auto p = std::make_unique<CWordList>(bScrambled, nullptr);
  if (!p->Load(strPath.c_str())) {
    fprintf(stderr, "lumdict: cannot read word list %s\n", strPath.c_str());
    return nullptr;
  }
  return p;
}

// The tab belongs to the result, so without a word list the column disappears and callers need no
// separate case.
std::string WordOf(const CWordList* pWords, int nHandle) {
  if (!pWords) return "";
  return "\t" + ToShow(pWords->GetWord(nHandle));
}

// Words are added first, then Build, then Save. The optional word list is written last, from the
// handles the dictionary gave out, and only once the dictionary has been saved.
int CmdBuild(const std::string& strList, const std::string& strOut, int nMode, const std::string& strWordList,
             bool bScrambled) {
  FILE* fp = fopen(strList.c_str(), "rb");
  if (!fp) {
    fprintf(stderr, "lumdict: cannot read %s\n", strList.c_str());
    return 1;
  }
  auto dict = std::make_unique<CPDAT>(nMode);
  dict->Reset();
  std::vector<std::pair<std::string, int>> vAdded;
  char szLine[3072];
  while (fgets(szLine, sizeof szLine, fp)) {
    std::string strLine(szLine);
    // Drops a UTF-8 byte-order mark, which would otherwise become part of the first word.
    if (strLine.compare(0, 3, "\xEF\xBB\xBF") == 0) strLine.erase(0, 3);
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r')) strLine.pop_back();
    const size_t nStart = strLine.find_first_not_of(" \t");
    if (nStart == std::string::npos) continue;
    std::string strWord;
    // Brackets let a word contain blanks: "[new york] 5" gives "new york". Without a closing
    // bracket the rest of the line is taken.
    if (strLine[nStart] == '[') {
      const size_t nEnd = strLine.find(']', nStart + 1);
      strWord = strLine.substr(nStart + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nStart - 1);
    } else {
      // With no blank after the word, find_first_of returns npos; the count stays huge and substr
      // cuts it at the end of the line. For "  abc 12" the start is 2, the blank is at 5, and
      // three characters are taken.
      strWord = strLine.substr(nStart, strLine.find_first_of(" \t", nStart) - nStart);
    }
    strWord = ToFile(strWord);
    const int h = dict->AddWord(strWord.c_str());
    // Accepts a word only when its handle is the next number in turn, so the handles in vAdded run
    // from 0 without gaps. With three words held, handle 3 is stored, while handle 1 or a negative
    // one is passed over.
    if (h >= 0 && h == static_cast<int>(vAdded.size())) vAdded.emplace_back(strWord, h);
  }
  fclose(fp);
  dict->Build();
  if (!dict->Save(strOut.c_str())) {
    fprintf(stderr, "lumdict: cannot write %s\n", strOut.c_str());
    return 1;
  }
  if (!strWordList.empty()) {
    CWordList words(bScrambled, nullptr);
    for (const auto& a : vAdded) words.AddEntry(a.first.c_str(), a.second);
    words.Build();
    if (!words.Save(strWordList.c_str())) {
      fprintf(stderr, "lumdict: cannot write %s\n", strWordList.c_str());
      return 1;
    }
  }
  // Cells are numbered from 0, so their count is one more than the maximum index.
  printf("%d words, %d cells, mode %d\n", dict->GetCount(), dict->GetMaxIndex() + 1, dict->GetMode());
  return 0;
}

// Every word of a .pdat file, rebuilt from the cells: a cell's character is the code whose column
// equals the cell's index less its parent's base.
int DumpPdat(const std::string& strPath) {
  auto dict = LoadDict(strPath);  // validates the file
  if (!dict) return 1;
  FILE* fp = fopen(strPath.c_str(), "rb");
  if (!fp) return 1;
  // The file is read again as raw data: 65536 column numbers indexed by character code, then the
  // maximum index and the word count, then the cells from 0 up to the maximum index.
  std::vector<int32_t> vColumn(65536);
  int32_t nHead[2];
  bool bOk = fread(vColumn.data(), 4, 65536, fp) == 65536 && fread(nHead, 4, 2, fp) == 2;
  std::vector<PdatCell> vCells(bOk ? static_cast<size_t>(nHead[0]) + 1 : 0);
  bOk = bOk && fread(vCells.data(), sizeof(PdatCell), vCells.size(), fp) == vCells.size();
  fclose(fp);
  if (!bOk) return 1;
  // The inverse of the column table, from column to character code, with -1 where no character has
  // that column. Columns past the end of the cells are left out, though nColumns still counts
  // them.
  std::vector<int32_t> vCode(vCells.size() + 1, -1);
  int nColumns = 0;
  for (int c = 0; c < 65536; ++c)
    if (vColumn[static_cast<size_t>(c)] >= 0) {
      ++nColumns;
      if (static_cast<size_t>(vColumn[static_cast<size_t>(c)]) < vCode.size()) vCode[static_cast<size_t>(vColumn[static_cast<size_t>(c)])] = c;
    }
  printf("maximum index %d, words %d, mode %d, characters %d\n", nHead[0], nHead[1], dict->GetMode(), nColumns);
  // Each cell names only its parent, in nCheck. Turning these links round gives the child lists
  // for walking down; -2 marks a first character, and other negative values are skipped.
  std::vector<std::vector<int32_t>> vChildren(vCells.size());
  std::vector<int32_t> vRoots;
  for (size_t i = 0; i < vCells.size(); ++i) {
    const int32_t nCheck = vCells[i].nCheck;
    if (nCheck == -2)
      vRoots.push_back(static_cast<int32_t>(i));
    else if (nCheck >= 0)
      vChildren[static_cast<size_t>(nCheck)].push_back(static_cast<int32_t>(i));
  }
  // A first character's column is its own index. Any other cell subtracts the size of its parent's
  // base, whose sign only marks a word end: parent base -500 and cell 520 give column 20. The
  // 64-bit arithmetic keeps the absolute value from overflowing.
  auto CodeOf = [&](int32_t nIndex) -> int32_t {
    const int32_t nParent = vCells[static_cast<size_t>(nIndex)].nCheck;
    const int64_t nCol = nParent < 0 ? nIndex : nIndex - std::llabs(static_cast<int64_t>(vCells[static_cast<size_t>(nParent)].nBase));
    return nCol >= 0 && static_cast<size_t>(nCol) < vCode.size() ? vCode[static_cast<size_t>(nCol)] : -1;
  };
  std::vector<std::pair<int32_t, std::string>> vStack;
  // Pushed in reverse so that the lowest index is popped first. The children below do the same, so
  // a word is printed before the longer words that begin with it.
  for (auto it = vRoots.rbegin(); it != vRoots.rend(); ++it) vStack.emplace_back(*it, "");
  // Bounds the walk by the number of cells, whatever links the file holds.
  size_t nGuard = 0;
  while (!vStack.empty() && nGuard++ <= vCells.size()) {
    auto [nIndex, strPrefix] = vStack.back();
    vStack.pop_back();
    const int32_t nCode = CodeOf(nIndex);
    // Without a character the text cannot be continued, so the whole branch below this cell is
    // dropped as well.
    if (nCode < 0) continue;
    std::string strWord = strPrefix;
    // Codes above 255 are double-byte characters, written lead byte first: 0xB0A1 becomes B0 A1.
    // Lower codes are one byte.
    if (nCode > 255) strWord += static_cast<char>(nCode >> 8);
    strWord += static_cast<char>(nCode & 0xFF);
    const PdatCell& c = vCells[static_cast<size_t>(nIndex)];
    // A word ends at a cell with a negative base, or at one with base 0 and a handle that is not
    // negative. Cells that are only a step towards longer words print nothing.
    if (c.nBase < 0 || (c.nBase == 0 && c.nHandle >= 0)) printf("%d\t%s\n", c.nHandle, ToShow(strWord).c_str());
    const auto& vKids = vChildren[static_cast<size_t>(nIndex)];
    for (auto it = vKids.rbegin(); it != vKids.rend(); ++it) vStack.emplace_back(*it, strWord);
  }
  return 0;
}

int DumpWordList(const std::string& strPath, bool bScrambled) {
  auto words = LoadWords(strPath, bScrambled);
  if (!words) return 1;
  printf("entries %d, handles %d\n", words->GetCount(), words->GetHandleCount());
  for (int h = 0; h < words->GetHandleCount(); ++h) printf("%d\t%s\n", h, ToShow(words->GetWord(h)).c_str());
  return 0;
}

// One word list names both the source handle and its targets. With a null list only the numbers
// are printed, for example "5: 7 9".
int DumpMap(const std::string& strPath, const CWordList* pWords) {
  CIDMaps map;
  if (!map.Load(strPath.c_str())) {
    fprintf(stderr, "lumdict: %s\n", GetLastErrorCopy().c_str());
    return 1;
  }
  printf("Data Size=%d,Index Size=%d\n", map.GetDataSize(), map.GetIndexSize());
  for (int h = 0; h < map.GetIndexSize(); ++h) {
    int n = 0;
    const int* p = map.GetIDs(h, &n);
    // Handles without targets get no line, so the printed handles may have gaps.
    if (!p) continue;
    printf("%d%s:", h, WordOf(pWords, h).c_str());
    for (int k = 0; k < n; ++k) printf(" %d%s", p[k], pWords ? ("(" + ToShow(pWords->GetWord(p[k])) + ")").c_str() : "");
    printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgressOutput(false);
  g_bLog = false;
  bool bScrambled = false;
  int nMode = PDAT_MODE_GBK;
  std::string strWordList;
  std::vector<std::string> vArgs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (a == "--raw") {
      g_bRaw = true;
    } else if (a == "--scrambled") {
      bScrambled = true;
    } else if (a == "--mode" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "0" && v != "1" && v != "2") {
        fprintf(stderr, "lumdict: --mode takes 0, 1 or 2\n");
        return 2;
      }
      // The test above leaves exactly one digit, so the first character is the whole value.
      nMode = v[0] - '0';
    } else if (a == "--wordlist" && i + 1 < argc) {
      strWordList = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // A --mode or --wordlist that comes last also ends here, because their branches require a
      // following value.
      fprintf(stderr, "lumdict: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      // Options may stand before, between or after these arguments. Something with a single dash,
      // such as "-1", also counts as an argument, so it can be looked up as a word.
      vArgs.push_back(a);
    }
  }
  if (vArgs.empty()) {
    fputs(kUsage, stderr);
    return 2;
  }
  const std::string strCmd = vArgs[0];
  // The limits leave out the command itself, hence the added 1: Need(2, 3) accepts three or four
  // entries in vArgs.
  auto Need = [&](size_t nMin, size_t nMax) {
    if (vArgs.size() < nMin + 1 || vArgs.size() > nMax + 1) {
      fprintf(stderr, "lumdict: wrong number of arguments for %s\n%s", strCmd.c_str(), kUsage);
      return false;
    }
    return true;
  };
  if (strCmd == "build") {
    if (!Need(2, 2)) return 2;
    return CmdBuild(vArgs[1], vArgs[2], nMode, strWordList, bScrambled);
  }
  if (strCmd == "dump") {
    if (!Need(1, 1)) return 2;
    const std::string& f = vArgs[1];
    if (EndsWith(f, ".pdat")) return DumpPdat(f);
    if (EndsWith(f, ".wordlist")) return DumpWordList(f, bScrambled);
    if (EndsWith(f, ".map")) {
      // An empty path is fine here and prints bare numbers; a path that was given but cannot be
      // loaded ends the run.
      auto words = LoadWords(strWordList, bScrambled);
      if (!strWordList.empty() && !words) return 1;
      return DumpMap(f, words.get());
    }
    fprintf(stderr, "lumdict: dump takes a .pdat, .wordlist or .map file\n");
    return 2;
  }
  // Checked before any file is opened, so a mistyped command gives status 2 and not a loading
  // error.
  if (strCmd != "lookup" && strCmd != "prefixes" && strCmd != "longest" && strCmd != "find" && strCmd != "segment") {
    fprintf(stderr, "lumdict: unknown command %s\n%s", strCmd.c_str(), kUsage);
    return 2;
  }
  // The huge upper limit for lookup stands for any number of words.
  if (strCmd == "lookup" ? !Need(2, 1000000) : strCmd == "find" ? !Need(2, 3) : !Need(2, 2)) return 2;
  int nType = 0;
  if (strCmd == "find" && vArgs.size() == 4) {
    if (vArgs[3] != "0" && vArgs[3] != "1" && vArgs[3] != "2") {
      fprintf(stderr, "lumdict: the scan type is 0, 1 or 2\n");
      return 2;
    }
    nType = vArgs[3][0] - '0';
  }
  auto dict = LoadDict(vArgs[1]);
  if (!dict) return 1;
  auto words = LoadWords(strWordList, bScrambled);
  if (!strWordList.empty() && !words) return 1;
  if (strCmd == "lookup") {
    int nRc = 0;
    for (size_t i = 2; i < vArgs.size(); ++i) {
      // The search uses the file encoding, while the output repeats the argument as typed. One
      // absent word sets the status to 1, but the remaining words are still looked up.
      const int h = dict->Search(ToFile(vArgs[i]).c_str());
      if (h < 0) nRc = 1;
      printf("%d\t%s\n", h, vArgs[i].c_str());
    }
    return nRc;
  }
  // Offsets and lengths below count bytes of this converted text. Two Chinese characters typed as
  // six UTF-8 bytes are four bytes here, so a match on both ends at 4. Pieces are therefore cut
  // from strText and converted only for printing.
  const std::string strText = ToFile(vArgs[2]);
  if (strCmd == "prefixes") {
    std::vector<int> vH, vE;
    dict->MatchAllPrefixes(strText.c_str(), vH, vE);
    for (size_t i = 0; i < vH.size(); ++i)
      printf("%d\t%d\t%s\n", vH[i], vE[i], ToShow(strText.substr(0, static_cast<size_t>(vE[i]))).c_str());
  } else if (strCmd == "longest") {
    int h = -1;
    bool bBlank = false;
    const int n = dict->MatchPrefix(strText.c_str(), &h, &bBlank);
    printf("%d\t%d\t%s%s\n", h, n, ToShow(strText.substr(0, static_cast<size_t>(n))).c_str(), bBlank ? "\t(blank)" : "");
  } else if (strCmd == "find") {
    std::vector<WordMatch> v;
    dict->FindWords(strText.c_str(), v, nType);
    for (const auto& m : v)
      printf("%d\t%d\t%d\t%s%s\n", m.nHandle, m.nStart, m.nLength,
             ToShow(strText.substr(static_cast<size_t>(m.nStart), static_cast<size_t>(m.nLength))).c_str(),
             WordOf(words.get(), m.nHandle).c_str());
  } else {
    // Only segment can reach this branch, since other names were refused above.
    std::string strOut;
    dict->Segment(strText.c_str(), nullptr, 0, strOut, false, -1, '|');
    printf("%s\n", ToShow(strOut).c_str());
  }
  return 0;
}
