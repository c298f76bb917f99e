// The code converter's tables (five modes) and the encoding model "CodeTrans.model".
//
// Character sets come from glibc iconv: every GBK and BIG5 double-byte character, and every BMP
// character from U+0080 (surrogates excepted) on the UTF-8 side, so that a character without an
// equivalent is still one piece. Simplified/traditional pairs come from the Unihan variants of the
// unicode-data package. Everything is written in code order, so the output is the same byte for
// byte for the same inputs.
#include <bzlib.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Builder.h"
#include "CodeTrans/EncodingModel.h"
#include "foundation/IDMaps.h"
#include "foundation/PDAT.h"
#include "CodeTrans/STLCodeTrans.h"
#include "foundation/TextUtil.h"
#include "foundation/WordList.h"

namespace {

// ---------------------------------------------------------------- character sets

struct DbcsChar {
  uint16_t nCode;     // lead byte * 256 + trail byte
  uint32_t nUnicode;  // 0 when iconv gives no single character
};

// One character through a descriptor (reset first); false when iconv refuses it.
bool IconvOne(iconv_t cd, const char* pIn, size_t nIn, std::string& strOut) {
  char out[16];
  char* pSrc = const_cast<char*>(pIn);
  char* pDst = out;
  size_t nLeft = nIn, nRoom = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &pSrc, &nLeft, &pDst, &nRoom) == size_t(-1) || nLeft != 0) return false;
  strOut.assign(out, size_t(pDst - out));
  return true;
}

// Every double-byte character of a code set, in code order.
bool DbcsCharacters(const char* pszCode, std::vector<DbcsChar>& vOut) {
  vOut.clear();
  iconv_t cd = iconv_open("UTF-32LE", pszCode);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "mkdata: iconv has no %s\n", pszCode);
    return false;
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char in[2] = {char(lead), char(trail)};
      std::string s;
      if (!IconvOne(cd, in, 2, s) || s.size() != 4) continue;
      uint32_t u;
      memcpy(&u, s.data(), 4);
      vOut.push_back({uint16_t(lead * 256 + trail), u});
    }
  }
  iconv_close(cd);
  return true;
}

// Unicode (BMP) -> the code set's double-byte code, 0 when none.
bool UnicodeToDbcs(const char* pszCode, std::vector<uint16_t>& vOut) {
  vOut.assign(0x10000, 0);
  iconv_t cd = iconv_open(pszCode, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "mkdata: iconv has no %s\n", pszCode);
    return false;
  }
  for (uint32_t u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u < 0xE000) continue;
    char in[4];
    memcpy(in, &u, 4);
    std::string s;
    if (IconvOne(cd, in, 4, s) && s.size() == 2)
      vOut[u] = uint16_t((static_cast<unsigned char>(s[0]) << 8) | static_cast<unsigned char>(s[1]));
  }
  iconv_close(cd);
  return true;
}

std::string DbcsText(uint16_t nCode) { return std::string{char(nCode >> 8), char(nCode & 0xFF)}; }

std::string Utf8Text(uint32_t u) {
  char buf[8];
  return std::string(buf, size_t(CodePointToUtf8(u, buf, sizeof(buf))));
}

// The UTF-8 side: U+0080 to U+FFFF without surrogates and without U+FEFF, which a dictionary
// takes for a byte-order mark; handle = index.
bool OnUtf8Side(uint32_t u) { return u >= 0x80 && u < 0x10000 && (u < 0xD800 || u >= 0xE000) && u != 0xFEFF; }
std::vector<uint32_t> Utf8Side() {
  std::vector<uint32_t> v;
  for (uint32_t u = 0x80; u < 0x10000; ++u)
    if (OnUtf8Side(u)) v.push_back(u);
  return v;
}
int Utf8Handle(uint32_t u) {
  if (!OnUtf8Side(u)) return -1;
  int h = int(u) - 0x80;
  if (u >= 0xE000) h -= 0x800;
  if (u > 0xFEFF) h -= 1;
  return h;
}

// ---------------------------------------------------------------- files

bool WriteSide(const std::string& strOut, const std::string& strName, const std::vector<std::string>& vWords) {
  CPDAT* pDict = new CPDAT(PDAT_MODE_BYTES);
  pDict->Reset();
  for (size_t i = 0; i < vWords.size(); ++i) {
    if (pDict->AddWord(vWords[i].c_str()) != int(i)) {
      fprintf(stderr, "mkdata: %s: word %zu is not new\n", strName.c_str(), i);
      delete pDict;
      return false;
    }
  }
  pDict->Build();
  const std::string strDict = JoinPath(strOut, strName + ".pdat");
  bool bOk = pDict->Save(strDict.c_str());
  CWordList words(false, pDict);
  words.Reset();
  for (size_t i = 0; i < vWords.size(); ++i) words.AddEntry(vWords[i].c_str(), int(i));
  words.Build();
  const std::string strWords = JoinPath(strOut, strName + ".wordlist");
  bOk = words.Save(strWords.c_str()) && bOk;
  delete pDict;
  if (!bOk) fprintf(stderr, "mkdata: cannot write %s\n", strDict.c_str());
  return bOk;
}

bool WriteMap(const std::string& strOut, const std::string& strName, const std::vector<std::pair<int, int>>& vPairs) {
  CIDMaps map;
  map.Reset();
  for (auto& pr : vPairs) map.AddPair(pr.first, pr.second);
  map.Build();
  const std::string strPath = JoinPath(strOut, strName);
  if (!map.Save(strPath.c_str())) {
    fprintf(stderr, "mkdata: cannot write %s\n", strPath.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- Unihan variants

std::string ReadWholeFile(const char* pszPath) {
  std::string s;
  FILE* fp = fopen(pszPath, "rb");
  if (!fp) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) s.append(buf, n);
  fclose(fp);
  return s;
}

// The variants file, plain or compressed with bzip2.
bool ReadVariantsText(std::string& strText) {
  static const char* const kPlain[] = {"/usr/share/unicode/Unihan_Variants.txt",
                                       "/usr/share/unicode/Unihan/Unihan_Variants.txt"};
  for (const char* p : kPlain) {
    std::string s = ReadWholeFile(p);
    if (!s.empty()) {
      strText.swap(s);
      return true;
    }
  }
  const char* pszBz = "/usr/share/unicode/Unihan_Variants.txt.bz2";
  bool bOk = false;
  if (BZFILE* bz = BZ2_bzopen(pszBz, "rb")) {
    char buf[65536];
    int n;
    while ((n = BZ2_bzread(bz, buf, sizeof(buf))) > 0) strText.append(buf, size_t(n));
    bOk = n == 0 && !strText.empty();
    BZ2_bzclose(bz);
  }
  if (!bOk) fprintf(stderr, "mkdata: cannot read %s (package unicode-data)\n", pszBz);
  return bOk;
}

// First listed variant of every BMP character for the two fields.
bool ReadVariants(std::map<uint32_t, uint32_t>& mTrad, std::map<uint32_t, uint32_t>& mSimp) {
  std::string strText;
  if (!ReadVariantsText(strText)) return false;
  size_t i = 0;
  while (i < strText.size()) {
    size_t e = strText.find('\n', i);
    if (e == std::string::npos) e = strText.size();
    const std::string line = strText.substr(i, e - i);
    i = e + 1;
    if (line.compare(0, 2, "U+") != 0) continue;
    char szField[64];
    unsigned from = 0, to = 0;
    if (sscanf(line.c_str(), "U+%x\t%63s\tU+%x", &from, szField, &to) != 3) continue;
    if (from >= 0x10000 || to >= 0x10000) continue;
    if (strcmp(szField, "kTraditionalVariant") == 0) mTrad.emplace(from, to);
    else if (strcmp(szField, "kSimplifiedVariant") == 0) mSimp.emplace(from, to);
  }
  if (mTrad.empty() || mSimp.empty()) {
    fprintf(stderr, "mkdata: no simplified/traditional variants found\n");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- encoding model
//
// The model is a complete byte-pair automaton: node 0 is the root, node 1 + b stands for a first
// byte b, node 257 + 256 * b + c for the pair (b, c). A pair node has no children and fails to the
// node of its last byte, so after the first byte every byte lands on exactly one pair cell, whose
// value scores that pair. The detection sums four scores over the pairs:
//   s0 (S0, P0): GBK evidence; s1: unused (always 0); s2 (S2, P2, Q2): UTF-16LE evidence;
//   s3 (S3, P3): UTF-8 evidence.
// Byte classes: Z = 00; A = 01-7F; K = 80-A0; B = A1-BF; G = C0-FE (L = C2-F4 are UTF-8 lead
// bytes, X = C0, C1, F5-FE never occur in UTF-8); FF.
// - A pair that is impossible in UTF-8 (ASCII then a continuation byte, a lead byte then no
//   continuation, any X) gets s3 = -9, so one such pair outweighs several UTF-8-like ones; the
//   pairs that UTF-8 Chinese is made of (lead + continuation, continuation + continuation or lead)
//   get s3 > 0, highest where a byte of K takes part, since GBK text rarely holds such bytes.
// - GBK Chinese is made of pairs with both bytes in B or G (lead B0-F7, trail A1-FE, also across
//   two characters): they get s0 > 0, most for G + G, which UTF-8 never has. ASCII next to B or G
//   is also GBK-like. K bytes (GBK extension codes) count slightly against GBK.
// - UTF-16LE Chinese alternates a low byte with a high byte 4E-9F, so it never holds a pair of two
//   bytes from B and G: those pairs get s2 = -9 and count in Q2, which keeps GBK and UTF-8 text away
//   from code 8. Every pair that UTF-16LE can produce gets s2 > 0 (most for NUL bytes and for ASCII
//   next to K), or is neutral (ASCII + ASCII carries no score at all, so pure ASCII text gives 2).
// - A byte FF occurs in none of UTF-8 and GBK: reaching it ends the detection at once with
//   code 8 (the value's bits from bit 20 on hold the result of that early exit).

enum ByteClass { kZ, kA, kK, kB, kL, kX, kFF };

ByteClass ClassOf(int b) {
  if (b == 0) return kZ;
  if (b < 0x80) return kA;
  if (b <= 0xA0) return kK;
  if (b <= 0xBF) return kB;
  if (b == 0xFF) return kFF;
  if (b >= 0xC2 && b <= 0xF4) return kL;
  return kX;
}

int32_t PackScores(int s0, int s2, int s3) {
  return (s0 + 9) + 20 * 9 + 400 * (s2 + 9) + 8000 * (s3 + 9);
}

int32_t PairValue(int x, int y) {
  const ByteClass a = ClassOf(x), b = ClassOf(y);
  if (b == kFF || a == kFF) return int32_t(ENCODING_UTF16LE << kEncodingExitShift) | kEncodingNeutralValue;
  if (a == kZ || b == kZ) return PackScores(-9, 10, -9);
  const bool aHigh = a != kA, bHigh = b != kA;
  if (!aHigh && !bHigh) return kEncodingNeutralValue;
  if (!aHigh) {  // ASCII, then a high byte
    switch (b) {
      case kK: return PackScores(-2, 4, -9);
      case kB: return PackScores(3, 1, -9);
      case kL: return PackScores(2, 1, 1);
      default: return PackScores(3, 1, -9);  // kX
    }
  }
  if (!bHigh) {  // a high byte, then ASCII
    switch (a) {
      case kK: return PackScores(-2, 3, 1);
      case kB: return PackScores(1, 1, 1);
      default: return PackScores(2, 1, -9);  // a lead byte or X before ASCII
    }
  }
  // two high bytes
  if (a == kX || b == kX) {
    if (a == kK || b == kK) return PackScores(-2, 2, -9);
    return PackScores(4, -9, -9);
  }
  if (a == kK || b == kK) {
    if (a == kK && b == kK) return PackScores(-3, 1, 3);
    if (a == kL) return PackScores(-3, 1, 4);  // lead + continuation
    return PackScores(-3, 1, 3);
  }
  // both in B or L
  if (a == kB && b == kB) return PackScores(2, -9, 2);
  if (a == kB && b == kL) return PackScores(3, -9, 1);
  if (a == kL && b == kB) return PackScores(2, -9, 3);
  return PackScores(4, -9, -9);  // lead + lead: never UTF-8
}

bool WriteEncodingModel(const std::string& strPath, const std::vector<DbcsChar>& vGbk,
                        const std::vector<uint16_t>& vUniToGbk) {
  // The two tables (kept by the loader, not used by the detection): GBK -> Unicode indexed by
  // (lead - 0x81) * 192 + (trail - 0x40), and U+4E00 + i -> GBK.
  std::vector<uint16_t> vFirst(kEncodingTableUnits, 0), vSecond(kEncodingTableUnits, 0);
  for (const DbcsChar& c : vGbk) {
    const size_t k = size_t((c.nCode >> 8) - 0x81) * 192 + size_t((c.nCode & 0xFF) - 0x40);
    if (k < vFirst.size() && c.nUnicode < 0x10000) vFirst[k] = uint16_t(c.nUnicode);
  }
  for (size_t i = 0; i < vSecond.size() && 0x4E00 + i < 0x10000; ++i) vSecond[i] = vUniToGbk[0x4E00 + i];

  const int32_t nNodes = 1 + 256 + 256 * 256;
  std::vector<int32_t> vNodes(size_t(nNodes) * 4);
  auto set = [&](int32_t i, int32_t base, int32_t check, int32_t fail, int32_t value) {
    vNodes[size_t(i) * 4] = base;
    vNodes[size_t(i) * 4 + 1] = check;
    vNodes[size_t(i) * 4 + 2] = fail;
    vNodes[size_t(i) * 4 + 3] = value;
  };
  set(0, 1, -1, 0, kEncodingNeutralValue);
  for (int b = 0; b < 256; ++b) {
    const int32_t nFirst = 1 + b;
    set(nFirst, 257 + 256 * b, 0, 0, kEncodingNeutralValue);
    for (int c = 0; c < 256; ++c) set(257 + 256 * b + c, 0, nFirst, 1 + c, PairValue(b, c));
  }
  FILE* fp = fopen(strPath.c_str(), "wb");
  if (!fp) {
    fprintf(stderr, "mkdata: cannot write %s\n", strPath.c_str());
    return false;
  }
  bool bOk = fwrite(vFirst.data(), 2, vFirst.size(), fp) == vFirst.size() &&
             fwrite(vSecond.data(), 2, vSecond.size(), fp) == vSecond.size() && fwrite(&nNodes, 4, 1, fp) == 1 &&
             fwrite(vNodes.data(), 4, vNodes.size(), fp) == vNodes.size();
  bOk = fclose(fp) == 0 && bOk;
  if (!bOk) fprintf(stderr, "mkdata: cannot write %s\n", strPath.c_str());
  return bOk;
}

// ---------------------------------------------------------------- the step

bool BuildCodeTrans(const BuildContext& ctx) {
  std::vector<DbcsChar> vGbk, vBig5;
  std::vector<uint16_t> vUniToGbk, vUniToBig5;
  if (!DbcsCharacters("GBK", vGbk) || !DbcsCharacters("BIG5", vBig5) || !UnicodeToDbcs("GBK", vUniToGbk) ||
      !UnicodeToDbcs("BIG5", vUniToBig5))
    return false;
  std::map<uint32_t, uint32_t> mTrad, mSimp;
  if (!ReadVariants(mTrad, mSimp)) return false;

  std::map<uint16_t, int> mGbkHandle, mBig5Handle;
  std::vector<std::string> vGbkWords, vBig5Words, vUtf8Words;
  for (size_t i = 0; i < vGbk.size(); ++i) {
    mGbkHandle[vGbk[i].nCode] = int(i);
    vGbkWords.push_back(DbcsText(vGbk[i].nCode));
  }
  for (size_t i = 0; i < vBig5.size(); ++i) {
    mBig5Handle[vBig5[i].nCode] = int(i);
    vBig5Words.push_back(DbcsText(vBig5[i].nCode));
  }
  const std::vector<uint32_t> vUtf8 = Utf8Side();
  for (uint32_t u : vUtf8) vUtf8Words.push_back(Utf8Text(u));

  auto gbkOf = [&](uint32_t u) -> int {
    if (u >= 0x10000 || !vUniToGbk[u]) return -1;
    auto it = mGbkHandle.find(vUniToGbk[u]);
    return it == mGbkHandle.end() ? -1 : it->second;
  };
  auto big5Of = [&](uint32_t u) -> int {
    if (u >= 0x10000 || !vUniToBig5[u]) return -1;
    auto it = mBig5Handle.find(vUniToBig5[u]);
    return it == mBig5Handle.end() ? -1 : it->second;
  };

  std::vector<std::pair<int, int>> vUtfToGbk, vGbkToUtf, vBigToGbk, vGbkToBig, vIdentity, vFanToJian, vJianToFan;
  for (size_t i = 0; i < vUtf8.size(); ++i) {
    const uint32_t u = vUtf8[i];
    const int g = gbkOf(u);
    if (g >= 0) vUtfToGbk.emplace_back(int(i), g);
    // traditional -> simplified, else the character itself
    auto it = mSimp.find(u);
    const int gs = it != mSimp.end() ? gbkOf(it->second) : -1;
    if (gs >= 0) vFanToJian.emplace_back(int(i), gs);
    else if (g >= 0) vFanToJian.emplace_back(int(i), g);
  }
  for (size_t i = 0; i < vGbk.size(); ++i) {
    const uint32_t u = vGbk[i].nUnicode;
    const int h = Utf8Handle(u);
    if (h >= 0) vGbkToUtf.emplace_back(int(i), h);
    const int b = big5Of(u);
    if (b >= 0) vGbkToBig.emplace_back(int(i), b);
    vIdentity.emplace_back(int(i), int(i));
    auto it = mTrad.find(u);
    const int ht = it != mTrad.end() ? Utf8Handle(it->second) : -1;
    if (ht >= 0) vJianToFan.emplace_back(int(i), ht);
    else if (h >= 0) vJianToFan.emplace_back(int(i), h);
  }
  for (size_t i = 0; i < vBig5.size(); ++i) {
    const int g = gbkOf(vBig5[i].nUnicode);
    if (g >= 0) vBigToGbk.emplace_back(int(i), g);
  }

  const std::string& o = ctx.strOut;
  bool bOk = WriteSide(o, "GBKA", vGbkWords) && WriteSide(o, "GBK", vGbkWords) && WriteSide(o, "UTF8", vUtf8Words) &&
             WriteSide(o, "BIG5", vBig5Words) && WriteSide(o, "jianti", vGbkWords) &&
             WriteSide(o, "fanti", vUtf8Words);
  bOk = bOk && WriteMap(o, "UTF2GBKA.map", vUtfToGbk) && WriteMap(o, "GBKA2UTF.map", vGbkToUtf) &&
        WriteMap(o, "UTF2GBK.map", vUtfToGbk) && WriteMap(o, "GBK2UTF.map", vGbkToUtf) &&
        WriteMap(o, "BIG2GBK.map", vBigToGbk) && WriteMap(o, "GBK2BIG.map", vGbkToBig) &&
        WriteMap(o, "GBKA2GBK.map", vIdentity) && WriteMap(o, "GBK2GBKA.map", vIdentity) &&
        WriteMap(o, "fanti2jianti.map", vFanToJian) && WriteMap(o, "jianti2fanti.map", vJianToFan);
  bOk = bOk && WriteEncodingModel(JoinPath(o, "CodeTrans.model"), vGbk, vUniToGbk);
  return bOk;
}

}  // namespace

MKDATA_STEP(20, "codetrans", BuildCodeTrans);
