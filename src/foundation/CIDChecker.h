// Resident identity numbers (GB 11643) and the shared date tests.
#pragma once
#include <ctime>
#include <string>

// Filled from an 18-character number. The birth date is a struct tm in the C library's form
// (tm_year = year - 1900, tm_mon = month - 1, tm_mday = day of month from 1).
struct IdNumberInfo {
  int sex = 0;  // 1 odd 17th digit, 0 even
  struct tm birth {};
  int region = 0;           // the first six digits
  char province[12] = {0};  // GBK
};

class CCIDChecker {
 public:
  CCIDChecker() = default;
  virtual ~CCIDChecker() = default;

  // 1 valid; -1 length neither 15 nor 18; -2 non-digit among the first 17; -3 wrong check
  // character; -4 unknown province; -5 invalid birth date.
  int Check(const std::string& strText);
  // The 18-character form of a 15-digit number.
  void Upgrade15To18(const std::string& str15, std::string& str18);
  // The check character of the first 17 digits (ISO 7064 MOD 11-2).
  char CheckChar(const std::string& strText);
  void ParseIdNumber(const std::string& str18, IdNumberInfo& info);
  // Looks the province up and copies its name into info; false when absent.
  bool GetProvince(IdNumberInfo& info);
};

// Month 1-12, day within the month, year not more than 150 years back; with bRefuseFuture a
// year after the current one is refused (only the year is compared).
bool IsValidBirthDate(const struct tm& date, bool bRefuseFuture);
// IsValidBirthDate of the local time of the value.
bool IsValidTime(time_t tValue, bool bRefuseFuture);
// A written date such as "2019年2月29日" or "二〇一九年三月"; texts without year and month are valid.
bool IsValidDateText(const std::string& strText, bool bUtf8);
