// segeval [--data ROOT] [--pos] [--startup] [--bench FILE] [--approx]
//   default: reads UTF-8 lines from stdin and writes each line's words, one blank between them
//            ("word/tag" with --pos), from the engine's word records (separators left out);
//   --startup: prints the start-up time of EngineInit and the memory it took;
//   --bench FILE: segments the file's lines (tagging as --pos says) and prints MB/s, single thread;
//   --approx: segments stdin with a stand-in lattice and path over the core files (judges the data alone).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "CVorda.h"
#include "Segment/Engine.h"
#include "approx.h"

namespace {

long ProcKb(const char* pszKey) {
  std::ifstream in("/proc/self/status");
  std::string l;
  while (std::getline(in, l))
    if (l.compare(0, strlen(pszKey), pszKey) == 0) return atol(l.c_str() + strlen(pszKey) + 1);
  return -1;
}

void Words(CVorda& v, const std::string& strLine, bool bPos, std::string& strOut) {
  strOut.clear();
  int n = 0;
  const result_t* r = v.ParagraphProcessA(strLine.c_str(), &n, true);
  for (int i = 0; r && i < n; ++i) {
    if (r[i].offset < 0 || r[i].byteLength <= 0 || size_t(r[i].offset + r[i].byteLength) > strLine.size()) continue;
    std::string w = strLine.substr(r[i].offset, r[i].byteLength);
    if (w.find_first_not_of(" \t\r\n\xe3\x80\x80") == std::string::npos) continue;  // blanks (and U+3000)
    if (!strOut.empty()) strOut += ' ';
    strOut += w;
    if (bPos) {
      strOut += '/';
      strOut += r[i].posName[0] ? r[i].posName : "?";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string strRoot = LUMARIK_DEFAULT_DATA_ROOT, strBench;
  bool bPos = false, bStartup = false, bApprox = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pos") bPos = true;
    else if (a == "--startup") bStartup = true;
    else if (a == "--approx") bApprox = true;
    else if (a == "--data" && i + 1 < argc) strRoot = argv[++i];
    else if (a == "--bench" && i + 1 < argc) strBench = argv[++i];
    else {
      fprintf(stderr, "usage: segeval [--data ROOT] [--pos] [--startup] [--bench FILE] < lines\n");
      return 2;
    }
  }
  if (bApprox) {  // the data through a stand-in lattice and path, without the engine
    if (!ApproxLoad(strRoot)) {
      fprintf(stderr, "segeval: cannot load the core files from %s/Data\n", strRoot.c_str());
      return 1;
    }
    std::string strLine;
    while (std::getline(std::cin, strLine)) printf("%s\n", ApproxSegment(strLine).c_str());
    return 0;
  }
  const long nRssBefore = ProcKb("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  if (EngineInit(strRoot.c_str(), 1) != 1) {
    fprintf(stderr, "segeval: the engine does not start from %s\n", strRoot.c_str());
    return 1;
  }
  const double dInit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (bStartup) {
    printf("startup_seconds %.3f\nrss_before_kb %ld\nrss_after_kb %ld\npeak_kb %ld\n", dInit, nRssBefore,
           ProcKb("VmRSS:"), ProcKb("VmHWM:"));
    EngineExit();
    return 0;
  }
  CVorda v;
  std::string strOut;
  if (!strBench.empty()) {
    std::ifstream in(strBench, std::ios::binary);
    std::vector<std::string> vLines;
    std::string l;
    size_t nBytes = 0;
    while (std::getline(in, l)) {
      nBytes += l.size() + 1;
      vLines.push_back(l);
    }
    const auto t1 = std::chrono::steady_clock::now();
    size_t nOut = 0;
    for (const std::string& s : vLines) {
      const char* p = v.ParagraphProcess(s.c_str(), bPos ? 1 : 0);
      nOut += p ? strlen(p) : 0;
    }
    const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    printf("bytes %zu seconds %.3f MB/s %.3f (output %zu bytes)\n", nBytes, d, nBytes / 1e6 / d, nOut);
    EngineExit();
    return 0;
  }
  std::string strLine;
  while (std::getline(std::cin, strLine)) {
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    Words(v, strLine, bPos, strOut);
    fwrite(strOut.data(), 1, strOut.size(), stdout);
    fputc('\n', stdout);
  }
  EngineExit();
  return 0;
}
