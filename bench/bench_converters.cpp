// Seconds per conversion for each converter road, running the installed sibling programs on copies of
// the shared thesis documents: .doc (made from the thesis by LibreOffice), .wps, the .docx rendering,
// PDF, a page image through OCR, TeX, a workbook and a presentation. Each conversion gets a fresh
// folder, so no run finds the output of the one before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zip.h"

// POSIX leaves this declaration to the program; Start hands it to posix_spawn so that children
// inherit the environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path SharedDir() {
  const char* psz = getenv("LUMARIK_SHARED_TESTDATA");
  return psz ? fs::path(psz) : fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "testdata";
}

std::string Program(const char* rel) { return std::string(LUMARIK_TEST_DATA_ROOT) + "/Data/" + rel; }

bool Installed(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

// Starts a program with its arguments apart, output dropped; the child's id, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::string& cwd = "") {
  // The pointers refer to the strings in argv, which must outlive the spawn call; the list ends
  // with a null pointer, as exec-style calls require.
  std::vector<char*> av;
  for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With stdin on /dev/null a child that asks for input gets end of file instead of blocking the
  // run.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string strOld;
  // The child inherits the current directory of this process, so it is switched for the spawn and
  // restored straight after. The switch affects the whole process, so calls with a cwd must not
  // overlap on several threads.
  if (!cwd.empty()) {
    strOld = fs::current_path().string();
    fs::current_path(cwd);
  }
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number, and 0
  // means the child was started.
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (!strOld.empty()) fs::current_path(strOld);
  return rc == 0 ? pid : -1;
}

// True when the child exits 0.
bool Wait(pid_t pid) {
  int status = 0;
  // The pid test comes first because waitpid(-1) would wait for any child. A child killed by a
  // signal counts as a failure, the same as a non-zero exit.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Run(const std::vector<std::string>& argv, const std::string& cwd = "") { return Wait(Start(argv, cwd)); }

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A workbook with one row per paragraph of the shared thesis (its texts read from the PDF's text layer).
bool MakeWorkbook(const fs::path& pdf, const fs::path& dir, const fs::path& out) {
  const fs::path txt = dir / "thesis.txt";
  if (!Run({"/usr/bin/pdftotext", "-q", "-enc", "UTF-8", pdf.string(), txt.string()})) return false;
  std::string sheet =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData>";
  std::istringstream lines(Slurp(txt));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    std::string esc;
    // Ampersands and angle brackets are escaped, and control bytes other than tab are dropped
    // because XML 1.0 does not allow them; this removes the form feeds pdftotext writes between
    // pages. The unsigned cast keeps UTF-8 bytes from 0x80 up.
    for (char c : line) {
      if (c == '&') esc += "&amp;";
      else if (c == '<') esc += "&lt;";
      else if (c == '>') esc += "&gt;";
      else if ((unsigned char)c >= 0x20 || c == '\t') esc += c;
    }
    // Blank lines are skipped before n is raised, so row numbers have no gaps: text, blank, text
    // gives rows 1 and 2.
    if (esc.find_first_not_of(' ') == std::string::npos) continue;
    ++n;
    // Column A holds the text as an inline string, so the package needs no shared-strings part;
    // column B holds the row number as a numeric cell.
    sheet += "<row r=\"" + std::to_string(n) + "\"><c r=\"A" + std::to_string(n) + "\" t=\"inlineStr\"><is><t>" +
             esc + "</t></is></c><c r=\"B" + std::to_string(n) + "\"><v>" + std::to_string(n) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Parts refer to each other by name: the root relationships lead to the workbook, whose sheet
  // entry carries rId1, and the workbook relationships resolve that to sheet1.xml. Renaming one of
  // these parts means changing its content-type override and its target too.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + R + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"" + R + "\"><sheets><sheet name=\"thesis\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + R + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  zipFile z = zipOpen(out.string().c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool ok = true;
  for (auto& e : parts) {
    zip_fileinfo zi{};
    ok = ok && zipOpenNewFileInZip(z, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
         zipWriteInFileInZip(z, e.second.data(), (unsigned)e.second.size()) == ZIP_OK &&
         zipCloseFileInZip(z) == ZIP_OK;
  }
  return zipClose(z, nullptr) == ZIP_OK && ok;
}

// The inputs, made once: everything lives in one temp folder removed at exit.
struct Inputs {
  // A path stays empty when its input could not be made, and the benchmarks skip on that.
  fs::path root, doc, wps, docx, pdf, png, tex, xlsx, pptx;
  std::string why;  // why inputs are missing, if they are
  Inputs() {
    const fs::path shared = SharedDir();
    if (!fs::exists(shared / "hust_ssm_thesis.docx")) {
      why = "../shared/testdata absent";
      return;
    }
    char sz[] = "/tmp/lumarik_bench_conv_XXXXXX";
    if (!mkdtemp(sz)) {
      why = "no temp folder";
      return;
    }
    root = sz;
    docx = root / "hust_ssm_thesis.docx";
    pdf = root / "hust_ssm_thesis.pdf";
    wps = root / "ynnu_proposal.wps";
    pptx = root / "ynnu_slides.pptx";
    fs::copy_file(shared / "hust_ssm_thesis.docx", docx);
    fs::copy_file(shared / "hust_ssm_thesis.pdf", pdf);
    fs::copy_file(shared / "ynnu_proposal.wps", wps);
    fs::copy_file(shared / "ynnu_slides.pptx", pptx);
    fs::copy(shared / "thu_tex", root / "thu_tex", fs::copy_options::recursive);
    // Copies can take over read-only permissions from the shared tree. Folders without owner write
    // could not take new files or be emptied by the destructor.
    for (auto& e : fs::recursive_directory_iterator(root))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    tex = root / "thu_tex" / "thuthesis-example.tex";
    const std::string soffice = "/usr/bin/soffice";
    if (Installed(soffice)) {
      fs::create_directories(root / "doc");
      // A private profile under root keeps this run apart from a LibreOffice the user has open.
      // The exit status is ignored; whether the .doc exists decides.
      Run({soffice, "-env:UserInstallation=file://" + (root / "profile").string(), "--headless", "--convert-to",
           "doc:MS Word 97", "--outdir", (root / "doc").string(), docx.string()});
      if (fs::exists(root / "doc" / "hust_ssm_thesis.doc")) doc = root / "doc" / "hust_ssm_thesis.doc";
    }
    if (Installed("/usr/bin/pdftoppm")) {
      // Renders page 9 alone at 150 dpi; -singlefile leaves out the page number, so the output is
      // exactly page.png.
      Run({"/usr/bin/pdftoppm", "-f", "9", "-l", "9", "-r", "150", "-png", "-singlefile", pdf.string(),
           (root / "page").string()});
      if (fs::exists(root / "page.png")) png = root / "page.png";
    }
    if (Installed("/usr/bin/pdftotext") && MakeWorkbook(pdf, root, root / "thesis.xlsx")) xlsx = root / "thesis.xlsx";
  }
  ~Inputs() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  // A fresh folder holding a copy of the input (or of its whole folder, for TeX); returns the copy's path.
  fs::path Fresh(const fs::path& in, bool wholeFolder, int n) {
    // n must be new for each call, since copying onto an existing file throws.
    const fs::path dir = root / ("run" + std::to_string(n));
    fs::create_directories(dir);
    if (wholeFolder) {
      // Copying a folder copies its contents, so the main file lands directly in dir with its
      // siblings and subfolders beside it.
      fs::copy(in.parent_path(), dir, fs::copy_options::recursive);
      return dir / in.filename();
    }
    fs::copy_file(in, dir / in.filename());
    return dir / in.filename();
  }
};

Inputs& TheInputs() {
  static Inputs inputs;
  return inputs;
}

enum Road { kDoc, kWps, kDocxRendering, kPdf, kPageImage, kTex, kWorkbook, kPresentation };

// The first switch picks the input, the program and the reason to report if the input is absent;
// the second, inside the loop, builds the command line for that program. A new Road needs a case
// in both.
void BM_Convert(benchmark::State& state, Road road) {
  Inputs& in = TheInputs();
  if (!in.why.empty()) {
    state.SkipWithError(in.why.c_str());
    return;
  }
  fs::path input;
  std::string program;
  bool wholeFolder = false;
  const char* missing = nullptr;
  switch (road) {
    case kDoc: input = in.doc, program = Program("Tolvane/Brimvex"), missing = "LibreOffice is not installed"; break;
    case kWps: input = in.wps, program = Program("Tolvane/Brimvex"), missing = "LibreOffice is not installed"; break;
    case kDocxRendering: input = in.docx, program = Program("Tolvane/Brimvex"); break;
    case kPdf: input = in.pdf, program = Program("pdf2docx/pdf2docx"), missing = "poppler-utils is not installed"; break;
    case kPageImage:
      input = in.png, program = Program("pdf2docx/pdf2docx"), missing = "pdftoppm is not installed";
      // Clearing the input sends a missing tool through the same exit as a missing input.
      if (!Installed("/usr/bin/tesseract")) input.clear(), missing = "tesseract is not installed";
      break;
    case kTex:
      input = in.tex, program = Program("Tolvane/latex/pandoc"), wholeFolder = true;
      if (!Installed("/usr/bin/pandoc")) input.clear(), missing = "pandoc is not installed";
      break;
    case kWorkbook: input = in.xlsx, program = Program("Tolvane/Tolvane"), missing = "pdftotext is not installed"; break;
    case kPresentation: input = in.pptx, program = Program("Tolvane/Tolvane"); break;
  }
  if (input.empty()) {
    state.SkipWithError(missing ? missing : "input missing");
    return;
  }
  if (!Installed(program)) {
    state.SkipWithError(("not built: " + program).c_str());
    return;
  }
  // Static, so numbering continues from one road to the next and no folder name comes back.
  static int s_nRun = 0;
  for (auto _ : state) {
    // Copying the input is kept out of the measured time, which then covers starting the program
    // and waiting for it to exit.
    state.PauseTiming();
    const fs::path copy = in.Fresh(input, wholeFolder, ++s_nRun);
    const std::string path = copy.string(), folder = copy.parent_path().string();
    std::vector<std::string> argv;
    switch (road) {
      case kDoc:
      case kWps:
      case kDocxRendering: argv = {program, "hx", path}; break;
      case kPdf:
      case kPageImage: argv = {program, "1", path, folder}; break;
      case kTex: argv = {program, "-s", path, "-o", path + ".docx"}; break;
      case kWorkbook:
      case kPresentation: argv = {program, "-f", path, folder}; break;
    }
    state.ResumeTiming();
    // Only TeX runs inside the copy's folder, so relative paths in the source resolve against the
    // copied tree.
    if (!Run(argv, road == kTex ? folder : std::string())) {
      state.SkipWithError(("conversion failed: " + path).c_str());
      break;
    }
  }
}

// Eight page images read at once, as a batch check with eight threads does: seconds for all eight. OCR's own
// worker threads once made this take minutes.
void BM_ParallelPageImages(benchmark::State& state) {
  Inputs& in = TheInputs();
  if (!in.why.empty() || in.png.empty() || !Installed("/usr/bin/tesseract")) {
    state.SkipWithError(!in.why.empty() ? in.why.c_str() : "pdftoppm or tesseract is not installed");
    return;
  }
  const std::string program = Program("pdf2docx/pdf2docx");
  // Starts far above the counter in BM_Convert, so the two benchmarks' run folders under the same
  // root do not collide.
  static int s_nRun = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<fs::path> copies;
    for (int i = 0; i < 8; ++i) copies.push_back(in.Fresh(in.png, false, ++s_nRun));
    state.ResumeTiming();
    std::vector<pid_t> pids;
    // All eight are started before the first wait, so they overlap.
    for (auto& c : copies) pids.push_back(Start({program, "1", c.string(), c.parent_path().string()}));
    bool ok = true;
    // Wait stands left of && so that every started child is reaped even after one has failed; a
    // start that failed gives -1, which Wait turns into false at once.
    for (pid_t pid : pids) ok = Wait(pid) && ok;
    if (!ok) {
      state.SkipWithError("a conversion failed");
      break;
    }
  }
}
// The work happens in child processes, so CPU time of this process would show almost nothing;
// hence wall-clock time.
BENCHMARK(BM_ParallelPageImages)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

#define ROAD(name, road) BENCHMARK_CAPTURE(BM_Convert, name, road)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime()
ROAD(doc_thesis, kDoc);
ROAD(wps_proposal, kWps);
ROAD(docx_rendering_thesis, kDocxRendering);
ROAD(pdf_thesis_74_pages, kPdf);
ROAD(png_page_ocr, kPageImage);
ROAD(tex_thesis, kTex);
ROAD(xlsx_thesis_lines, kWorkbook);
ROAD(pptx_slides, kPresentation);

}  // namespace
