// GBK constants of the text utilities, as byte escapes (the sources are UTF-8).
// Each comment shows the characters in UTF-8.
#pragma once

namespace gbk_tables {

// GBK characters that ToHalfWidth turns into ASCII, one pair each: 、。—～‘’“”〔〕〈〉〖〗（）＊＋，－．／：；＜＝＞？［］＿｀｛｜｝˙–―﹐﹑﹒﹔﹕﹖﹗﹙﹚﹛﹜﹝﹞﹟﹠﹡﹢﹣﹤﹥﹦﹨﹩﹪﹫
extern const char kGbkHalfWidthFrom[];
// full-width forms of kFullWidthPunctAscii, same order: 。，；：？！％（）｛＋｝［］／＝
extern const char kGbkFullWidthPunct[];
// 收
extern const char kGbkShou[];
// 抄
extern const char kGbkChao[];
// 密
extern const char kGbkMi[];
// numerals of a short number: 零一二三四五六七八九十壹贰叁肆伍陆柒捌玖０１２３４５６７８９
extern const char kGbkShortNumberChars[];
// characters of a year written in numerals: ’零○〇０一二三四五六七八九壹贰叁肆伍陆柒捌玖
extern const char kGbkYearChars[];
// full-width leads of a 4-byte year: ５６７８９
extern const char kGbkYearLeadDigits[];
// counted in 8-byte year texts: 千仟零〇○
extern const char kGbkYearEightSet[];
// counted in 2-byte year texts: 千仟
extern const char kGbkYearTwoSet[];
// signs of a number expression: ±第—＋
extern const char kGbkNumSigns[];
// separators of a number expression: ∶·．／
extern const char kGbkNumSeparators[];
// percent signs: ％‰
extern const char kGbkNumPercent[];
// multipliers: 百千万亿佰仟兆
extern const char kGbkNumMultipliers[];
// full-width stops before a display name: ：。，
extern const char kGbkMailNameStops[];
// ASCII signs of kGbkHalfWidthFrom, one byte per pair, same order
extern const char kHalfWidthTo[];
constexpr int kHalfWidthCount = 63;
// ASCII signs that ToFullWidthPunct widens
extern const char kFullWidthPunctAscii[];

}  // namespace gbk_tables
