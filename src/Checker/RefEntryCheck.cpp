#include "Checker/RefEntryCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CIDChecker.h"
#include "Checker/CheckResults.h"
#include "Checker/RuleCodes.h"
#include "foundation/DateText.h"
#include "Docx/DocxParser.h"
#include "foundation/NumUtility.h"
#include "foundation/TextUtil.h"

namespace {

// Byte offsets of every character start of a GBK text that holds the byte c. Only character starts
// count: "[" and "]" are also valid GBK trail bytes.
std::vector<size_t> CharPositions(const std::string& s, char c) {
  std::vector<size_t> v;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = (unsigned char)s[i];
    if (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) {
      i += 2;
      continue;
    }
    if (s[i] == c) v.push_back(i);
    ++i;
  }
  return v;
}

std::vector<std::string> SplitAt(const std::string& s, const char* pszDelims) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : s) {
    if (strchr(pszDelims, c) != nullptr && c != 0) {
      if (!cur.empty()) v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

int ReadInt(const std::string& s) { return atoi(s.c_str()); }  // leading blanks skipped, 0 when none

std::string LastPart(const std::string& s, const char* pszDelims) {
  std::vector<std::string> v = SplitAt(s, pszDelims);
  return v.empty() ? std::string() : v.back();
}

int TypeOfCode(char c) {
  static const char kCodes[] = "JCMDRSPNEA";
  if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  const char* p = strchr(kCodes, c);
  return (p != nullptr && c != 0) ? (int)(p - kCodes) + 1 : 0;
}

// GBK double bytes: ０-９, Ａ-Ｚ, ａ-ｚ.
bool HasFullWidthAlnum(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 < 0x81) continue;
    if (b0 == 0xA3 && ((b1 >= 0xB0 && b1 <= 0xB9) || (b1 >= 0xC1 && b1 <= 0xDA) || (b1 >= 0xE1 && b1 <= 0xFA)))
      return true;
    ++i;
  }
  return false;
}

// A Chinese character: a GBK double byte outside the symbol rows A1-A9.
bool HasGbkHan(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x81) continue;
    if (b0 < 0xA1 || b0 >= 0xB0) return true;
    ++i;
  }
  return false;
}

struct EntryFinding {
  const char* pszCode;
  int nRevise;
  int nField;
  std::string strOrg;
  std::string strNew;
};

}  // namespace

int CheckReferenceEntry(const ParaInfo& para, CDocxParser& doc, CCheckResults& results) {
  auto finish = [&](EntryFinding f) {
    CheckRecord rec;
    rec.paraId = para.paraId;
    rec.text = doc.LocatePara(para.paraId) >= 0 ? doc.GetParaText(para.paraId) : para.text;
    rec.offset = 0;
    rec.page_num = 0;
    rec.errorno = f.pszCode;
    rec.revisetype = f.nRevise;
    rec.field = f.nField;
    rec.OrgStr = f.strOrg;
    rec.NewStr = f.strNew;
    results.AddCheck(rec);
    return -1;
  };

  const std::string strWritten = NumUtf8ToGbk(para.text);
  std::string strHalf = strWritten;
  // Full-width digits and letters are always wrong; full-width signs only in an entry without Chinese:
  // a Chinese entry may be written with Chinese punctuation.
  if (ToHalfWidth(strHalf) && (HasFullWidthAlnum(strWritten) || !HasGbkHan(strWritten)))
    return finish({RuleCode::kRefFullWidth, REVISE_UPDATE, FIELD_TEXT, para.text, NumGbkToUtf8(strHalf)});
  // The rest reads the entry's parts by their ASCII marks.
  const std::string& strGbk = strHalf;

  // Type code between the last "[" and the last "]".
  std::vector<size_t> vOpen = CharPositions(strGbk, '['), vClose = CharPositions(strGbk, ']');
  int nType = 0;
  if (!vOpen.empty() && !vClose.empty() && vClose.back() > vOpen.back() && vClose.back() - vOpen.back() < 9) {
    std::string strCode = strGbk.substr(vOpen.back() + 1, vClose.back() - vOpen.back() - 1);
    size_t n = strCode.find_first_not_of(" \t");
    if (n != std::string::npos) nType = TypeOfCode(strCode[n]);
  }
  if (nType == 0)
    return finish({RuleCode::kRefNoType, REVISE_UPDATE, FIELD_FONTSIZE, "", " lack of referece document type "});
  const char cType = "?JCMDRSPNEA"[nType];

  // The entry number.
  size_t nStart = 0;
  if (!vClose.empty() && vClose.front() < 10) {
    nStart = vClose.front() + 1;
    while (nStart < strGbk.size() && strchr(" \t.", strGbk[nStart]) != nullptr) ++nStart;
  }
  const std::string strRest = strGbk.substr(nStart);
  const bool bAsciiStart = !strRest.empty() && (unsigned char)strRest[0] < 0x80;

  std::vector<std::string> vPieces = SplitAt(strRest, ".");
  if (vPieces.size() < 3)
    return finish(
        {RuleCode::kRefIncomplete, REVISE_INSERT, FIELD_FONTSIZE, "", " referece information is incomplete "});

  int nYear = 0, nFirst = 0, nLast = 0;
  std::string strYear;
  bool bHaveYearText = false;
  std::string strDate;
  bool bDate = false;
  const std::string& strLastPiece = vPieces.back();

  auto yearFrom = [&](const std::string& s) {
    strYear = Trim(s);
    bHaveYearText = !strYear.empty();
    nYear = ReadInt(strYear);
  };
  // Pages and year of a piece written "place: publisher, year: first-last" (Latin layout).
  auto latinPiece = [&](const std::string& s) {
    std::vector<std::string> v = SplitAt(s, ",:-");
    if (s.find('-') != std::string::npos && v.size() >= 3) {
      yearFrom(v[v.size() - 3]);
      nFirst = ReadInt(v[v.size() - 2]);
      nLast = ReadInt(v[v.size() - 1]);
    } else if (v.size() >= 2 && ReadInt(Trim(v.back())) > 0 && ReadInt(Trim(v.back())) < 1000 &&
               ReadInt(Trim(v[v.size() - 2])) >= 1000) {
      yearFrom(v[v.size() - 2]);  // "year: page", a single page
      nFirst = nLast = ReadInt(Trim(v.back()));
    } else if (!v.empty()) {
      yearFrom(v.back());
    }
  };

  switch (cType) {
    case 'J': {
      std::vector<std::string> v = SplitAt(vPieces[2], ",");
      if (v.size() < 3)
        return finish({RuleCode::kRefJournalIncomplete, REVISE_INSERT, FIELD_FONTSIZE, "",
                       " journal information is incomplete "});
      yearFrom(v[1]);
      int nVolume = 0, nIssue = 0;
      bool bIssue = v[2].find('(') != std::string::npos;
      if (bIssue)
        sscanf(v[2].c_str(), "%d(%d):%d-%d", &nVolume, &nIssue, &nFirst, &nLast);
      else
        sscanf(v[2].c_str(), "%d:%d-%d", &nVolume, &nFirst, &nLast);
      if (nVolume < 1 || nVolume > 10000 || (bIssue && (nIssue < 1 || nIssue > 10000)))
        return finish({RuleCode::kRefVolumeFormat, REVISE_INSERT, FIELD_FONTSIZE, "",
                       " volumn number, issue number or page number is lack in journal paper "});
      break;
    }
    case 'C':
    case 'M':
      if (!bAsciiStart) {
        sscanf(strLastPiece.c_str(), "%d-%d", &nFirst, &nLast);
        if (nFirst > 0)
          yearFrom(LastPart(strLastPiece, ",:"));
        else
          yearFrom(LastPart(vPieces[vPieces.size() - 2], ",:"));
        // A Chinese entry may also end "place: publisher, year: first-last" in one piece.
        if (nYear < 1800) {
          nFirst = nLast = 0;
          latinPiece(strLastPiece);
        }
      } else {
        latinPiece(strLastPiece);
      }
      break;
    case 'P':
    case 'E':
      strDate = Trim(LastPart(strLastPiece, ",:"));
      bDate = true;
      break;
    case 'N': {
      std::vector<std::string> v = SplitAt(strLastPiece, ",:()");
      if (v.size() < 5)
        return finish({RuleCode::kRefYearInvalid, REVISE_INSERT, FIELD_FONTSIZE, "", " public year is invalid "});
      strDate = Trim(v[v.size() - 4]) + "-" + Trim(v[v.size() - 3]) + "-" + Trim(v[v.size() - 2]);
      bDate = true;
      break;
    }
    default:
      yearFrom(LastPart(strLastPiece, ",:"));
      break;
  }

  bool bYearCheck = !bDate;
  if (bDate) {
    time_t t = ParseDateText(strDate);
    if (t == 0) {
      bYearCheck = true;
    } else if (t != (time_t)-1 && !IsValidTime(t, false)) {
      return finish({RuleCode::kRefDate, REVISE_INSERT, FIELD_FONTSIZE, "", " public date is invalid "});
    }
  }
  if (bYearCheck) {
    if (!(nYear >= 1800 && (long long)nYear * 10000 <= (long long)TodayAsInt()))
      return finish({RuleCode::kRefYearMismatch, REVISE_UPDATE, FIELD_TEXT,
                     bHaveYearText ? NumGbkToUtf8(strYear) : std::string(),
                     " public year is invalid "});
  }
  if (nLast < nFirst || ((cType == 'J' || cType == 'C') && (nFirst < 1 || nLast < 1)))
    return finish({RuleCode::kRefVolumeMissing, REVISE_INSERT, FIELD_FONTSIZE, "",
                   " volume number, issue number or page number is lack in journal paper "});
  return 1;
}
