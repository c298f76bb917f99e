// Identity numbers and date tests.
#include "foundation/CIDChecker.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/NumUtility.h"

namespace {

struct Province {
  int code;
  const char* name;  // GBK
};

// Province-level codes of GB/T 2260, 91 for abroad.
const Province kProvinces[] = {
    {11, "\xb1\xb1\xbe\xa9"},         {12, "\xcc\xec\xbd\xf2"},         {13, "\xba\xd3\xb1\xb1"},
    {14, "\xc9\xbd\xce\xf7"},         {15, "\xc4\xda\xc3\xc9\xb9\xc5"}, {21, "\xc1\xc9\xc4\xfe"},
    {22, "\xbc\xaa\xc1\xd6"},         {23, "\xba\xda\xc1\xfa\xbd\xad"}, {31, "\xc9\xcf\xba\xa3"},
    {32, "\xbd\xad\xcb\xd5"},         {33, "\xd5\xe3\xbd\xad"},         {34, "\xb0\xb2\xbb\xd5"},
    {35, "\xb8\xa3\xbd\xa8"},         {36, "\xbd\xad\xce\xf7"},         {37, "\xc9\xbd\xb6\xab"},
    {41, "\xba\xd3\xc4\xcf"},         {42, "\xba\xfe\xb1\xb1"},         {43, "\xba\xfe\xc4\xcf"},
    {44, "\xb9\xe3\xb6\xab"},         {45, "\xb9\xe3\xce\xf7"},         {46, "\xba\xa3\xc4\xcf"},
    {50, "\xd6\xd8\xc7\xec"},         {51, "\xcb\xc4\xb4\xa8"},         {52, "\xb9\xf3\xd6\xdd"},
    {53, "\xd4\xc6\xc4\xcf"},         {54, "\xce\xf7\xb2\xd8"},         {61, "\xc9\xc2\xce\xf7"},
    {62, "\xb8\xca\xcb\xe0"},         {63, "\xc7\xe0\xba\xa3"},         {64, "\xc4\xfe\xcf\xc4"},
    {65, "\xd0\xc2\xbd\xae"},         {71, "\xcc\xa8\xcd\xe5"},         {81, "\xcf\xe3\xb8\xdb"},
    {82, "\xb0\xc4\xc3\xc5"},         {91, "\xb9\xfa\xcd\xe2"},
};

// Each of these three markers is one GBK character of exactly two bytes; FindGbk compares two
// bytes and IsValidDateText skips two bytes past a match, so a longer or shorter marker would
// break both.
const char kNian[] = "\xc4\xea";  // year
const char kYue[] = "\xd4\xc2";   // month
const char kRi[] = "\xc8\xd5";    // day

// Reads nLen digits from nPos and stops quietly at the end of the text, so a short text gives a
// smaller number or 0. It does not test for digits; Check has done that before its call reaches
// here.
int DigitsToInt(const std::string& s, size_t nPos, size_t nLen) {
  int v = 0;
  for (size_t i = nPos; i < nPos + nLen && i < s.size(); ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Character-aligned search of a GBK text.
size_t FindGbk(const std::string& s, const char* pszWhat, size_t nFrom) {
  // The bound i + 1 < size keeps the two-byte comparison inside the text.
  for (size_t i = nFrom; i + 1 < s.size();) {
    if (s[i] == pszWhat[0] && s[i + 1] == pszWhat[1]) return i;
    // A byte from 0x81 up starts a two-byte character. Stepping over both bytes keeps the second
    // byte of one character and the first of the next from being taken for a marker.
    i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
  }
  return std::string::npos;
}

// Reads ASCII digits first and tries Chinese numerals only when that gives 0. Leading blanks are
// cut beforehand, and a part that neither way can read comes back as 0, which the caller treats as
// not given.
long long ReadDatePart(const std::string& s) {
  std::string t = s;
  size_t b = t.find_first_not_of(" \t");
  t = b == std::string::npos ? std::string() : t.substr(b);
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (v == 0 && !t.empty()) {
    int64_t c = ChineseNumToInt(t, false);
    // Only 1 to 99999 is accepted from the numeral reader; any other result becomes 0.
    v = c > 0 && c < 100000 ? static_cast<int>(c) : 0;
  }
  return v;
}

}  // namespace

// The sum of digit times weight, modulo 11, indexes kChars: a sum of 167 leaves 2 and gives 'X'.
// Bytes after the 17th are ignored, so Check can pass the full 18 characters.
char CCIDChecker::CheckChar(const std::string& strText) {
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char kChars[] = "10X98765432";
  int sum = 0;
  for (size_t i = 0; i < 17 && i < strText.size(); ++i) sum += (strText[i] - '0') * kWeights[i];
  // Bytes below '0' can make the sum negative, and % keeps the sign; adding 11 and reducing again
  // holds the index within 0 to 10.
  return kChars[((sum % 11) + 11) % 11];
}

// Inserts the century between the six region digits and the remaining nine, giving 17 digits, then
// appends the character computed from them. A birth part 850412 thus becomes 19850412.
void CCIDChecker::Upgrade15To18(const std::string& str15, std::string& str18) {
  // A text shorter than six bytes (a caller's mistake) gives a short result, never an exception.
  str18 = str15.substr(0, 6) + "19" + (str15.size() > 6 ? str15.substr(6, 9) : std::string());
  str18.push_back(CheckChar(str18));
}

// Cuts fields at fixed offsets: region 0-5, year 6-9, month 10-11, day 12-13, sex 16. Nothing is
// validated here, and info is reset first, so a province found earlier is lost; call GetProvince
// afterwards.
void CCIDChecker::ParseIdNumber(const std::string& str18, IdNumberInfo& info) {
  info = IdNumberInfo();
  info.region = DigitsToInt(str18, 0, 6);
  info.birth.tm_year = DigitsToInt(str18, 6, 4) - 1900;
  info.birth.tm_mon = DigitsToInt(str18, 10, 2) - 1;
  info.birth.tm_mday = DigitsToInt(str18, 12, 2);
  info.sex = str18.size() > 16 && ((str18[16] - '0') % 2) == 1 ? 1 : 0;
}

// Needs info.region filled by ParseIdNumber. Dividing by 10000 leaves the first two digits, so
// 110105 looks up 11. When no entry matches, info.province is left as it was.
bool CCIDChecker::GetProvince(IdNumberInfo& info) {
  int code = info.region / 10000;
  for (const Province& p : kProvinces) {
    if (p.code == code) {
      std::strncpy(info.province, p.name, sizeof(info.province) - 1);
      info.province[sizeof(info.province) - 1] = 0;
      return true;
    }
  }
  return false;
}

// The tests run in a fixed order and the first failure decides the code, so a number with both a
// wrong check character and an unknown province gives -3.
int CCIDChecker::Check(const std::string& strText) {
  if (strText.size() != 15 && strText.size() != 18) return -1;
  std::string id = strText;
  if (id.size() == 15) {
    for (char c : id) {
      if (c < '0' || c > '9') return -2;
    }
    // From here both lengths share one path. An upgraded number carries a check character just
    // computed, so it cannot fail with -3.
    Upgrade15To18(strText, id);
  }
  for (size_t i = 0; i < 17; ++i) {
    if (id[i] < '0' || id[i] > '9') return -2;
  }
  // The comparison is exact: the computed character is an upper-case 'X', so a lower-case one does
  // not match.
  if (id[17] != CheckChar(id)) return -3;
  IdNumberInfo info;
  ParseIdNumber(id, info);
  if (!GetProvince(info)) return -4;
  if (!IsValidBirthDate(info.birth, true)) return -5;
  return 1;
}

// Month and day ranges are tested before the month's length, and the clock is read only for dates
// that pass both.
bool IsValidBirthDate(const struct tm& date, bool bRefuseFuture) {
  // 64-bit arithmetic: a caller's struct tm may hold any int.
  const long long month = static_cast<long long>(date.tm_mon) + 1;
  const long long day = date.tm_mday;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const long long year = static_cast<long long>(date.tm_year) + 1900;
  if (month == 2) {
    // The Gregorian rule: 2000 is a leap year, 1900 and 2019 are not, so 29 February 2019 is
    // refused.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > (leap ? 29 : 28)) return false;
  } else if (month == 4 || month == 6 || month == 9 || month == 11) {
    if (day > 30) return false;
  }
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  if (date.tm_year > 0 && static_cast<long long>(local.tm_year) - date.tm_year > 150) return false;
  if (bRefuseFuture && date.tm_year > local.tm_year) return false;
  return true;
}

// A value whose year does not fit a struct tm cannot be broken down and counts as invalid.
bool IsValidTime(time_t tValue, bool bRefuseFuture) {
  struct tm local {};
  if (localtime_r(&tValue, &local) == nullptr) return false;
  return IsValidBirthDate(local, bRefuseFuture);
}

bool IsValidDateText(const std::string& strText, bool bUtf8) {
  std::string text = bUtf8 ? NumUtf8ToGbk(strText) : strText;
  const char* const kMarkers[3] = {kNian, kYue, kRi};
  long long parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    size_t m = FindGbk(text, kMarkers[k], pos);
    // A missing marker leaves its part 0 and pos where it was, so the next search covers the same
    // stretch. "2019年" therefore gives the parts 2019, 0, 0.
    if (m == std::string::npos) continue;
    parts[k] = ReadDatePart(text.substr(pos, m - pos));
    pos = m + 2;
  }
  if (parts[0] == 0 && parts[1] == 0) return true;
  // A number that a calendar date cannot hold is no date (and would overflow the fields below).
  if (parts[0] < INT_MIN + 1900LL || parts[0] > INT_MAX || parts[1] < INT_MIN + 1LL || parts[1] > INT_MAX ||
      parts[2] < INT_MIN || parts[2] > INT_MAX)
    return false;
  struct tm date {};
  // Parts that are 0 take defaults, here 1900, January and the 1st, so "2019年" is tested as 1
  // January 2019. The subtractions turn calendar numbers into struct tm fields.
  date.tm_year = static_cast<int>((parts[0] != 0 ? parts[0] : 1900) - 1900);
  date.tm_mon = static_cast<int>((parts[1] != 0 ? parts[1] : 1) - 1);
  date.tm_mday = static_cast<int>(parts[2] != 0 ? parts[2] : 1);
  // Years after the current one are accepted in written dates.
  return IsValidBirthDate(date, false);
}
