// lumarik dump FILE: imports one document and prints what the library understood of it: one line per
// paragraph, then the tables and the figures. The lines come from the document result the import
// writes beside FILE, so they show exactly what a later check reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Command.h"
#include "LumarikAPI.h"

namespace {

int Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik dump FILE\n"
          "Imports the Word document FILE (.docx; .doc and .wps are converted first) and prints\n"
          "what the library understood of it, tab-separated:\n"
          "  one line per paragraph: paraId, structure type, page, font, size (pt), line spacing\n"
          "  (w:line as stored, 0 none) and text (tab, newline and backslash written \\t \\n \\\\);\n"
          "  then a line per table (its paragraph, rows, columns, caption) with a line per row,\n"
          "  then a line per figure (its paragraph, file, id, caption).\n"
          "Lines starting with '#' head the sections.\n"
          "Like every import, this writes its outputs beside FILE: the document result NAME.xml,\n"
          "NAME_Content.xml, the unpacked package NAME_unzip/, the page view NAME.htm with\n"
          "NAME.files/ and, for .doc/.wps, the converted NAME.docx; existing ones are replaced.\n"
          "The data root (the folder that holds \"Data\") is %s;\n"
          "set LUMARIK_DATA_ROOT to use another.\n"
          "Exit status: 0 dumped, 1 the import or the reading of its result failed, 2 bad usage.\n",
          DefaultDataRoot().c_str());
  return fp == stdout ? EXIT_OK : EXIT_USAGE;
}

// One paragraph as the document result stores it.
struct Para {
  std::string strId;  // "%08X", for tables and figures followed by " Table" / " Figure "
  // Numbers as stored, with 0 where the tag is missing. nFontSize is in half-points (see Size) and
  // nLevel is the code that TypeName turns into a word; a missing level therefore prints as
  // "text".
  int nPage = 0, nFontSize = 0, nLineSpace = 0, nLevel = 0;
  std::string strFont, strText;
};

// Undoes the five named XML entities in a single pass from left to right. Replaced characters are
// not looked at again, so "&amp;lt;" becomes "&lt;" and not "<". Other sequences, such as numeric
// references, are copied unchanged.
std::string Unescape(const std::string& s) {
  if (s.find('&') == std::string::npos) return s;
  static const struct {
    const char* psz;
    char c;
  } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool bDone = false;
    if (s[i] == '&') {
      for (const auto& e : kNamed) {
        size_t n = strlen(e.psz);
        if (s.compare(i, n, e.psz) == 0) {
          r += e.c;
          i += n;
          bDone = true;
          break;
        }
      }
    }
    // Covers ordinary characters and an '&' that starts none of the known names. Without this step
    // forward the loop would stay on that '&' for good.
    if (!bDone) r += s[i++];
  }
  return r;
}

// The text of the first <name>...</name> in [nFrom, nTo), or "" (bFound false) when there is none.
std::string Tag(const std::string& s, const char* pszName, size_t nFrom = 0, size_t nTo = std::string::npos,
                bool* pbFound = nullptr) {
  // Cleared first, so each early return below reports "not found" without further code.
  if (pbFound) *pbFound = false;
  // Brings the default npos, and ends past the text, down to the real length.
  if (nTo > s.size()) nTo = s.size();
  // The '>' is part of the search text, so "font" does not match <fontSize>. It also means that a
  // tag with attributes is not matched.
  const std::string strOpen = std::string("<") + pszName + ">", strClose = std::string("</") + pszName + ">";
  size_t a = s.find(strOpen, nFrom);
  if (a == std::string::npos || a >= nTo) return "";
  a += strOpen.size();
  size_t b = s.find(strClose, a);
  // The closing tag may start right at nTo but not beyond it, which keeps a value from running
  // into the next element. Positions count from the start of s, not from nFrom.
  if (b == std::string::npos || b > nTo) return "";
  if (pbFound) *pbFound = true;
  return Unescape(s.substr(a, b - a));
}

// atoi gives 0 for empty text, so a tag that Tag does not find reads as 0.
int Int(const std::string& s) { return atoi(s.c_str()); }

// The ranges "<name>" ... "</name>" in [nFrom, nTo), each without its tags.
std::vector<std::pair<size_t, size_t>> Ranges(const std::string& s, const char* pszName, size_t nFrom, size_t nTo) {
  std::vector<std::pair<size_t, size_t>> v;
  const std::string strOpen = std::string("<") + pszName + ">", strClose = std::string("</") + pszName + ">";
  if (nTo > s.size()) nTo = s.size();
  // Each round resumes behind the closing tag just found, so the ranges come in text order and do
  // not overlap. An opening tag whose closing tag lies outside the limits ends the search, and the
  // ranges found so far are kept.
  while (nFrom < nTo) {
    size_t a = s.find(strOpen, nFrom);
    if (a == std::string::npos || a >= nTo) break;
    a += strOpen.size();
    size_t b = s.find(strClose, a);
    if (b == std::string::npos || b > nTo) break;
    // Stored as offsets into s, not as copies; they can be passed on as the limits of Tag,
    // ReadPara or a further Ranges call, as long as s stays unchanged.
    v.emplace_back(a, b);
    nFrom = b + strClose.size();
  }
  return v;
}

// Reads one paragraph from the inside of a <para> range. Each lookup starts again at a, so the
// order of the tags does not matter, and a missing tag leaves an empty text or 0.
Para ReadPara(const std::string& s, size_t a, size_t b) {
  Para p;
  p.strId = Tag(s, "paraId", a, b);
  p.nPage = Int(Tag(s, "page_num", a, b));
  p.strFont = Tag(s, "font", a, b);
  p.nFontSize = Int(Tag(s, "fontSize", a, b));
  p.nLineSpace = Int(Tag(s, "line_space", a, b));
  p.nLevel = Int(Tag(s, "level", a, b));
  p.strText = Tag(s, "text", a, b);
  return p;
}

// The section [open, close) of the result named by pszName, or false.
bool Section(const std::string& s, const char* pszName, size_t& nFrom, size_t& nTo) {
  const std::string strOpen = std::string("<") + pszName + ">", strClose = std::string("</") + pszName + ">";
  size_t a = s.find(strOpen);
  if (a == std::string::npos) return false;
  // Searched from the opening tag on, so a stray closing tag earlier in the text is not taken.
  // nFrom and nTo are written on success alone; a failed call leaves the caller's old values in
  // place.
  size_t b = s.find(strClose, a);
  if (b == std::string::npos) return false;
  nFrom = a + strOpen.size();
  nTo = b;
  return true;
}

// Maps the stored level code to the word in the type column. Codes without a name are still shown
// with their number, for example 10 as "level10", so nothing unknown is hidden from the reader of
// the dump.
std::string TypeName(int nLevel) {
  switch (nLevel) {
    case 0: return "text";
    case -1: return "front";
    case -100: return "table";
    case -101: return "cell";
    case -102: return "table-caption";
    case -200: return "figure";
    case -201: return "figure-caption";
    case -202: return "textbox";
    case -300: return "header";
    case -400: return "footer";
    case -500: return "appendix-title";
    case -503: return "abstract-title-cn";
    case -504: return "abstract-cn";
    case -505: return "keywords-cn";
    case -506: return "abstract-title-en";
    case -507: return "abstract-en";
    case -508: return "keywords-en";
    case -509: return "references-title";
    case -510: return "reference";
    case -511: return "acknowledgements-title";
    case -512: return "formula";
    case -513: return "author";
    case -514: return "major";
    case -515: return "supervisor";
    default: break;
  }
  // Heading levels 1 to 9. This range lies below 13, so it cannot collide with the
  // table-of-contents codes.
  if (nLevel >= 1 && nLevel <= 9) return "H" + std::to_string(nLevel);
  // Table-of-contents lines carry 13 times their level.
  if (nLevel >= 13 && nLevel % 13 == 0 && nLevel / 13 <= 9) return "toc" + std::to_string(nLevel / 13);
  return "level" + std::to_string(nLevel);
}

// One field per line: tabs and line breaks inside a text would break the columns.
std::string Field(const std::string& s) {
  // The backslash is doubled as well, so a typed "\t" in the document (printed "\\t") can be told
  // from a real tab (printed "\t").
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\t': r += "\\t"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      default: r += c;
    }
  }
  return r;
}

// Turns half-points into points without floating point: 24 gives "12" and 21 gives "10.5".
std::string Size(int nHalfPoints) {
  char sz[32];
  if (nHalfPoints % 2 == 0) {
    snprintf(sz, sizeof(sz), "%d", nHalfPoints / 2);
  } else {
    snprintf(sz, sizeof(sz), "%d.5", nHalfPoints / 2);
  }
  return sz;
}

// The paraId without the placeholder suffix (" Table", " Figure ").
std::string Id(const std::string& s) {
  size_t n = s.find(' ');
  // "0000001A Table" becomes "0000001A"; an id without a blank is returned whole.
  return n == std::string::npos ? s : s.substr(0, n);
}

// The column order must match the "# paragraphs" heading printed by Dump and the list in Usage.
// The font and the text go through Field because they come from the document and could hold tabs
// or line breaks.
void PrintPara(const Para& p) {
  printf("%s\t%s\t%d\t%s\t%s\t%d\t%s\n", Id(p.strId).c_str(), TypeName(p.nLevel).c_str(), p.nPage,
         Field(p.strFont).c_str(), Size(p.nFontSize).c_str(), p.nLineSpace, Field(p.strText).c_str());
}

// The text of the first paragraph inside the first pszTag element of a table or figure. A missing
// element or one without paragraphs gives an empty caption, and later paragraphs are ignored.
std::string CaptionText(const std::string& s, size_t a, size_t b, const char* pszTag) {
  auto v = Ranges(s, pszTag, a, b);
  if (v.empty()) return "";
  auto paras = Ranges(s, "para", v[0].first, v[0].second);
  if (paras.empty()) return "";
  return ReadPara(s, paras[0].first, paras[0].second).strText;
}

// Prints the dump of a document result; false when it is not one.
bool Dump(const std::string& s, std::string& strError) {
  size_t a = 0, b = 0;
  // Checked before the first line is printed, so a wrong file yields an error and no half-made
  // dump. a and b receive the limits of the section and are reused for the two sections below.
  if (s.find("<Docx>") == std::string::npos || !Section(s, "Paragraph", a, b)) {
    strError = "not a document result (no <Docx> with <Paragraph>)";
    return false;
  }
  auto paras = Ranges(s, "para", a, b);
  printf("# paragraphs %zu: paraId\ttype\tpage\tfont\tsize\tline_space\ttext\n", paras.size());
  for (const auto& r : paras) PrintPara(ReadPara(s, r.first, r.second));

  std::vector<std::pair<size_t, size_t>> tables;
  // A result without this section is valid: the list stays empty and the heading shows 0. The
  // figures are handled the same way.
  if (Section(s, "Tables", a, b)) tables = Ranges(s, "table", a, b);
  printf("# tables %zu: table\tparagraph\trows\tcolumns\tcaption\n", tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const size_t ta = tables[t].first, tb = tables[t].second;
    std::string strCaption = CaptionText(s, ta, tb, "tableCaption");
    // Cells are looked up inside Row and Col, so the caption's own paragraphs are not mistaken for
    // cell text.
    auto rows = Ranges(s, "Row", ta, tb);
    size_t nCols = 0;
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows) {
      std::vector<std::string> row;
      for (const auto& c : Ranges(s, "Col", r.first, r.second)) {
        std::string strCell;
        for (const auto& p : Ranges(s, "para", c.first, c.second)) {
          // Paragraphs of a cell are joined by a line break, which Field later prints as \n. Empty
          // paragraphs at the start add nothing: "", "x" gives "x", while "x", "", "y" keeps both
          // breaks.
          if (!strCell.empty()) strCell += "\n";
          strCell += ReadPara(s, p.first, p.second).strText;
        }
        row.push_back(strCell);
      }
      // Rows can differ in length, so the column count is that of the longest row. It must be
      // known before the table line is printed, which is why the cells are collected first.
      if (row.size() > nCols) nCols = row.size();
      cells.push_back(row);
    }
    printf("table %zu\t%s\t%zu\t%zu\t%s\n", t + 1, Tag(s, "paraIndex", ta, tb).c_str(), rows.size(), nCols,
           Field(strCaption).c_str());
    for (size_t r = 0; r < cells.size(); ++r) {
      printf("  row %zu", r + 1);
      for (const std::string& c : cells[r]) printf("\t%s", Field(c).c_str());
      printf("\n");
    }
  }

  std::vector<std::pair<size_t, size_t>> figures;
  if (Section(s, "Figures", a, b)) figures = Ranges(s, "figure", a, b);
  printf("# figures %zu: figure\tparagraph\tfile\tid\tcaption\n", figures.size());
  for (size_t f = 0; f < figures.size(); ++f) {
    const size_t fa = figures[f].first, fb = figures[f].second;
    printf("figure %zu\t%s\t%s\t%s\t%s\n", f + 1, Tag(s, "paraIndex", fa, fb).c_str(),
           Field(Tag(s, "figureFile", fa, fb)).c_str(), Field(Tag(s, "figureID", fa, fb)).c_str(),
           Field(CaptionText(s, fa, fb, "figureCaption")).c_str());
  }
  return true;
}

int CmdDump(const std::vector<std::string>& args) {
  std::string strFile;
  bool bHaveFile = false;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return Usage(stdout);
    if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "lumarik dump: unknown option '%s'\n", a.c_str());
      return Usage(stderr);
    }
    if (bHaveFile) {
      fprintf(stderr, "lumarik dump: one FILE only\n");
      return Usage(stderr);
    }
    strFile = a;
    bHaveFile = true;
  }
  // A lone "-" passes the option test above because of its length, and is turned away here since
  // the import needs a path.
  if (!bHaveFile || strFile == "-") {
    if (strFile == "-") fprintf(stderr, "lumarik dump: FILE must be a file, not standard input\n");
    return Usage(stderr);
  }

  const std::string strRoot = DefaultDataRoot();
  int nInit = PRAXEL_Init(strRoot.c_str(), nullptr);
  if (nInit != 1) {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik dump: start-up from %s failed with %d: %s\n", strRoot.c_str(), nInit,
            pszError ? pszError : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  int nHandle = PRAXEL_NewInstance();
  const char* pszResult = PRAXEL_ImportDoc(strFile.c_str(), "", nHandle);
  int nExit = EXIT_OK;
  if (pszResult == nullptr || *pszResult == '\0') {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik dump: %s: %s\n", strFile.c_str(), pszError && *pszError ? pszError : "import failed");
    nExit = EXIT_FAIL;
  } else {
    // The import answers with the path of the document result it wrote.
    const std::string strResult = pszResult;
    std::ifstream in(strResult, std::ios::binary);
    std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string strError;
    // The iterators read the stream's buffer directly and leave its state alone, so this mainly
    // catches a file that could not be opened. An empty file passes and is caught by the next
    // branch.
    if (!in.good() && !in.eof()) {
      fprintf(stderr, "lumarik dump: cannot read the document result %s\n", strResult.c_str());
      nExit = EXIT_FAIL;
    } else if (strText.empty()) {
      fprintf(stderr, "lumarik dump: the document result %s is empty or missing\n", strResult.c_str());
      nExit = EXIT_FAIL;
    } else {
      // Sent to stderr so that stdout holds nothing but the dump and can be piped on.
      fprintf(stderr, "document result: %s\n", strResult.c_str());
      if (!Dump(strText, strError)) {
        fprintf(stderr, "lumarik dump: %s: %s\n", strResult.c_str(), strError.c_str());
        nExit = EXIT_FAIL;
      }
      fflush(stdout);
    }
  }
  PRAXEL_Exit();
  return nExit;
}

}  // namespace

LUMARIK_COMMAND("dump", "import a Word document and print its paragraphs, tables and figures", CmdDump);
