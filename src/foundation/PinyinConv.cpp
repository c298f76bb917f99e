#include "foundation/PinyinConv.h"

#include "foundation/IDMaps.h"
#include "foundation/LastError.h"
#include "foundation/PDAT.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

#include <cstring>

#include <unistd.h>

namespace {
std::string CurrentFolderText() {
  char szBuf[4096];
  return getcwd(szBuf, sizeof(szBuf)) ? std::string(szBuf) : std::string(".");
}
}  // namespace

CPinyinConv::CPinyinConv(const std::string& strFolder)
    : m_strFolder(strFolder.empty() ? CurrentFolderText() : strFolder) {}

CPinyinConv::~CPinyinConv() { Free(); }

std::vector<std::string> CPinyinConv::FileNames() {
  return {"pinyin.pdat", "pinyin.wordlist", "hanzi.pdat", "hanzi.wordlist", "hanzi2pinyin.map"};
}

void CPinyinConv::Free() {
  delete m_pPinyin;
  delete m_pPinyinWords;
  delete m_pHanzi;
  delete m_pHanziWords;
  delete m_pMap;
  m_pPinyin = m_pHanzi = nullptr;
  m_pPinyinWords = m_pHanziWords = nullptr;
  m_pMap = nullptr;
}

int CPinyinConv::Load() {
  Free();
  const std::vector<std::string> vNames = FileNames();
  auto* pPinyin = new CPDAT(PDAT_MODE_GBK);
  auto* pPinyinWords = new CWordList(true, pPinyin);
  auto* pHanzi = new CPDAT(PDAT_MODE_GBK);
  auto* pHanziWords = new CWordList(true, pHanzi);
  auto* pMap = new CIDMaps();
  std::string strFailed;
  auto Path = [&](size_t i) { return JoinPath(m_strFolder, vNames[i]); };
  if (!pPinyin->Load(Path(0).c_str()))
    strFailed = Path(0);
  else if (!pPinyinWords->Load(Path(1).c_str()))
    strFailed = Path(1);
  else if (!pHanzi->Load(Path(2).c_str()))
    strFailed = Path(2);
  else if (!pHanziWords->Load(Path(3).c_str()))
    strFailed = Path(3);
  else if (!pMap->Load(Path(4).c_str()))
    strFailed = Path(4);
  if (!strFailed.empty()) {
    delete pPinyin;
    delete pPinyinWords;
    delete pHanzi;
    delete pHanziWords;
    delete pMap;
    ReportError("Fail Open file " + strFailed);
    return -1;
  }
  m_pPinyin = pPinyin;
  m_pPinyinWords = pPinyinWords;
  m_pHanzi = pHanzi;
  m_pHanziWords = pHanziWords;
  m_pMap = pMap;
  return 1;
}

const char* CPinyinConv::ToPinyin(const char* pszText, std::string& strPinyin, std::string& strInitials,
                                  std::vector<SpanPair>& vSpans) const {
  strPinyin.clear();
  strInitials.clear();
  vSpans.clear();
  if (pszText == nullptr || !IsLoaded()) return strPinyin.c_str();
  for (const char* p = pszText; *p != '\0';) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const int nIn = static_cast<int>(p - pszText);
    if (c >= 0x80 && p[1] != '\0') {
      const int nChar = m_pHanzi->SearchN(p, 2);
      const int nSyllable = nChar >= 0 ? m_pMap->GetMinID(nChar) : -1;
      const char* pszSyllable = nSyllable >= 0 ? m_pPinyinWords->GetWord(nSyllable) : "";
      if (*pszSyllable != '\0') {
        AddSpan(vSpans, static_cast<int>(strPinyin.size()), static_cast<int>(strlen(pszSyllable)), nIn, 2);
        strPinyin += pszSyllable;
        strInitials += pszSyllable[0];
      }
      p += 2;
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      AddSpan(vSpans, static_cast<int>(strPinyin.size()), 1, nIn, 1);
      strPinyin += static_cast<char>(c);
      strInitials += static_cast<char>(c);
    }
    ++p;
  }
  return strPinyin.c_str();
}

const char* CPinyinConv::ToPinyinText(const char* pszText, std::string& strPinyin, std::string& strInitials) const {
  std::vector<SpanPair> vSpans;
  return ToPinyin(pszText, strPinyin, strInitials, vSpans);
}
