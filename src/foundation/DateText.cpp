/*
 * Converts between time values and date texts, in both directions by the local time zone.
 * Formatting breaks a value into fields through LocalFields; parsing collects up to six numbers
 * and hands them to FromFields, which limits them and lets mktime build the value. The general
 * parser takes a text containing "-" or "/" as numeric and passes other texts to the Chinese-form
 * parser.
 */
#include "foundation/DateText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/LastError.h"

namespace {

// Fills the caller's struct, so no static buffer is shared between threads. False means the value
// has no representable local date, and tmOut must not be used then.
bool LocalFields(time_t tTime, struct tm& tmOut) { return localtime_r(&tTime, &tmOut) != nullptr; }

// A decimal number as atoi reads it, but without overflow on absurd texts.
long long ReadNumber(const char* psz) { return strtoll(psz, nullptr, 10); }

// Fields far outside any calendar are held back before the struct tm arithmetic, so a hostile
// date text cannot overflow it; mktime still normalises every plausible value.
int Field(long long n) {
  // The limit leaves ample room in an int for the later subtractions of 1900 and 1: 5000000000
  // becomes 1000000.
  constexpr long long kLimit = 1000000;
  return static_cast<int>(n < -kLimit ? -kLimit : n > kLimit ? kLimit : n);
}

time_t FromFields(long long nYear, long long nMonth, long long nDay, long long nHour, long long nMinute,
                  long long nSecond) {
  struct tm tmIn;
  memset(&tmIn, 0, sizeof tmIn);
  tmIn.tm_year = Field(nYear) - 1900;
  tmIn.tm_mon = Field(nMonth) - 1;
  tmIn.tm_mday = Field(nDay);
  tmIn.tm_hour = Field(nHour);
  tmIn.tm_min = Field(nMinute);
  tmIn.tm_sec = Field(nSecond);
  // -1 lets mktime decide whether daylight saving time applies; 0 would shift summer times by an
  // hour in zones that use it.
  tmIn.tm_isdst = -1;
  // mktime carries excess fields over, so 30 February 2024 becomes 1 March 2024. It returns -1
  // when the result cannot be represented.
  return mktime(&tmIn);
}

}  // namespace

std::string FormatDateTime(time_t tTime, bool bShort) {
  struct tm tmT;
  // A value that cannot be broken down is printed from zeroed fields, as "1900-01-00 00:00:00" in
  // the long form.
  if (!LocalFields(tTime, tmT)) memset(&tmT, 0, sizeof tmT);
  char szBuf[96];
  if (bShort)
    snprintf(szBuf, sizeof szBuf, "%04d-%02d-%02dT%02d:%02d", tmT.tm_year + 1900, tmT.tm_mon + 1,
             tmT.tm_mday, tmT.tm_hour, tmT.tm_min);
  else
    snprintf(szBuf, sizeof szBuf, "%04d-%02d-%02d %02d:%02d:%02d", tmT.tm_year + 1900,
             tmT.tm_mon + 1, tmT.tm_mday, tmT.tm_hour, tmT.tm_min, tmT.tm_sec);
  return szBuf;
}

std::string NowText(bool bShort) { return FormatDateTime(time(nullptr), bShort); }

// The digits read as a date, for example 20240305, so plain integer comparison orders days
// correctly. 0 means the local date could not be obtained.
int TodayAsInt() {
  struct tm tmT;
  if (!LocalFields(time(nullptr), tmT)) return 0;
  return (tmT.tm_year + 1900) * 10000 + (tmT.tm_mon + 1) * 100 + tmT.tm_mday;
}

void FormatDateChinese(time_t tTime, std::string& strOut, bool bChinese) {
  strOut.clear();
  // 0 stands for no date here, so the epoch itself cannot be printed.
  if (tTime == 0) return;
  struct tm tmT;
  if (!LocalFields(tTime, tmT)) {
    strOut = "NULL";
    return;
  }
  char szBuf[128];
  if (bChinese) {
    snprintf(szBuf, sizeof szBuf, "%04d%s%d%s%d%s", tmT.tm_year + 1900, "年", tmT.tm_mon + 1, "月",
             tmT.tm_mday, "日");
    strOut = szBuf;
    if (tmT.tm_hour != 0 || tmT.tm_min != 0 || tmT.tm_sec != 0) {
      snprintf(szBuf, sizeof szBuf, " %02d:%02d:%02d", tmT.tm_hour, tmT.tm_min, tmT.tm_sec);
      strOut += szBuf;
    }
  } else {
    snprintf(szBuf, sizeof szBuf, "%04d%s%02d%s%02d %02d:%02d:%02d", tmT.tm_year + 1900, "/",
             tmT.tm_mon + 1, "/", tmT.tm_mday, tmT.tm_hour, tmT.tm_min, tmT.tm_sec);
    strOut = szBuf;
  }
}

time_t ParseChineseDateTime(const std::string& strText) {
  static const char* const kMarkers[6] = {"年", "月", "日", "时", "分", "秒"};
  long long nFields[6] = {0, 0, 0, 0, 0, 0};
  const char* pText = strText.c_str();
  const char* pPos = pText;
  for (int i = 0; i < 6; ++i) {
    const char* pFound = strstr(pPos, kMarkers[i]);
    if (pFound == nullptr) continue;
    // Reading stops at the first character that is not a digit, so the number need not be cut out
    // before its marker. In "2024年3月5日" the three reads give 2024, 3 and 5, and the time fields
    // stay 0.
    nFields[i] = ReadNumber(pPos);
    pPos = pFound + strlen(kMarkers[i]);
  }
  return FromFields(nFields[0], nFields[1], nFields[2], nFields[3], nFields[4], nFields[5]);
}

time_t ParseDateText(const char* pszText) {
  if (pszText == nullptr || *pszText == '\0') return 0;
  char cSep = 0;
  // "-" wins when both separators occur. A text with just one separator of the chosen kind is not
  // tried as Chinese; it goes to the error log and gives -1.
  if (strchr(pszText, '-') != nullptr)
    cSep = '-';
  else if (strchr(pszText, '/') != nullptr)
    cSep = '/';

  if (cSep != 0) {
    const char* pFirst = strchr(pszText, cSep);
    const char* pSecond = strchr(pFirst + 1, cSep);
    if (pSecond != nullptr) {
      long long nYear = ReadNumber(pszText);
      // Reading starts behind the separator, so a "-" is not taken for a minus sign.
      long long nMonth = ReadNumber(pFirst + 1);
      long long nDay = ReadNumber(pSecond + 1);
      long long nHour = 0, nMinute = 0, nSecond = 0;
      // A blank is looked for first and "_" only without one. Missing minutes or seconds stay 0,
      // so "2024-03-05 14" means 14:00:00.
      const char* pTime = strchr(pSecond + 1, ' ');
      if (pTime == nullptr) pTime = strchr(pSecond + 1, '_');
      if (pTime != nullptr) {
        nHour = ReadNumber(pTime + 1);
        const char* pMin = strchr(pTime + 1, ':');
        if (pMin != nullptr) {
          nMinute = ReadNumber(pMin + 1);
          const char* pSec = strchr(pMin + 1, ':');
          if (pSec != nullptr) nSecond = ReadNumber(pSec + 1);
        }
      }
      return FromFields(nYear, nMonth, nDay, nHour, nMinute, nSecond);
    }
  } else {
    time_t t = ParseChineseDateTime(pszText);
    // A text without any marker leaves all fields 0, which is a moment long before 1970, so the
    // test for a positive value sends it to the error path.
    if (t > 0) return t;
  }
  LogError(std::string("strDateStr[") + pszText + "] err \n");
  return -1;
}

time_t ParseDateText(const std::string& strText) { return ParseDateText(strText.c_str()); }
