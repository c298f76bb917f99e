// Brimvex hx PATH: turns a Word or WPS file into the Word package NAME.docx beside
// it (NAME.docx itself is left as it is; other packages such as Report.DOCX or
// a.docm are copied to it) and writes the package's HTML rendering as NAME.htm.
#include <sys/stat.h>
#include <unistd.h>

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
  std::string docx = JoinPath(folder, stem + ".docx");
  std::string err;
  bool package = ext == "docx" || ext == "docm" || ext == "dotx" || ext == "dotm";
  struct stat a, b;
  bool same = stat(path.c_str(), &a) == 0 && stat(docx.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (same) {
    // NAME.docx itself: rendered as it is and never rewritten.
  } else if (package) {
    // Report.DOCX, a.docm, a template: the same package under NAME.docx, as a document.
    if (!MayWriteConverted(docx, BaseName(path), err)) {
      Fail(err);
      return 1;
    }
    ZipEntries e;
    if (!ReadZip(path, e, err)) {
      Fail(err);
      return 1;
    }
    if (const std::string* ct = FindEntry(e, "[Content_Types].xml")) {
      std::string t = *ct;
      for (const char* from : {"application/vnd.ms-word.document.macroEnabled.main+xml",
                               "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
                               "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"})
        for (size_t k; (k = t.find(from)) != std::string::npos;)
          t.replace(k, std::strlen(from), "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
      SetEntry(e, "[Content_Types].xml", t);
    }
    AddSourceMarker(e, BaseName(path));
    std::string staged = docx + ".part" + std::to_string(getpid());
    if (!WriteZip(staged, e, err) || std::rename(staged.c_str(), docx.c_str()) != 0) {
      std::remove(staged.c_str());
      Fail(err.empty() ? "cannot write " + docx : err);
      return 1;
    }
  } else if (ext.compare(0, 3, "doc") == 0 || ext.compare(0, 3, "wps") == 0 || ext == "dot" || ext == "wpt" ||
             ext == "rtf" || ext == "odt") {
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
  brimvex::KeepPartsAtExit();  // and _exit below: nothing is freed piece by piece
  if (!brimvex::RenderHtml(pkg, folder, stem, err)) {
    Fail(err);
    std::fflush(nullptr);
    _exit(1);
  }
  // Everything is written and in place: freeing the package's megabytes one by one would only delay
  // the parent that waits for this process.
  std::fflush(nullptr);
  _exit(0);
}
