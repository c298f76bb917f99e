// One check in-process (PRAXEL_CheckReportF, report type 6, JSON) beside its floor, a bare in-memory
// expat pass over the same word/document.xml, timed in the same iterations so that the machine's
// load hits both alike: check_ms, floor_ms and ratio per shared .docx. Then growth: the shared
// thesis with its body repeated 1, 2, 4 and 8 times (us_per_para should stay flat) and plain
// texts of 1, 5 and 10 MB (ms_per_mb should stay flat).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LumarikAPI.h"
#include "foundation/LastError.h"
#include "unzip.h"
#include "zip.h"

namespace fs = std::filesystem;

namespace {

// Without the environment variable, three parent steps lead from this source file to the folder
// that holds the project, where shared is expected beside it.
fs::path SharedDir() {
  const char* psz = getenv("LUMARIK_SHARED_TESTDATA");
  return psz ? fs::path(psz) : fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "testdata";
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Every entry of a package, by name.
std::map<std::string, std::string> ReadPackage(const std::string& strPath) {
  std::map<std::string, std::string> m;
  unzFile z = unzOpen64(strPath.c_str());
  if (!z) return m;
  // A failure ends the walk and the entries read so far are returned; an archive that cannot be
  // opened gives an empty map. Callers must therefore look for the entry they need.
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    char szName[512];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, szName, sizeof(szName), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    if (unzOpenCurrentFile(z) != UNZ_OK) break;
    // The buffer takes its size from the archive directory, so one read must fill it; a short read
    // or a negative error code fails the comparison below and the entry is not stored.
    std::string s(info.uncompressed_size, '\0');
    int n = s.empty() ? 0 : unzReadCurrentFile(z, &s[0], (unsigned)s.size());
    unzCloseCurrentFile(z);
    if (n != (int)s.size()) break;
    m[szName] = s;
  }
  unzClose(z);
  return m;
}

bool WritePackage(const std::string& strPath, const std::map<std::string, std::string>& m) {
  zipFile z = zipOpen64(strPath.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool bOk = true;
  // After the first failure the && chain skips the remaining calls, but zipClose still runs,
  // because the return line calls it before testing bOk.
  for (auto& e : m) {
    bOk = bOk && zipOpenNewFileInZip64(z, e.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    bOk = bOk && zipWriteInFileInZip(z, e.second.data(), (unsigned)e.second.size()) == ZIP_OK;
    bOk = bOk && zipCloseFileInZip(z) == ZIP_OK;
  }
  return zipClose(z, nullptr) == ZIP_OK && bOk;
}

// The floor: one expat pass that only counts the elements.
void CountStart(void* p, const XML_Char*, const XML_Char**) { ++*(long*)p; }
long ExpatPass(const std::string& strXml) {
  long nElements = 0;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &nElements);
  XML_SetStartElementHandler(parser, CountStart);
  if (XML_Parse(parser, strXml.data(), (int)strXml.size(), 1) != XML_STATUS_OK) nElements = -1;
  XML_ParserFree(parser);
  return nElements;
}

// The character after the w:p tag name decides: a space or a closing bracket means a paragraph,
// while w:pPr and w:pStyle are passed over. A paragraph with a w:pPr inside counts once. A
// self-closed w:p without attributes is not counted.
long CountParagraphs(const std::string& strXml) {
  long n = 0;
  for (size_t p = strXml.find("<w:p"); p != std::string::npos; p = strXml.find("<w:p", p + 4))
    if (p + 4 < strXml.size() && (strXml[p + 4] == ' ' || strXml[p + 4] == '>')) ++n;
  return n;
}

struct Setup {
  bool ok = false;
  std::string folder;
  Setup() {
    SetProgressOutput(false);
    char sz[] = "/tmp/lumarik_bench_check_XXXXXX";
    if (!mkdtemp(sz)) return;
    folder = sz;
    ok = PRAXEL_Init(LUMARIK_TEST_DATA_ROOT, nullptr) == 1;
    if (ok) handle = PRAXEL_NewInstance();
  }
  ~Setup() {
    PRAXEL_Exit();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  int handle = -1;
};

Setup& TheSetup() {
  static Setup s;
  return s;
}

// A fresh folder per check: no check finds the outputs of the one before.
std::string FreshCopy(const std::string& strName, const std::string& strData) {
  // Never reset, so folder names stay distinct across all benchmarks of the process.
  static int nRun = 0;
  std::string strDir = TheSetup().folder + "/run" + std::to_string(nRun++);
  fs::create_directories(strDir);
  std::string strPath = strDir + "/" + strName;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the check opens it.
  std::ofstream(strPath, std::ios::binary) << strData;
  return strPath;
}

std::string ReadAll(const std::string& strPath) {
  std::ifstream f(strPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Deletes the whole folder around strPath, so the path must come from FreshCopy. The removal falls
// within the interval the callers time.
bool CheckFile(const std::string& strPath) {
  const char* psz = PRAXEL_CheckReportF(strPath.c_str(), "", "", 6, 1, false, TheSetup().handle);
  std::error_code ec;
  fs::remove_all(fs::path(strPath).parent_path(), ec);
  return psz != nullptr;
}

// One check of the package beside an expat pass over its document.xml.
void RunCheckBesideFloor(benchmark::State& state, const std::string& strName, const std::string& strPackage,
                         const std::string& strXml) {
  if (!TheSetup().ok) {
    state.SkipWithError("start-up failed");
    return;
  }
  double dCheck = 0, dFloor = 0;
  long nElements = 0;
  for (auto _ : state) {
    std::string strPath = FreshCopy(strName, strPackage);
    // Writing the copy stays outside the clock. The floor is t0 to t1 and the check t1 to t2, and
    // only the latter is reported as the iteration's time.
    auto t0 = Clock::now();
    nElements = ExpatPass(strXml);
    auto t1 = Clock::now();
    bool bOk = CheckFile(strPath);
    auto t2 = Clock::now();
    if (!bOk) {
      state.SkipWithError("check failed");
      return;
    }
    dFloor += Seconds(t0, t1);
    dCheck += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  double n = (double)state.iterations();
  long nParas = CountParagraphs(strXml);
  // Sums are in seconds: 2 s over 5 iterations gives 400 ms, and with 2,000 paragraphs 200 us
  // each.
  state.counters["check_ms"] = dCheck / n * 1e3;
  state.counters["floor_ms"] = dFloor / n * 1e3;
  state.counters["ratio"] = dFloor > 0 ? dCheck / dFloor : 0;
  state.counters["paras"] = (double)nParas;
  state.counters["us_per_para"] = nParas ? dCheck / n / nParas * 1e6 : 0;
  state.counters["elements"] = (double)nElements;
}

void BM_CheckDocx(benchmark::State& state, const fs::path& path) {
  auto m = ReadPackage(path.string());
  // The test comes before the [] below, which would insert an empty entry for a missing name. An
  // unreadable package ends here too, as its map is empty.
  if (!m.count("word/document.xml")) {
    state.SkipWithError("no word/document.xml");
    return;
  }
  RunCheckBesideFloor(state, path.filename().string(), ReadAll(path.string()), m["word/document.xml"]);
}

// The thesis with the paragraphs and tables of its body repeated k times.
void BM_CheckThesisRepeated(benchmark::State& state) {
  fs::path path = SharedDir() / "hust_ssm_thesis.docx";
  auto m = ReadPackage(path.string());
  // A reference into m, so the insertion further down is what WritePackage stores. If the entry is
  // missing, [] creates an empty string and the searches fail, which leads to the skip.
  std::string& x = m["word/document.xml"];
  // The last w:sectPr is taken because earlier ones can sit inside paragraphs that end a section,
  // while the body's own one closes the body.
  size_t nBody = x.find("<w:body>"), nSect = x.rfind("<w:sectPr");
  if (nBody == std::string::npos || nSect == std::string::npos || nSect < nBody) {
    state.SkipWithError("shared thesis missing");
    return;
  }
  nBody += 8;
  std::string strBody = x.substr(nBody, nSect - nBody), strMore;
  // Counting starts at 1 because the body is already there once: Arg 4 appends three copies. They
  // go in before the section properties, which must remain the body's last child.
  for (int k = 1; k < state.range(0); ++k) strMore += strBody;
  x.insert(nSect, strMore);
  std::string strPackage = TheSetup().folder + "/repeated.docx";
  if (!WritePackage(strPackage, m)) {
    state.SkipWithError("cannot write the package");
    return;
  }
  RunCheckBesideFloor(state, "hust_ssm_thesis.docx", ReadAll(strPackage), x);
  state.counters["repeat"] = (double)state.range(0);
}

// A plain text of about N MB: the thesis's paragraph texts, one per line, over and over.
void BM_CheckText(benchmark::State& state) {
  auto m = ReadPackage((SharedDir() / "hust_ssm_thesis.docx").string());
  const std::string& x = m["word/document.xml"];
  std::string strLines;
  for (size_t p = x.find("<w:p"); p != std::string::npos;) {
    size_t e = x.find("</w:p>", p);
    if (e == std::string::npos) break;
    std::string strLine;
    for (size_t t = x.find("<w:t", p); t != std::string::npos && t < e; t = x.find("<w:t", t + 4)) {
      size_t c = x.find('>', t);
      // Only w:t itself passes; w:tab, w:tbl and w:tc start with the same letters and are skipped.
      if (x[t + 4] != '>' && x[t + 4] != ' ') continue;
      size_t lt = x.find('<', c);
      strLine += x.substr(c + 1, lt - c - 1);
    }
    if (!strLine.empty()) strLines += strLine + "\n";
    p = x.find("<w:p", e);
  }
  // Also guards the loop below, which would never end if it kept appending an empty string.
  if (strLines.empty()) {
    state.SkipWithError("shared thesis missing");
    return;
  }
  // The shift turns MB into bytes (5 gives 5,242,880). Whole blocks are appended, so the text can
  // overshoot, and the rate further down uses its real size.
  const size_t nWanted = (size_t)state.range(0) << 20;
  std::string strText;
  while (strText.size() < nWanted) strText += strLines;
  if (!TheSetup().ok) {
    state.SkipWithError("start-up failed");
    return;
  }
  double dCheck = 0;
  for (auto _ : state) {
    std::string strPath = FreshCopy("thesis.txt", strText);
    auto t0 = Clock::now();
    bool bOk = CheckFile(strPath);
    auto t1 = Clock::now();
    if (!bOk) {
      state.SkipWithError("check failed");
      return;
    }
    dCheck += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ms_per_mb"] = dCheck / (double)state.iterations() * 1e3 / ((double)strText.size() / (1 << 20));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)strText.size());
}

// Runs during static initialisation through g_nRegistered. The error_code makes a missing folder
// an empty listing instead of an exception there, and the sort replaces the unspecified directory
// order with a stable one.
int Register() {
  std::error_code ec;
  std::vector<fs::path> vDocs;
  for (auto& e : fs::directory_iterator(SharedDir(), ec))
    if (e.path().extension() == ".docx") vDocs.push_back(e.path());
  std::sort(vDocs.begin(), vDocs.end());
  for (auto& p : vDocs)
    benchmark::RegisterBenchmark(("BM_CheckDocx/" + p.stem().string()).c_str(), BM_CheckDocx, p)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
  if (vDocs.empty()) fprintf(stderr, "bench_check: no shared documents under %s\n", SharedDir().c_str());
  return 0;
}
const int g_nRegistered = Register();

}  // namespace

BENCHMARK(BM_CheckThesisRepeated)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckText)->Arg(1)->Arg(5)->Arg(10)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
