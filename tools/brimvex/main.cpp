// Brimvex hx PATH: turns a Word or WPS file into a Word package beside it (a
// package is left as it is) and writes the package's HTML rendering as NAME.htm.
#include <cstdio>
#include <cstring>
#include <string>

#include "ConvKit.h"
#include "Render.h"

using namespace convkit;

int main(int argc, char** argv) {
  SetProgramName("Brimvex");
  if (argc != 3 || std::strcmp(argv[1], "hx") != 0) {
    Fail("usage: Brimvex hx PATH");
    return 2;
  }
  std::string path = AbsPath(argv[2]);
  if (!FileExists(path)) {
    Fail("cannot open file " + path);
    return 1;
  }
  std::string folder = DirName(path), stem = StemOf(path), ext = ExtLower(path);
  std::string docx = path;
  std::string err;
  if (ext == "docx" || ext == "docm" || ext == "dotx" || ext == "dotm") {
    // A package is rendered as it is and never rewritten.
  } else if (ext == "doc" || ext == "dot" || ext == "wps" || ext == "wpt" || ext == "rtf" || ext == "odt") {
    docx = JoinPath(folder, stem + ".docx");
    if (!MayWriteConverted(docx, BaseName(path), err)) {
      Fail(err);
      return 1;
    }
    std::string tmp = MakeTempDir("brimvex");
    if (tmp.empty()) {
      Fail("cannot make a temporary folder");
      return 1;
    }
    std::string produced = LibreOfficeConvert(path, "docx:MS Word 2007 XML", tmp, err);
    bool ok = !produced.empty() && StampAndPlace(produced, docx, BaseName(path), err);
    RemoveTree(tmp);
    if (!ok) {
      Fail(err);
      return 1;
    }
  } else {
    Fail(path + " is not a Word or WPS file");
    return 1;
  }
  ZipEntries pkg;
  if (!ReadZip(docx, pkg, err)) {
    Fail(err);
    return 1;
  }
  if (!brimvex::RenderHtml(pkg, folder, stem, err)) {
    Fail(err);
    return 1;
  }
  return 0;
}
