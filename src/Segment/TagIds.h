// The POS indices that the pipeline's rules name, one table beside the tag set they come from
// (data/segment/tagset.txt, the order of the POS maps): the lexicons store these numbers, so a
// value here never changes on its own; it moves only together with that table.
#pragma once

namespace segtag {

enum : int {
  kBlank = 1,              // w: blank runs and English line ends
  kAg = 4,                 // ag: one-character given name after a two-character surname
  kDg = 12,                // dg: given-name character
  kNumeral = 18,           // m
  kNoun = 21,              // n: default tag of unknown words and of names outside the map
  kNg = 22,                // ng: given-name character
  kPerson = 24,            // nr
  kPersonForeign = 26,     // nrf
  kSurname = 27,           // nr1
  kPersonJapanese = 28,    // nrj
  kPlace = 29,             // ns
  kPlaceForeign = 30,      // nsf
  kOrganisation = 31,      // nt
  kGivenName = 41,         // nr2
  kTime = 52,              // t
  kTimeMorpheme = 53,      // tg
  kVg = 71,                // vg: given-name character
  kPunctFirst = 78,        // wd: punctuation runs from here ...
  kPunctLast = 92,         // wh: ... to here
  kPunctCoreFirst = 81,    // wm: core words tagged 81 to 91 are never field words
  kPunctCoreLast = 91,     // ww
  kOpenBracket = 83,       // wkz
  kCloseBracket = 84,      // wky
  kPercent = 87,           // wb
  kLatin = 93,             // x: takes the English POS of its text when it has one
  kUrl = 96,               // xu
  kEmail = 97,             // xe
  kPathMark = 98,          // xp
  kNone = 255,             // no tag
};

// Default person role of a word without role entries (an index of "nr.role", not of the POS maps).
const int kRoleDefault = 22;

inline bool IsPunct(int nTag) { return nTag >= kPunctFirst && nTag <= kPunctLast; }
inline bool IsPlace(int nTag) { return nTag >= kPlace && nTag <= kOrganisation; }
inline bool IsTimeTag(int nTag) { return nTag == kTime || nTag == kTimeMorpheme; }
// Tags of a person after which place learning stops.
inline bool IsPersonTag(int nTag) {
  return nTag == kPerson || nTag == kPersonForeign || nTag == kSurname || nTag == kPersonJapanese;
}
// Tags of a given-name character that completes a 4-byte surname.
inline bool IsGivenNameChar(int nTag) {
  return nTag == kAg || nTag == kDg || nTag == kNg || nTag == kGivenName || nTag == kVg;
}

}  // namespace segtag
