// Loading of "CodeTrans.model" and the detection that runs its automaton.
#include "CodeTrans/EncodingModel.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/FileBounds.h"
#include "CodeTrans/STLCodeTrans.h"

namespace {

// Nodes are read from the file in one block, so the order and width of these fields belong to the
// file format.
struct EncodingNode {
  int32_t nBase;
  int32_t nCheck;
  int32_t nFail;
  int32_t nValue;
};
static_assert(sizeof(EncodingNode) == 16, "node layout of the model file");

struct EncodingModel {
  std::vector<uint16_t> vFirst;
  std::vector<uint16_t> vSecond;
  std::vector<EncodingNode> vNodes;
};

// Loaded at start-up and freed at shut-down; read-only in between.
EncodingModel* g_pEncodingModel = nullptr;

// A damaged model may link failures in a circle: a byte follows at most this many links.
constexpr int kMaxFailureFollows = 64;

struct FileCloser {
  FILE* fp;
  ~FileCloser() {
    if (fp) fclose(fp);
  }
};

}  // namespace

int LoadEncodingModel(const std::string& strPath) {
  // The old model goes first, so a failed load leaves no model at all, and DetectEncoding then
  // recognises nothing but a UTF-8 byte order mark.
  FreeEncodingModel();
  FileCloser file{fopen(strPath.c_str(), "rb")};
  if (!file.fp) return -1;
  EncodingModel* pModel = new (std::nothrow) EncodingModel;
  if (!pModel) return -127;
  int nResult = 0;
  try {
    pModel->vFirst.resize(kEncodingTableUnits);
    pModel->vSecond.resize(kEncodingTableUnits);
    int32_t nCount = 0;
    if (fread(pModel->vFirst.data(), 2, kEncodingTableUnits, file.fp) != size_t(kEncodingTableUnits)) {
      nResult = -1;
    } else if (fread(pModel->vSecond.data(), 2, kEncodingTableUnits, file.fp) != size_t(kEncodingTableUnits)) {
      nResult = -2;
    } else if (fread(&nCount, 4, 1, file.fp) != 1) {
      // The count is checked against the bytes left in the file before it sizes the vector, so a
      // damaged count cannot ask for gigabytes.
      nResult = -3;
    } else if (nCount <= 0 || lumarik_file::RemainingBytes(file.fp) < int64_t(nCount) * 16) {
      nResult = -4;
    } else {
      pModel->vNodes.resize(size_t(nCount));
      if (fread(pModel->vNodes.data(), 16, size_t(nCount), file.fp) != size_t(nCount)) nResult = -4;
    }
  } catch (const std::bad_alloc&) {
    nResult = -127;
  }
  if (nResult != 0) {
    delete pModel;
    return nResult;
  }
  g_pEncodingModel = pModel;
  return 0;
}

void FreeEncodingModel() {
  delete g_pEncodingModel;
  g_pEncodingModel = nullptr;
}

bool IsEncodingModelLoaded() { return g_pEncodingModel != nullptr; }

int DetectEncoding(const char* pBuffer, int nLength) {
  if (!pBuffer || nLength <= 0) return ENCODING_DETECT;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pBuffer);
  if (nLength >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return ENCODING_UTF8;
  const EncodingModel* pModel = g_pEncodingModel;
  if (!pModel) return ENCODING_DETECT;
  const EncodingNode* pNodes = pModel->vNodes.data();
  const int64_t nNodes = int64_t(pModel->vNodes.size());

  int64_t S[4] = {0, 0, 0, 0};
  int P[4] = {0, 0, 0, 0};
  int nQ2 = 0;
  int nHigh = 0;
  int32_t s = 0;
  for (int i = 0; i < nLength; ++i) {
    const int b = p[i];
    if (b >= 0x80) ++nHigh;
    int nFollows = 0;
    for (;;) {
      // Summed in 64 bits because a base may be negative or large; the range test then guards the
      // read of pNodes.
      const int64_t nNext = int64_t(pNodes[s].nBase) + b;
      if (nNext >= 0 && nNext < nNodes && pNodes[nNext].nCheck == s) {
        s = int32_t(nNext);
        const int32_t v = pNodes[s].nValue;
        if (v != kEncodingNeutralValue) {
          const int h = v & 0x3FFFF;
          // Undoes the base-20 packing: 75790 gives the digits 10, 9, 9, 9, hence scores 1, 0, 0,
          // 0. The neutral 75789 would give four zeros; skipping it also keeps it out of nQ2.
          const int sc[4] = {h % 20 - 9, (h / 20) % 20 - 9, (h / 400) % 20 - 9, h / 8000 - 9};
          for (int k = 0; k < 4; ++k) {
            S[k] += sc[k];
            if (sc[k] > 0) ++P[k];
          }
          if (sc[2] <= 0) ++nQ2;
          const uint32_t nExit = uint32_t(v) >> kEncodingExitShift;
          if (nExit != 0) return int(nExit);
        }
        break;
      }
      if (s == 0) break;  // the root skips the byte
      const int32_t nFail = pNodes[s].nFail;
      // A link outside the table, or one too many, leads to the root, where the same byte is tried
      // once more.
      s = (nFail >= 0 && nFail < nNodes && ++nFollows < kMaxFailureFollows) ? nFail : 0;
    }
  }

  const int nH4 = nHigh / 4;
  // Candidate 0 needs more positive hits than a quarter of the high bytes: with 40 of them, 10
  // hits give 0 and 11 give 2.
  int c = (nHigh > 0 && nH4 >= P[0]) ? 0 : 2;
  int64_t A = S[0];
  if (S[0] < S[1] && P[0] < P[1]) {
    A = S[1];
    c = (nH4 < P[1]) ? 3 : 0;
  }
  const int d = (A < S[3]) ? ((nHigh / 6 < P[3]) ? 1 : 0) : c;
  if ((A > S[3] ? A : S[3]) >= S[2]) return d;
  // Even with the best sum, UTF-16 needs enough positive hits per other hit: P[2] = 11 with nQ2 =
  // 1 gives 20 / 2 = 10 and passes, P[2] = 10 gives 9 and falls back to d.
  return ((P[2] + 9) / (nQ2 + 1) < 10) ? d : ENCODING_UTF16LE;
}
