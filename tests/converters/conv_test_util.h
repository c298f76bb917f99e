// Helpers of the converter tests: running the sibling programs, small packages,
// and a plain tag scan of a package and its rendering, as the importer does it.
#pragma once
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"
#include "unzip.h"
#include "zip.h"

// POSIX leaves the declaration of environ to the program. RunProgram copies it to build the
// child's environment.
extern char** environ;

namespace convtest {

inline std::string Program(const std::string& rel) { return lumarik_test::DataRoot() + "/Data/" + rel; }
inline std::string Brimvex() { return Program("Tolvane/Brimvex"); }
inline std::string Pdf2Docx() { return Program("pdf2docx/pdf2docx"); }
inline std::string Pandoc() { return Program("Tolvane/latex/pandoc"); }
inline std::string Tolvane() { return Program("Tolvane/Tolvane"); }

// Asks for execute permission, so a file that exists without it counts as not installed.
inline bool Installed(const char* path) { return access(path, X_OK) == 0; }

struct RunOutcome {
  // Stays -1 when the program cannot be started, is ended by a signal or runs past its time.
  // Otherwise it is the exit status.
  int code = -1;
  std::string err;
  double seconds = 0;
};

// Runs a program with its arguments apart; stderr is captured.
inline RunOutcome RunProgram(const std::vector<std::string>& argv, int timeoutSeconds = 600,
                             const std::vector<std::string>& extraEnv = {}) {
  RunOutcome r;
  // A file and not a pipe takes stderr: nobody reads while the program runs, and a full pipe would
  // block it.
  std::string errFile = lumarik_test::MakeTempDir("err") + "/stderr.txt";
  std::vector<char*> av;
  // The pointers refer to the caller's strings, which outlive the spawn. The cast only meets the C
  // signature, and the list must end with a null pointer.
  for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  std::vector<std::string> envStore;
  // All strings are stored before any pointer is taken below, because a growing vector may move
  // them and leave the pointers dangling.
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> ev;
  for (auto& e : envStore) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path and argv must not be empty.
  // Failure is reported by the return value, and the file actions are released on both ways out.
  if (posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    r.err = "cannot start " + argv[0];
    return r;
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  auto deadline = t0 + std::chrono::seconds(timeoutSeconds);
  // With WNOHANG, waitpid returns 0 while the child still runs. The 20 ms sleep avoids a busy loop
  // and limits how finely the run time is measured.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be reaped, or it would stay a zombie. This wait also fills
      // status with the signal, which makes the exit code below -1.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = lumarik_test::ReadFile(errFile);
  return r;
}

inline bool CopyTo(const std::string& from, const std::string& to) {
  return lumarik_test::WriteFile(to, lumarik_test::ReadFile(from)) && lumarik_test::FileExists(to);
}

inline bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool ok = true;
  for (auto& e : entries) {
    zip_fileinfo zi;
    // A zeroed zip_fileinfo leaves no field undefined for the library to read, such as the date or
    // the attributes.
    std::memset(&zi, 0, sizeof zi);
    // After a first failure ok stays false, and the short circuit skips the calls for all later
    // entries.
    ok = ok && zipOpenNewFileInZip(z, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
         zipWriteInFileInZip(z, e.second.data(), (unsigned)e.second.size()) == ZIP_OK && zipCloseFileInZip(z) == ZIP_OK;
  }
  // zipClose stands first so that it runs even when ok is false. In the other order a failed entry
  // would leave the archive open.
  return zipClose(z, nullptr) == ZIP_OK && ok;
}

// An archive that cannot be opened, a name that is not found and an empty entry all give an empty
// string. The 1 passed to unzLocateFile asks for a case-sensitive match.
inline std::string ZipEntry(const std::string& path, const std::string& name) {
  unzFile z = unzOpen(path.c_str());
  if (!z) return "";
  std::string data;
  if (unzLocateFile(z, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) data.append(buf, (size_t)n);
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return data;
}

inline std::string GbkToUtf8(const std::string& s) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == (iconv_t)-1) return "";
  // A GBK character of one or two bytes takes at most three in UTF-8, so three times the input is
  // enough room.
  std::string out(s.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = &out[0];
  size_t oLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  // One invalid sequence discards the whole result, so callers do not get a partly converted text.
  if (rc == (size_t)-1) return "";
  // oLeft is the unused room. Four input bytes make a buffer of 28; two Chinese characters use 6
  // and leave 22, so the string is cut to 6.
  out.resize(out.size() - oLeft);
  return out;
}

// The value of name="value" inside a tag text.
inline std::string AttrIn(const std::string& tag, const std::string& name) {
  // The first place where the name, an equals sign and a quote stand together is taken, even as
  // the tail of a longer name. Callers therefore pass names with their prefix, such as w:val.
  size_t k = tag.find(name + "=\"");
  if (k == std::string::npos) return "";
  k += name.size() + 2;
  // Without a closing quote the length is huge and substr returns the rest of the tag.
  return tag.substr(k, tag.find('"', k) - k);
}

// ---- the importer's view of a package ---------------------------------------

struct ModelPara {
  // XML entities are still undecoded here; Unescape is applied only when texts are compared.
  std::string text;
  bool numbered = false;  // list numbering of its own or of its style
  bool heading = false;   // a style named "heading N"
};

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The character after the name must end it, so "<w:p" does not match "<w:pPr" and "<w:t" does not
// match "<w:tbl". A name at the very end of the text is no match.
inline bool TagAt(const std::string& s, size_t k, const char* tag) {
  size_t n = std::strlen(tag);
  if (s.compare(k, n, tag) != 0 || k + n >= s.size()) return false;
  char c = s[k + n];
  return c == ' ' || c == '>' || c == '/';
}

// Runs' texts as the importer reads them: the first <w:t> of each run, outside text boxes.
inline std::string ParaText(const std::string& p) {
  std::string t;
  size_t i = 0;
  // Counts how deep the scan is in text boxes, which may nest. Text is taken only at depth 0.
  int box = 0;
  while ((i = p.find('<', i)) != std::string::npos) {
    if (TagAt(p, i, "<w:txbxContent")) ++box;
    if (p.compare(i, 16, "</w:txbxContent>") == 0) --box;
    if (box == 0 && TagAt(p, i, "<w:t")) {
      size_t gt = p.find('>', i);
      size_t end = p.find("</w:t>", gt);
      // An unfinished text element ends the scan, and what was gathered before it is returned.
      if (gt == std::string::npos || end == std::string::npos) break;
      if (p[gt - 1] != '/') t += p.substr(gt + 1, end - gt - 1);
      i = end;
      continue;
    }
    ++i;
  }
  return t;
}

struct StyleInfo {
  bool heading = false, numbered = false;
};

inline std::vector<std::pair<std::string, StyleInfo>> ReadStyles(const std::string& styles) {
  std::vector<std::pair<std::string, StyleInfo>> out;
  size_t i = 0;
  // The blank after the name keeps the enclosing <w:styles> element from matching.
  while ((i = styles.find("<w:style ", i)) != std::string::npos) {
    size_t e = styles.find("</w:style>", i);
    if (e == std::string::npos) break;
    std::string s = styles.substr(i, e - i);
    std::string tag = s.substr(0, s.find('>'));
    StyleInfo si;
    size_t nm = s.find("<w:name ");
    std::string name = nm == std::string::npos ? "" : AttrIn(s.substr(nm, s.find('>', nm) - nm), "w:val");
    for (auto& c : name) c = (char)std::tolower((unsigned char)c);
    // The name must be "heading " and exactly one more character: "heading 1" has 9 and passes,
    // "heading 10" has 10 and does not. Lower-casing above lets "Heading 1" pass too.
    si.heading = name.size() == 9 && name.compare(0, 8, "heading ") == 0;
    size_t np = s.find("<w:numId ");
    // In WordprocessingML a numId of 0 means no numbering, so its presence alone is not enough.
    // The 40 characters cover the short tag without finding its end.
    si.numbered = np != std::string::npos && AttrIn(s.substr(np, 40), "w:val") != "0";
    out.emplace_back(AttrIn(tag, "w:styleId"), si);
    i = e;
  }
  return out;
}

// Body paragraphs (outside tables) with text, in order.
inline std::vector<ModelPara> BodyParagraphs(const std::string& doc, const std::string& styles) {
  auto st = ReadStyles(styles);
  // The first style with the id wins. An unknown or empty id gives a plain style, neither heading
  // nor numbered.
  auto styleOf = [&](const std::string& id) {
    for (auto& s : st)
      if (s.first == id) return s.second;
    return StyleInfo();
  };
  std::vector<ModelPara> out;
  size_t body = doc.find("<w:body>");
  if (body == std::string::npos) return out;
  size_t i = body;
  while (true) {
    // Paragraph and table are both sought from the same place, and whichever comes first decides
    // the step. This is how paragraphs inside tables are left out.
    size_t p = i, t = i;
    while ((p = doc.find("<w:p", p)) != std::string::npos && !TagAt(doc, p, "<w:p")) p += 4;
    while ((t = doc.find("<w:tbl", t)) != std::string::npos && !TagAt(doc, t, "<w:tbl")) t += 6;
    if (p == std::string::npos) break;
    if (t != std::string::npos && t < p) {
      // A table runs to the first end of a table after it.
      size_t e = doc.find("</w:tbl>", t);
      if (e == std::string::npos) break;
      i = e + 8;
      continue;
    }
    i = p;
    // The paragraph ends at its matching </w:p>.
    size_t k = doc.find('>', i);
    // An empty <w:p/> has no end tag. Looking for one would take the end of a later paragraph and
    // join the two.
    if (doc[k - 1] == '/') {
      i = k;
      continue;
    }
    // Text boxes put paragraphs inside paragraphs, so the first </w:p> need not be the right one.
    // For an outer paragraph with one inside, depth goes 1, 2, 1, 0 and j stops at the outer end
    // tag.
    int depth = 1;
    size_t j = k;
    while (depth > 0) {
      size_t a = j + 1, b = doc.find("</w:p>", j + 1);
      while ((a = doc.find("<w:p", a)) != std::string::npos && !TagAt(doc, a, "<w:p")) a += 4;
      if (b == std::string::npos) break;
      if (a != std::string::npos && a < b) {
        size_t g = doc.find('>', a);
        if (doc[g - 1] != '/') ++depth;
        j = g;
      } else {
        --depth;
        j = b;
      }
    }
    std::string para = doc.substr(i, j - i);
    ModelPara m;
    m.text = ParaText(para);
    // The importer drops trailing blanks, and with them blank paragraphs.
    while (!m.text.empty() && (m.text.back() == ' ' || m.text.back() == '\t')) m.text.pop_back();
    size_t ps = para.find("<w:pStyle ");
    std::string sid = ps == std::string::npos ? "" : AttrIn(para.substr(ps, 80), "w:val");
    StyleInfo si = styleOf(sid);
    size_t ppr = para.find("</w:pPr>");
    // Only the part up to the first </w:pPr> is searched, so a numId further on, as in a text box,
    // is not taken for this paragraph's own.
    std::string pPr = ppr == std::string::npos ? "" : para.substr(0, ppr);
    size_t np = pPr.find("<w:numId ");
    std::string numId = np == std::string::npos ? "" : AttrIn(pPr.substr(np, 40), "w:val");
    // The paragraph's own numId overrides the style: "0" switches off numbering that the style
    // would give, and only a missing one falls back to the style.
    m.numbered = numId.empty() ? si.numbered : numId != "0";
    m.heading = si.heading;
    if (!m.text.empty()) out.push_back(m);
    i = j + 1;
  }
  return out;
}

// The importer's HTML-to-text; `full` also decodes &amp; and friends, for the
// comparison of decoded texts.
inline std::string HtmlText(const std::string& h, bool full = false) {
  std::string t;
  for (size_t i = 0; i < h.size(); ++i) {
    if (h[i] == '<') {
      size_t e = h.find('>', i);
      // A tag that is not closed ends the text, and the rest of the input is dropped.
      if (e == std::string::npos) break;
      t += ' ';
      i = e;
    } else if (h[i] == '&') {
      size_t e = h.find(';', i);
      // The name runs to the next semicolon, however far. If there is none it is empty, and only
      // the ampersand itself becomes a blank.
      std::string ent = e == std::string::npos ? "" : h.substr(i + 1, e - i - 1);
      if (ent == "lt") t += '<';
      else if (ent == "gt") t += '>';
      else if (full && ent == "amp") t += '&';
      else if (full && ent == "quot") t += '"';
      else if (full && ent == "apos") t += '\'';
      else if (ent.size() > 1 && ent[0] == '#') {
        unsigned long cp = std::strtoul(ent.c_str() + 1, nullptr, 10);
        // Codes 127 to 254 become a blank, which includes 160, the no-break space.
        if (cp >= 127 && cp <= 254) t += ' ';
        else if (cp < 0x80) t += (char)cp;
        else if (cp < 0x800) {
          t += (char)(0xc0 | (cp >> 6));
          t += (char)(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
          // Builds the three-byte form by hand: 20013 is 0x4E2D, which gives E4, B8 and AD.
          t += (char)(0xe0 | (cp >> 12));
          t += (char)(0x80 | ((cp >> 6) & 0x3f));
          t += (char)(0x80 | (cp & 0x3f));
        } else {
          t += (char)(0xf0 | (cp >> 18));
          t += (char)(0x80 | ((cp >> 12) & 0x3f));
          t += (char)(0x80 | ((cp >> 6) & 0x3f));
          t += (char)(0x80 | (cp & 0x3f));
        }
      }
      else t += ' ';
      i = e == std::string::npos ? i : e;
    } else if (h[i] == '%' && i + 2 < h.size() && std::isxdigit((unsigned char)h[i + 1]) &&
               std::isxdigit((unsigned char)h[i + 2]) && !std::islower((unsigned char)h[i + 1]) &&
               !std::islower((unsigned char)h[i + 2])) {
      // One escape gives one byte, so %E4%B8%AD joins into a single Chinese character. Lower-case
      // hex digits are not accepted, and "%4a" stays as it is.
      t += (char)std::strtol(h.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      t += h[i];
    }
  }
  // Runs of blanks become one.
  std::string r;
  // Only the space character is collapsed; tabs and line ends stay. One leading blank survives,
  // and BodyElements strips it later.
  for (char c : t)
    if (!(c == ' ' && !r.empty() && r.back() == ' ')) r += c;
  return r;
}

inline std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') r += c;
  return r;
}

inline std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> ents[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                                                      {"&quot;", "\""}, {"&apos;", "'"}};
  // Each replacement shortens the string, so searching again from the start comes to an end.
  // Numeric references are left alone.
  for (auto& e : ents)
    for (size_t k; (k = s.find(e.first)) != std::string::npos;) s.replace(k, std::strlen(e.first), e.second);
  return s;
}

// Body elements of a rendering ("<p ", "<hN"), tables passed over, as plain text.
inline std::vector<std::string> BodyElements(const std::string& html, bool full = false) {
  std::vector<std::string> out;
  size_t i = html.find("<body");
  if (i == std::string::npos) return out;
  while (true) {
    size_t p = html.find("<p ", i), t = html.find("<table", i), h = std::string::npos;
    // A digit from 1 to 9 must follow "<h", which passes over tags such as <hr> and <head>.
    for (size_t k = html.find("<h", i); k != std::string::npos; k = html.find("<h", k + 2))
      if (k + 2 < html.size() && html[k + 2] >= '1' && html[k + 2] <= '9') {
        h = k;
        break;
      }
    // npos is the largest size_t, so a kind that is not found loses to any that is, and s is npos
    // only when all three are missing.
    size_t s = std::min(p, std::min(t, h));
    if (s == std::string::npos) break;
    if (s == t) {
      size_t e = html.find("</table>", s);
      if (e == std::string::npos) break;
      i = e + 8;
      continue;
    }
    size_t e = html.find(s == p ? "</p>" : "</h", s);
    if (e == std::string::npos) break;
    std::string text = HtmlText(html.substr(s, e - s), full);
    while (!text.empty() && Blank(text.back())) text.pop_back();
    size_t lead = text.find_first_not_of(' ');
    // An element without text is kept as an empty string, which MapParagraphs skips. The leading
    // blank removed here comes from the element's own opening tag.
    out.push_back(lead == std::string::npos ? "" : text.substr(lead));
    i = e + 3;
  }
  return out;
}

// Whether `first` occurs in `second` with blanks ignored: 2 for all of it, 1 for
// at least `limit` bytes of it, else 0.
inline int FindIgnoringBlanks(const std::string& second, const std::string& first, size_t limit) {
  int best = 0;
  // Each non-blank byte of second is tried as a start, so the cost grows with the product of both
  // lengths.
  for (size_t s = 0; s < second.size(); ++s) {
    if (Blank(second[s])) continue;
    size_t i = 0, j = s, n = 0;
    while (true) {
      while (i < first.size() && Blank(first[i])) ++i;
      while (j < second.size() && Blank(second[j])) ++j;
      // Tested before the end of second, so a text that ends together with it still counts as
      // found in full.
      if (i >= first.size()) return 2;
      if (j >= second.size() || first[i] != second[j]) break;
      ++i, ++j, ++n;
    }
    // Only noted, since a later start may still hold the whole text and return 2. The limit is in
    // bytes: ten are three Chinese characters and one byte more.
    if (n >= limit) best = 1;
  }
  return best;
}

// The importer's comparison of a paragraph's text (first) with an element's (second).
inline bool Matches(const std::string& first, const std::string& second, size_t limit = 10) {
  size_t i = 0, j = 0, count = 0, ascii = 0;
  while (true) {
    // Repeated until nothing moves, because blanks and short <...> pieces may alternate. A piece
    // is passed over only when its brackets are at most 15 bytes apart; the loop below does the
    // same for [...] in second.
    for (bool moved = true; moved;) {
      moved = false;
      while (i < first.size() && Blank(first[i])) ++i, moved = true;
      if (i < first.size() && first[i] == '<') {
        size_t e = first.find('>', i);
        if (e != std::string::npos && e - i <= 15) i = e + 1, moved = true;
      }
    }
    for (bool moved = true; moved;) {
      moved = false;
      while (j < second.size() && Blank(second[j])) ++j, moved = true;
      if (j < second.size() && second[j] == '[') {
        size_t e = second.find(']', j);
        if (e != std::string::npos && e - j <= 15) j = e + 1, moved = true;
      }
    }
    // Agreement up to the end of either text, or over limit bytes, is a match. At least one byte
    // must have been compared, so an empty text matches nothing.
    if (i >= first.size() || j >= second.size() || count >= limit) return count > 0;
    if (first[i] != second[j]) break;
    if ((unsigned char)first[i] < 0x80) ++ascii;
    ++count, ++i, ++j;
  }
  // One or two bytes would turn up in almost any element, so such a text is not searched for.
  if (first.size() <= 2) return ascii > 3;
  int f = FindIgnoringBlanks(second, first, limit);
  // A number in front, as in "1.2 Scope" against "Scope", fails at the first byte but is found by
  // the search. More than three equal ASCII bytes at the start also suffice: "Table 1" matches
  // "Table 2" through its five letters.
  return f > 0 || ascii > 3;
}

struct MapResult {
  size_t paragraphs = 0, mapped = 0;
  size_t numberedHeadings = 0, numberShown = 0;
  // Holds at most 100 texts; the true number of unmapped paragraphs is paragraphs minus mapped.
  std::vector<std::string> missing;
};

// The importer's walk: each element takes the first matching paragraph among the next 50.
// With `decoded`, the paragraph texts are compared with their XML entities decoded
// and no-break spaces as blanks (pass elements made with full decoding); without,
// as the importer reads them.
inline MapResult MapParagraphs(const std::vector<ModelPara>& paras, const std::vector<std::string>& elems,
                               bool decoded = false) {
  MapResult r;
  r.paragraphs = paras.size();
  // For each paragraph the index of its element, or -1 while it has none.
  std::vector<int> hit(paras.size(), -1);
  size_t cursor = 0;
  for (size_t e = 0; e < elems.size() && cursor < paras.size(); ++e) {
    const std::string& el = elems[e];
    if (el.empty()) continue;
    // An element that matches nothing leaves the cursor in place. A match moves it past the
    // paragraph, so order is kept, no paragraph is used twice, and those jumped over count as
    // missing.
    for (size_t k = cursor; k < paras.size() && k < cursor + 50; ++k) {
      std::string text = paras[k].text;
      if (decoded) {
        text = Unescape(text);
        // C2 A0 is the UTF-8 form of the no-break space. Matches skips only ASCII blanks, so it
        // has to be turned into one.
        for (size_t z; (z = text.find("\xc2\xa0")) != std::string::npos;) text.replace(z, 2, " ");
      }
      bool match = Matches(text, el);
      if (match) {
        if (std::getenv("LUMARIK_CONV_TRACE")) std::printf("elem %zu -> para %zu\n", e, k);
        hit[k] = (int)e;
        cursor = k + 1;
        break;
      }
    }
  }
  for (size_t k = 0; k < paras.size(); ++k) {
    if (hit[k] >= 0) ++r.mapped;
    else if (r.missing.size() < 100) r.missing.push_back(paras[k].text);
    if (paras[k].numbered && paras[k].heading) {
      ++r.numberedHeadings;
      if (hit[k] >= 0) {
        std::string m = NoBlanks(Unescape(paras[k].text));
        std::string el = NoBlanks(elems[(size_t)hit[k]]);
        // The number counts as shown when the element ends with the heading's text and has
        // something before it: "1.2Scope" has 8 bytes, "Scope" 5, and the last 5 agree.
        if (el.size() > m.size() && el.compare(el.size() - m.size(), m.size(), m) == 0) ++r.numberShown;
      }
    }
  }
  return r;
}

}  // namespace convtest
