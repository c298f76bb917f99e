// Tolvane -f PATH FOLDER: the text of a spreadsheet or presentation as
// FOLDER/NAME.txt, UTF-8, one paragraph per line. Workbooks give their cells row
// by row (cells of a row apart by a tab), presentations their slide texts in
// order. Binary .xls and .ppt go through LibreOffice first.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ConvKit.h"

using namespace convkit;

namespace {

// Turns an Office Open XML package into a list of text lines and writes them out as one file. main
// picks the reader by file extension, converts anything that is not already such a package into a
// temporary one, and loads its zip entries. Workbook and Presentation then work alike: they parse
// the main part, use Rels to turn relationship ids into entry names, and walk each sheet or slide
// in the order the main part lists them, appending to the shared lines vector. Doc owns each
// parsed tree, so node pointers are valid only while their Doc lives.
struct Doc {
  xmlDoc* d = nullptr;
  // A null string and XML that will not parse both leave d null, so callers test only root().
  // NONET keeps the parser off the network, HUGE lifts its built-in size limits for large sheets,
  // and the last two flags keep its messages off stderr.
  explicit Doc(const std::string* s)
      : d(s ? xmlReadMemory(s->data(), (int)s->size(), "part.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
            : nullptr) {}
  ~Doc() {
    if (d) xmlFreeDoc(d);
  }
  xmlNode* root() const { return d ? xmlDocGetRootElement(d) : nullptr; }
};

// Only the local name is compared, so any namespace prefix matches; a caller that cares about the
// namespace must check it separately.
bool Is(const xmlNode* n, const char* local) {
  return n && n->type == XML_ELEMENT_NODE && !std::strcmp((const char*)n->name, local);
}
std::string Attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(const_cast<xmlNode*>(n), (const xmlChar*)name);
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}
// Looks the attribute up by namespace because a slide entry carries both a plain id and a
// relationship id, as in id="256" r:id="rId2", and only the second is a key in the map from Rels.
// A missing attribute gives an empty string.
std::string RelAttr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetNsProp(const_cast<xmlNode*>(n), (const xmlChar*)name,
                            (const xmlChar*)"http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}
std::string Content(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}

// Relationship targets of a part, resolved against the part's folder.
std::map<std::string, std::string> Rels(const ZipEntries& pkg, const std::string& part) {
  std::map<std::string, std::string> m;
  std::string dir = part.substr(0, part.find_last_of('/') + 1);
  // For xl/workbook.xml the folder is "xl/", which gives xl/_rels/workbook.xml.rels.
  std::string relPart = dir + "_rels/" + part.substr(dir.size()) + ".rels";
  Doc d(FindEntry(pkg, relPart));
  for (xmlNode* n = d.root() ? d.root()->children : nullptr; n; n = n->next) {
    if (!Is(n, "Relationship")) continue;
    std::string t = Attr(n, "Target");
    // A leading slash means the target starts at the package root, and it is dropped because the
    // resolved names carry none. Otherwise worksheets/sheet1.xml under "xl/" becomes
    // xl/worksheets/sheet1.xml.
    std::string full = t.size() && t[0] == '/' ? t.substr(1) : dir + t;
    // Resolve "../" lexically inside the package.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size()) {
      size_t j = full.find('/', i);
      if (j == std::string::npos) j = full.size();
      std::string p = full.substr(i, j - i);
      if (p == "..") {
        // A ".." with nothing left to remove is ignored, so a path cannot climb above the package
        // root.
        if (!parts.empty()) parts.pop_back();
      } else if (!p.empty() && p != ".") {
        parts.push_back(p);
      }
      i = j + 1;
    }
    std::string r;
    for (auto& p : parts) r += (r.empty() ? "" : "/") + p;
    m[Attr(n, "Id")] = r;
  }
  return m;
}

// The visible text of a string item: its t elements, without phonetic runs.
std::string ItemText(const xmlNode* si) {
  std::string s;
  std::function<void(const xmlNode*)> walk = [&](const xmlNode* n) {
    for (const xmlNode* c = n; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (Is(c, "rPh") || Is(c, "phoneticPr")) continue;
      if (Is(c, "t")) s += Content(c);
      else walk(c->children);
    }
  };
  // Starts at the children, since walk also follows next and would otherwise run on into the
  // neighbouring items.
  walk(si->children);
  return s;
}

std::string OneLine(std::string s) {
  for (auto& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

std::string NumberText(const std::string& v) {
  // Stored doubles such as 3.1400000000000001 are shown as a reader sees them.
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // Text that strtod does not consume completely, or that is infinite or not a number, is returned
  // as it stands.
  if (v.empty() || !end || *end || !std::isfinite(d)) return v;
  char b[64];
  // Fifteen significant digits drop the binary rounding tail, so 3.1400000000000001 becomes 3.14.
  // Larger values turn to exponent form: 1000000000000000 gives 1e+15. Cell styles are not
  // consulted, so a date comes out as its serial number.
  std::snprintf(b, sizeof b, "%.15g", d);
  return b;
}

bool Workbook(const ZipEntries& pkg, std::vector<std::string>& lines, std::string& err) {
  std::vector<std::string> shared;
  {
    Doc d(FindEntry(pkg, "xl/sharedStrings.xml"));
    // Items without text are pushed too, because cells refer to shared strings by position and a
    // skipped one would shift all later indexes.
    for (xmlNode* n = d.root() ? d.root()->children : nullptr; n; n = n->next)
      if (Is(n, "si")) shared.push_back(ItemText(n));
  }
  Doc wb(FindEntry(pkg, "xl/workbook.xml"));
  if (!wb.root()) {
    err = "the workbook has no readable xl/workbook.xml";
    return false;
  }
  auto rels = Rels(pkg, "xl/workbook.xml");
  std::function<void(xmlNode*)> sheets = [&](xmlNode* n) {
    for (xmlNode* c = n; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (!Is(c, "sheet")) {
        sheets(c->children);
        continue;
      }
      auto it = rels.find(RelAttr(c, "id"));
      if (it == rels.end()) continue;
      Doc ws(FindEntry(pkg, it->second));
      std::function<void(xmlNode*)> rows = [&](xmlNode* r) {
        for (xmlNode* row = r; row; row = row->next) {
          if (row->type != XML_ELEMENT_NODE) continue;
          if (!Is(row, "row")) {
            // Descends only through the worksheet root and sheetData, so other parts of the sheet
            // add nothing, and a root with another name yields no rows.
            if (Is(row, "sheetData") || Is(row, "worksheet")) rows(row->children);
            continue;
          }
          std::string line;
          bool any = false;
          for (xmlNode* cell = row->children; cell; cell = cell->next) {
            if (!Is(cell, "c")) continue;
            std::string t = Attr(cell, "t"), val;
            for (xmlNode* k = cell->children; k; k = k->next) {
              if (Is(k, "v")) val = Content(k);
              if (Is(k, "is")) val = ItemText(k);
            }
            // Type "s" holds an index into shared, and one out of range gives an empty cell. Types
            // not handled here, such as inline strings and formula text, keep the value as read.
            if (t == "s") {
              long idx = std::strtol(val.c_str(), nullptr, 10);
              val = (idx >= 0 && (size_t)idx < shared.size()) ? shared[(size_t)idx] : "";
            } else if (t == "b") {
              val = val == "1" ? "TRUE" : "FALSE";
            } else if (t.empty() || t == "n") {
              val = NumberText(val);
            }
            val = OneLine(val);
            // Empty cells leave no tab behind, so columns are not aligned between rows: values in
            // A and C with B empty come out as A, one tab, C. A row with no values adds no line.
            if (val.empty()) continue;
            if (any) line += '\t';
            line += val;
            any = true;
          }
          if (any) lines.push_back(line);
        }
      };
      rows(ws.root());
    }
  };
  sheets(wb.root()->children);
  return true;
}

bool Presentation(const ZipEntries& pkg, std::vector<std::string>& lines, std::string& err) {
  Doc pr(FindEntry(pkg, "ppt/presentation.xml"));
  if (!pr.root()) {
    err = "the presentation has no readable ppt/presentation.xml";
    return false;
  }
  auto rels = Rels(pkg, "ppt/presentation.xml");
  // Slide order comes from the sldIdLst element, not from the numbers in the part names.
  std::vector<std::string> slides;
  std::function<void(xmlNode*)> ids = [&](xmlNode* n) {
    for (xmlNode* c = n; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (Is(c, "sldId")) {
        auto it = rels.find(RelAttr(c, "id"));
        if (it != rels.end()) slides.push_back(it->second);
      } else if (Is(c, "sldIdLst")) {
        ids(c->children);
      }
    }
  };
  ids(pr.root()->children);
  for (auto& part : slides) {
    Doc s(FindEntry(pkg, part));
    // Every paragraph of every shape and table, in the order of the slide.
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
      for (xmlNode* c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        // The namespace test is needed because Is ignores it, and only DrawingML paragraphs are
        // wanted here.
        if (Is(c, "p") && c->ns && c->ns->href &&
            !std::strcmp((const char*)c->ns->href, "http://schemas.openxmlformats.org/drawingml/2006/main")) {
          std::string line;
          std::function<void(xmlNode*)> runs = [&](xmlNode* r) {
            for (xmlNode* k = r; k; k = k->next) {
              if (k->type != XML_ELEMENT_NODE) continue;
              // Runs are joined with nothing between them, since one word may be split over
              // several by formatting: "Hel" and "lo" give "Hello". A line break becomes a space
              // so that the words around it stay apart.
              if (Is(k, "t")) line += Content(k);
              else if (Is(k, "br")) line += ' ';
              else runs(k->children);
            }
          };
          runs(c->children);
          line = OneLine(line);
          if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
          // The paragraph's text has been collected by runs, so walk does not go into it again.
          continue;
        }
        walk(c->children);
      }
    };
    walk(s.root());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("Tolvane");
  std::string path, folder;
  if (int nExit = CheckPathFolderArgs(argc, argv, "-f", "Tolvane -f PATH FOLDER", path, folder)) return nExit;
  std::string ext = ExtLower(path), err;
  // The prefix test takes in xls, xlsx, xlsm, xlsb and the like; an extension shorter than three
  // letters simply fails to match.
  bool sheet = ext.compare(0, 3, "xls") == 0 || ext == "ods";
  bool slides = ext.compare(0, 3, "ppt") == 0 || ext == "odp";
  if (!sheet && !slides) {
    Fail(path + " is not a spreadsheet or presentation");
    return 1;
  }
  std::string package = path, tmp;
  // These four are read directly. Everything else accepted above, including ods, odp and xlsb, is
  // converted first.
  bool isPackage = ext == "xlsx" || ext == "xlsm" || ext == "pptx" || ext == "pptm";
  if (!isPackage) {
    tmp = MakeTempDir("tolvane");
    if (tmp.empty()) {
      Fail("cannot make a temporary folder");
      return 1;
    }
    package = LibreOfficeConvert(path, sheet ? "xlsx:Calc MS Excel 2007 XML" : "pptx:Impress MS PowerPoint 2007 XML",
                                 tmp, err);
    if (package.empty()) {
      RemoveTree(tmp);
      Fail(err);
      return 1;
    }
  }
  ZipEntries pkg;
  std::vector<std::string> lines;
  // The reader runs only if the zip was loaded, and its kind follows the source extension, which
  // matches the format chosen for the conversion.
  bool ok = ReadZip(package, pkg, err) && (sheet ? Workbook(pkg, lines, err) : Presentation(pkg, lines, err));
  // Comes after both reading steps because the converted package lies in this folder, and before
  // the check of ok so that a failure also cleans up. An empty tmp means nothing was converted.
  if (!tmp.empty()) RemoveTree(tmp);
  if (!ok) {
    Fail(err);
    return 1;
  }
  std::string text;
  for (auto& l : lines) text += l + "\r\n";
  // The name comes from the original path, not from the converted package. A document without text
  // still produces an empty file and a zero exit code.
  std::string out = JoinPath(folder, StemOf(path) + ".txt");
  if (!WriteReplace(out, text)) {
    Fail("cannot write " + out);
    return 1;
  }
  return 0;
}
