// pandoc -s PATH -o PATH.docx: a TeX thesis to a Word package through Debian's
// pandoc. The chapter files that the main file includes from its own folder are
// merged in first; file reads that could reach outside that folder are dropped,
// so pandoc only ever sees one prepared file. That file also carries the thesis
// parts pandoc would lose (Thesis.h): abstracts and similar environments as
// chapters, and the reference list from the folder's .bib files.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ConvKit.h"
#include "Thesis.h"

using namespace convkit;

namespace {

const size_t kMaxTotal = 64u << 20;
const int kMaxDepth = 16;
const size_t kMaxBib = 16u << 20;

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }

// A relative path that stays inside the folder.
bool SafeRelative(const std::string& p) {
  if (p.empty() || p[0] == '/' || p[0] == '~' || p.find("..") != std::string::npos ||
      p.find("://") != std::string::npos || p.find('\\') != std::string::npos || p.find('#') != std::string::npos ||
      p.find(':') != std::string::npos)
    return false;
  return true;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Removes comments, keeping escaped percent signs.
std::string StripComments(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      out += c;
      out += s[i + 1];
      i += 2;
      continue;
    }
    if (c == '%') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Reads a braced group starting at s[i] == '{'; returns its content and moves i past it.
bool Braced(const std::string& s, size_t& i, std::string& content) {
  if (i >= s.size() || s[i] != '{') return false;
  int depth = 0;
  size_t start = i + 1;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] == '\\') {
      ++k;
      continue;
    }
    if (s[k] == '{') ++depth;
    if (s[k] == '}' && --depth == 0) {
      content = s.substr(start, k - start);
      i = k + 1;
      return true;
    }
  }
  return false;
}

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

bool SkipOptional(const std::string& s, size_t& i) {
  SkipBlanks(s, i);
  if (i < s.size() && s[i] == '[') {
    size_t e = s.find(']', i);
    if (e == std::string::npos) return false;
    i = e + 1;
  }
  return true;
}

// A package is named, never given as a path: "../../secret" would be read by pandoc.
bool PackageNames(const std::string& names) {
  size_t a = 0;
  while (a <= names.size()) {
    size_t b = names.find(',', a);
    if (b == std::string::npos) b = names.size();
    const std::string n = Trim(names.substr(a, b - a));
    if (n.find_first_of("/\\:~") != std::string::npos || n.find("..") != std::string::npos) return false;
    a = b + 1;
  }
  return true;
}

class Expander {
 public:
  explicit Expander(const std::string& folder) : m_folder(folder) {
    char* r = realpath(folder.c_str(), nullptr);
    if (r != nullptr) {
      m_realFolder = r;
      free(r);
    }
  }
  bool Expand(const std::string& file, int depth, std::string& out, std::string& err);
  // A bibliography database named in the document, under the same rules as a chapter file.
  bool ReadBib(const std::string& given, std::string& text);

 private:
  // The real path of a regular file inside the document's folder, links followed; "" otherwise.
  std::string Inside(const std::string& path) const {
    if (m_realFolder.empty()) return "";
    char* r = realpath(path.c_str(), nullptr);
    if (r == nullptr) return "";
    const std::string real = r;
    free(r);
    struct stat st;
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    const std::string prefix = m_realFolder == "/" ? "/" : m_realFolder + "/";
    return real.compare(0, prefix.size(), prefix) == 0 ? real : "";
  }
  // Whether a name the TeX file reads leads out of the folder: a link (or any other non-regular
  // file) to elsewhere, under the name itself or with one of the extensions TeX and pandoc add.
  bool LeavesFolder(const std::string& name) const {
    static const char* const kExts[] = {"",     ".tex", ".png", ".pdf", ".jpg", ".jpeg", ".eps",
                                        ".svg", ".gif", ".bmp", ".tif", ".tiff", ".PNG", ".JPG"};
    for (const char* e : kExts) {
      const std::string p = JoinPath(m_folder, name + e);
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && Inside(p).empty()) return true;
    }
    return false;
  }

  std::string m_folder;
  std::string m_realFolder;
  size_t m_total = 0;
  std::set<std::string> m_stack;
};

bool Expander::Expand(const std::string& file, int depth, std::string& out, std::string& err) {
  std::string raw;
  if (!ReadWhole(file, raw)) {
    err = "cannot read " + file;
    return false;
  }
  m_total += raw.size();
  if (m_total > kMaxTotal) {
    err = "the TeX sources are larger than " + std::to_string(kMaxTotal >> 20) + " MB";
    return false;
  }
  m_stack.insert(file);
  std::string s = StripComments(raw);
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    size_t j = i + 1;
    if (!Letter(s[j])) {
      out += s.substr(i, 2);
      i += 2;
      continue;
    }
    while (j < s.size() && Letter(s[j])) ++j;
    std::string cmd = s.substr(i + 1, j - i - 1);
    if (cmd == "input" || cmd == "include" || cmd == "subfile" || cmd == "InputIfFileExists") {
      size_t k = j;
      SkipBlanks(s, k);
      std::string name;
      if (k < s.size() && s[k] == '{') {
        if (!Braced(s, k, name)) {
          out += s.substr(i, j - i);
          i = j;
          continue;
        }
      } else if (cmd == "input") {
        size_t e = k;
        while (e < s.size() && !std::isspace((unsigned char)s[e]) && s[e] != '\\' && s[e] != '{' && s[e] != '}') ++e;
        name = s.substr(k, e - k);
        k = e;
      }
      name = Trim(name);
      if (!SafeRelative(name)) {
        Fail("not included: \\" + cmd + "{" + name + "} (only files in the document's folder are read)");
      } else if (depth >= kMaxDepth) {
        Fail("not included: \\" + cmd + "{" + name + "} (includes nested too deep)");
      } else {
        std::string path = JoinPath(m_folder, name);
        if (!FileExists(path) && FileExists(path + ".tex")) path += ".tex";
        struct stat st;
        const bool bThere = lstat(path.c_str(), &st) == 0;
        path = Inside(path);
        if (bThere && path.empty()) {
          Fail("not included: \\" + cmd + "{" + name + "} (a link or file that is not a regular file of the document's folder)");
        } else if (path.empty()) {
          Fail("warning: included file " + name + " not found");
        } else if (m_stack.count(path)) {
          Fail("not included: " + name + " includes itself");
        } else {
          if (cmd == "include") out += "\n\\clearpage\n";
          out += "\n";
          if (!Expand(path, depth + 1, out, err)) return false;
          out += "\n";
        }
      }
      i = k;
      continue;
    }
    static const char* const kReaders[] = {"import",       "subimport",  "includefrom", "subincludefrom",
                                           "lstinputlisting", "verbatiminput", "VerbatimInput", "inputminted",
                                           "includepdf",   "includesvg", "csname",      "openin",
                                           "read",         "openout",    "write",       "immediate"};
    bool reader = false;
    for (const char* r : kReaders)
      if (cmd == r) reader = true;
    if (reader) {
      Fail("dropped \\" + cmd + " (it could read or write files outside the document)");
      out += "{}";
      i = j;
      continue;
    }
    if (cmd == "usepackage" || cmd == "RequirePackage" || cmd == "documentclass" || cmd == "LoadClass") {
      size_t k = j;
      std::string names;
      size_t after = k;
      if (SkipOptional(s, after)) {
        SkipBlanks(s, after);
        if (Braced(s, after, names) && !PackageNames(names)) {
          Fail("dropped \\" + cmd + "{" + names + "} (packages are named, not given as paths)");
          i = after;
          continue;
        }
      }
    }
    if (cmd == "includegraphics") {
      size_t k = j;
      SkipBlanks(s, k);
      if (k < s.size() && s[k] == '*') ++k;
      if (!SkipOptional(s, k)) {
        i = j;
        continue;
      }
      SkipBlanks(s, k);
      std::string name;
      size_t after = k;
      if (Braced(s, after, name) && SafeRelative(Trim(name)) && !LeavesFolder(Trim(name))) {
        out += s.substr(i, after - i);
      } else {
        Fail("dropped a picture whose file lies outside the document's folder: " + name);
      }
      i = after > k ? after : j;
      continue;
    }
    out += s.substr(i, j - i);
    i = j;
  }
  m_stack.erase(file);
  return true;
}

bool Expander::ReadBib(const std::string& given, std::string& text) {
  const std::string name = Trim(given);
  if (!SafeRelative(name)) {
    Fail("not read: bibliography " + name + " (only files in the document's folder are read)");
    return false;
  }
  std::string path = JoinPath(m_folder, ExtLower(name) == "bib" ? name : name + ".bib");
  struct stat st;
  const bool bThere = lstat(path.c_str(), &st) == 0;
  path = Inside(path);
  if (path.empty()) {
    Fail(bThere ? "not read: bibliography " + name + " (a link or file that is not a regular file of the document's folder)"
                : "warning: bibliography " + name + " not found");
    return false;
  }
  if (stat(path.c_str(), &st) != 0 || size_t(st.st_size) > kMaxBib) {
    Fail("not read: bibliography " + name + " (larger than " + std::to_string(kMaxBib >> 20) + " MB)");
    return false;
  }
  if (m_total + size_t(st.st_size) > kMaxTotal) {
    Fail("not read: bibliography " + name + " (the TeX sources would be larger than " +
         std::to_string(kMaxTotal >> 20) + " MB)");
    return false;
  }
  if (!ReadWhole(path, text) || text.size() > kMaxBib) {
    Fail("not read: bibliography " + name);
    return false;
  }
  m_total += text.size();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("pandoc");
  if (argc != 5 || std::strcmp(argv[1], "-s") != 0 || std::strcmp(argv[3], "-o") != 0) {
    Fail("usage: pandoc -s PATH.tex -o PATH.tex.docx");
    return 2;
  }
  std::string path = AbsPath(argv[2]), out = AbsPath(argv[4]);
  std::string ext = ExtLower(path);
  if (ext != "tex" && ext != "latex" && ext != "ltx") {
    Fail(path + " is not a TeX file");
    return 2;
  }
  if (out != path + ".docx") {
    Fail("the output must be the input's path followed by .docx");
    return 2;
  }
  if (!FileExists(path)) {
    Fail("cannot open file " + path);
    return 1;
  }
  std::string err;
  if (!MayWriteConverted(out, BaseName(path), err)) {
    Fail(err);
    return 1;
  }
  std::string pandoc = FindProgram({"/usr/bin/pandoc"});
  if (pandoc.empty()) {
    Fail("pandoc is not installed (package pandoc)");
    return 1;
  }
  std::string folder = DirName(path);
  Expander ex(folder);
  std::string merged;
  if (!ex.Expand(path, 0, merged, err)) {
    Fail(err);
    return 1;
  }
  std::string prepared;
  if (!PrepareThesis(merged, [&](const std::string& n, std::string& t) { return ex.ReadBib(n, t); }, prepared, err)) {
    Fail(err);
    return 1;
  }
  merged.swap(prepared);
  std::string tmp = MakeTempDir("pandoc");
  if (tmp.empty()) {
    Fail("cannot make a temporary folder");
    return 1;
  }
  std::string src = JoinPath(tmp, "main.tex"), docx = JoinPath(tmp, "out.docx");
  bool ok = WriteWhole(src, merged);
  if (ok) {
    // Section numbers as TeX prints them, so the headings read as in the typeset thesis.
    RunResult r = RunChild({pandoc, "--from=latex", "--to=docx", "--standalone", "--number-sections",
                            "--resource-path=" + folder,
                            "--output=" + docx, src},
                           folder, ChildTimeout(300), "", {"HOME=" + tmp});
    ok = r.started && !r.timedOut && FileExists(docx);
    if (!ok) err = "pandoc could not convert " + path;
  } else {
    err = "cannot write " + src;
  }
  if (ok) ok = StampAndPlace(docx, out, BaseName(path), err);
  RemoveTree(tmp);
  if (!ok) {
    Fail(err);
    return 1;
  }
  return 0;
}
