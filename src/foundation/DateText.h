// Date and time texts of the local time zone.
#pragma once
#include <ctime>
#include <string>

// "%04d-%02d-%02d %02d:%02d:%02d"; short: "%04d-%02d-%02dT%02d:%02d".
std::string FormatDateTime(time_t tTime, bool bShort);
// FormatDateTime of the current time.
std::string NowText(bool bShort);
// Today as year * 10000 + month * 100 + day.
int TodayAsInt();
// Chinese: "2024年3月5日" (UTF-8), " %02d:%02d:%02d" appended unless midnight; else
// "2024/03/05 14:07:15". Time 0: "". A time that cannot be broken down: "NULL".
void FormatDateChinese(time_t tTime, std::string& strOut, bool bChinese);
// Time value of a UTF-8 text written with 年 月 日 时 分 秒.
time_t ParseChineseDateTime(const std::string& strText);
// Numeric ("2024-03-05 14:07:15", "2024/03/05_14:07:15") or Chinese form; 0 for a null or empty
// text; -1 (and an error-log line) when it cannot be read.
time_t ParseDateText(const char* pszText);
time_t ParseDateText(const std::string& strText);
