/*
 * Runs the Word reviser on saved findings and searches the markup of the package it returns. Work
 * builds an unpacked document folder, Rec makes findings, and Work::Result saves them beside that
 * folder for ReviseDocx to read; Unzip then brings the new package back into memory. Write has to
 * run before Id, because a paragraph's id is its byte offset in the XML last written, and before a
 * revision that should succeed, because the part is read from disk. The last test uses a real
 * thesis unpacked by CDocxParser in place of the hand-made folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "Checker/CheckResults.h"
#include "foundation/ErrorMsgTable.h"
#include "foundation/FontSizeTable.h"
#include "foundation/LastError.h"
#include "Checker/ReportReviser.h"
#include "test_support.h"

using namespace lumarik_test;

namespace {

// The root element must declare the w prefix, since the elements of the generated part use it.
const char kNs[] = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The map sorts entries by name, whatever their order in the archive, and tests comparing name
// lists rely on that. A package that can't be opened gives an empty map, so a later count of its
// entries fails the test.
std::map<std::string, std::string> Unzip(const std::string& path) {
  std::map<std::string, std::string> out;
  unzFile uf = unzOpen64(path.c_str());
  if (!uf) return out;
  for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
    char name[512];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    std::string data(info.uncompressed_size, '\0');
    unzOpenCurrentFile(uf);
    // An empty entry has no byte to point at, so it isn't read; n stays 0, equals the size, and
    // the entry is still listed.
    int n = data.empty() ? 0 : unzReadCurrentFile(uf, &data[0], (unsigned)data.size());
    unzCloseCurrentFile(uf);
    // An entry that reads short is left out, so a damaged one shows up as missing instead of as
    // truncated text.
    if (n == (int)data.size()) out[name] = data;
  }
  unzClose(uf);
  return out;
}

CheckRecord Rec(uint32_t id, int offset, int field, int type, const std::string& org, const std::string& nw,
                const std::string& code = "1.5.1") {
  CheckRecord r;
  r.paraId = id;
  r.offset = offset;
  r.field = field;
  r.revisetype = type;
  r.OrgStr = org;
  r.NewStr = nw;
  r.errorno = code;
  r.errormsg = "m";
  return r;
}

// An unpacked document laid out the way the reviser looks for it: the folder named after the file
// with _unzip, and the saved result beside it. The constructor writes only the fixed parts. Until
// Write is called there is no word/document.xml, a state the refusal test uses on purpose.
struct Work {
  std::string dir, file, work, xml;
  std::vector<std::string> paras;
  explicit Work(const std::string& strFile = "report") : file(strFile) {
    dir = MakeTempDir("rev");
    work = dir + "/" + file + "_unzip";
    mkdir(work.c_str(), 0755);
    mkdir((work + "/word").c_str(), 0755);
    mkdir((work + "/_rels").c_str(), 0755);
    // A reader follows the root relationship to word/document.xml and takes its type from the
    // override here. Both are needed for the finished package to open as a Word document.
    WriteFile(work + "/[Content_Types].xml",
              "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Override PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    WriteFile(work + "/_rels/.rels",
              "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  }
  // Offset (paraId in Word mode) of paragraph k.
  uint32_t Id(size_t k) const {
    size_t n = 0;
    // Each search starts one byte past the previous hit, so paragraph k is the hit numbered k from
    // 0. The closing bracket in the pattern keeps <w:pPr> from being counted. k must name a
    // paragraph that exists.
    for (size_t i = 0; i <= k; ++i) n = xml.find("<w:p>", i == 0 ? 0 : n + 1);
    return (uint32_t)n;
  }
  // Every call changes the offsets, so ids taken from an earlier text no longer hold. The section
  // properties stay last in the body, and the notes on the whole document are expected just before
  // them.
  void Write(const std::vector<std::string>& vParas) {
    xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kNs + "><w:body>";
    for (const std::string& p : vParas) xml += p;
    xml += "<w:sectPr/></w:body></w:document>";
    WriteFile(work + "/word/document.xml", xml);
  }
  // strDocxPath is the work folder recorded inside the result; left empty, it is this object's
  // own. Passing another value gives relative spellings or a forged result. The file itself goes
  // to the same place each time, so a later call replaces the earlier findings.
  std::string Result(const std::vector<CheckRecord>& recs, const std::string& strDocxPath = "") {
    CCheckResults r;
    r.m_vecCheck = recs;
    std::string s = "<PRAXEL>\n" + r.ToXml(strDocxPath.empty() ? work : strDocxPath, file, 6, "", nullptr) + "</PRAXEL>\n";
    std::string path = dir + "/" + file + "_Check.xml";
    WriteFile(path, s);
    return path;
  }
};

// The text goes in as it is, so it must already be valid XML. The properties element is written
// even when empty; tests that need a run without one spell it out. Preserved space keeps the
// leading blank of runs such as " tail".
std::string R(const std::string& text, const std::string& rpr = "") {
  return "<w:r><w:rPr>" + rpr + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string P(const std::string& runs, const std::string& ppr = "") { return "<w:p><w:pPr>" + ppr + "</w:pPr>" + runs + "</w:p>"; }

// This checks only that the text is well-formed, not that it follows the schema. A machine without
// xmllint also gives false.
bool XmlParses(const std::string& text) {
  std::string dir = MakeTempDir("xml");
  WriteFile(dir + "/d.xml", text);
  std::string cmd = "xmllint --noout '" + dir + "/d.xml' 2>/dev/null";
  return system(cmd.c_str()) == 0;
}

}  // namespace

TEST(ReviseDocx, AppliesRecordsByFieldAndPacks) {
  Work w;
  // Paragraph 0 reads "abcdef tail" over three runs. The update of abcd therefore takes all of the
  // first run and one letter of the second, and the deletion of ef takes the rest of the second.
  w.Write({P(R("abc") + R("def") + R(" tail")),                                               // 0 text
           P(R("x", "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>") +
             R("y", "<w:rFonts w:ascii=\"Arial\" w:eastAsia=\"\xE9\xBB\x91\xE4\xBD\x93\"/>")),  // 1 font
           P(R("line"), "<w:spacing w:line=\"360\"/>"),                                         // 2 spacing
           P(R("other"), "<w:spacing w:line=\"360\"/>"),                                        // 3 untouched
           P(R("big", "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:kern w:val=\"24\"/>")),     // 4 size
           P(R("head"), "<w:pStyle w:val=\"2\"/>"),                                             // 5 level
           P(R("m") + R("2", "<w:vertAlign w:val=\"superscript\"/>") + R(" area")),            // 6 superscript
           P(R("ref entry"))});                                                                 // 7 message
  const std::string song = "\xE5\xAE\x8B\xE4\xBD\x93", hei = "\xE9\xBB\x91\xE4\xBD\x93";
  // Offsets refer to the text before any change: abcd starts at 0 and ef at 4. The update makes
  // its text one character longer, so ef has to be cut first. Line spacing is given in points and
  // stored in twentieths, so 18 matches 360 and 20 becomes 400; font sizes are already in the
  // stored half points. The record with code 14.2 is an update by type, but its new text is a
  // remark that must not replace "ref".
  std::vector<CheckRecord> recs = {
      Rec(w.Id(0), 0, FIELD_TEXT, REVISE_UPDATE, "abcd", "AB<&>"),
      Rec(w.Id(0), 4, FIELD_TEXT, REVISE_DELETE, "ef", ""),
      Rec(w.Id(1), 0, FIELD_FONT, REVISE_UPDATE, hei, song),
      Rec(w.Id(1), 0, FIELD_FONT, REVISE_UPDATE, "Arial", song),
      Rec(w.Id(2), 0, FIELD_LINE_SPACE, REVISE_UPDATE, "18", "20"),
      Rec(w.Id(4), 0, FIELD_FONTSIZE, REVISE_UPDATE, "24", "28"),
      Rec(w.Id(5), 0, FIELD_LEVEL, REVISE_UPDATE, "2", "3"),
      Rec(w.Id(6), 0, FIELD_TEXT, REVISE_UPDATE, "m<superscript>2</superscript>", "m<superscript>3</superscript>"),
      Rec(w.Id(7), 0, FIELD_TEXT, REVISE_UPDATE, "ref", "entry lacks a year", "14.2"),
      Rec(kDocumentParaId, 0, FIELD_CONTENT, REVISE_MESSAGE, "", "first <note>"),
      Rec(kDocumentParaId, 0, FIELD_CONTENT, REVISE_MESSAGE, "", "second"),
  };
  CReportReviser rev;
  CErrorMsgTable msgs;
  CFontSizeTable sizes;
  rev.SetTables(&msgs, &sizes);
  // Result runs first as the argument, so the findings are on disk when the reviser opens them.
  std::string out = rev.ReviseDocx(w.Result(recs));
  ASSERT_FALSE(out.empty()) << GetLastErrorCopy();
  EXPECT_EQ(out.rfind(w.dir + "/report_Revised_", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 5), ".docx");
  // The stamp changes with the time of the run, so only its length of 14 digits is compared, using
  // a sample name.
  EXPECT_EQ(out.size(), (w.dir + "/report_Revised_20240101120000.docx").size());

  auto entries = Unzip(out);
  ASSERT_EQ(entries.count("word/document.xml"), 1u);
  EXPECT_EQ(entries.count("[Content_Types].xml"), 1u);
  EXPECT_EQ(entries.count("_rels/.rels"), 1u);
  EXPECT_EQ(entries.size(), 3u);  // the untouched copy stays out of the package
  const std::string& doc = entries["word/document.xml"];
  EXPECT_TRUE(XmlParses(doc)) << doc;
  // Each text is a piece of exact markup long enough to tie a value to its paragraph or run. With
  // present false the piece must not occur. A leftover f, for instance, would show that ef was cut
  // at a shifted offset.
  struct Want {
    const char* what;
    std::string text;
    bool present;
  } wants[] = {
      {"update across runs, escaped", ">AB&lt;&amp;&gt;</w:t></w:r><w:r><w:rPr></w:rPr><w:t xml:space=\"preserve\"></w:t>", true},
      {"deletion from the highest offset first", "<w:t xml:space=\"preserve\">f</w:t>", false},
      {"east-Asian slot replaced", "w:eastAsia=\"" + song + "\"/>", true},
      {"missing east-Asian slot added", "<w:rFonts w:eastAsia=\"" + song + "\" w:ascii=\"Arial\"", true},
      {"ASCII slot keeps its font", "w:ascii=\"" + song + "\"", false},
      {"line spacing of its paragraph", "<w:spacing w:line=\"400\"/></w:pPr><w:r><w:rPr></w:rPr><w:t xml:space=\"preserve\">line", true},
      {"other paragraph keeps spacing", "<w:spacing w:line=\"360\"/></w:pPr><w:r><w:rPr></w:rPr><w:t xml:space=\"preserve\">other", true},
      {"size values only", "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/><w:kern w:val=\"24\"/>", true},
      {"style replaced", "<w:pStyle w:val=\"3\"/>", true},
      {"superscript as a run", "m</w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>3</w:t></w:r><w:r><w:t>", true},
      {"message is no replacement", ">ref entry<", true},
      {"document block", "<w:t>1.first &lt;note&gt;</w:t>", true},
      {"document block order", "<w:t>2.second</w:t></w:r></w:p><w:sectPr/>", true},
  };
  // The search result is compared with the flag, so one loop serves both the wanted and the
  // forbidden pieces.
  for (const Want& x : wants) EXPECT_EQ(doc.find(x.text) != std::string::npos, x.present) << x.what << "\n" << doc;
  EXPECT_EQ(doc.find("entry lacks a year"), std::string::npos);

  // A second revision starts again from the part as the check left it.
  std::string first = doc;
  // The result file from the first run is used again as it stands. Revising the already revised
  // part would not find abcd and would add the notes a second time, so equal parts rule that out.
  std::string out2 = rev.ReviseDocx(w.dir + "/report_Check.xml");
  ASSERT_FALSE(out2.empty());
  EXPECT_EQ(Unzip(out2)["word/document.xml"], first);
}

// python3-docx opens the package (the check a user's Word makes first); skipped without it.
bool DocxOpens(const std::string& path, std::string& strWhy) {
  // Debian's python3-docx lives beside the system interpreter.
  const std::string py = FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // A missing library counts as success, with the reason left in strWhy. Callers that test only
  // the return value therefore pass without having opened the package.
  if (system((py + " -c 'import docx' >/dev/null 2>&1").c_str()) != 0) {
    strWhy = "python3-docx absent";
    return true;
  }
  // A package that can't be opened raises an exception in the script, which ends with a non-zero
  // status. Its traceback is sent to standard output so that it lands in strWhy.
  std::string cmd = py + " -c 'import docx,sys; docx.Document(sys.argv[1])' '" + path + "' 2>&1";
  FILE* fp = popen(cmd.c_str(), "r");
  char buf[512];
  while (fp && fgets(buf, sizeof buf, fp)) strWhy += buf;
  // The status is known only once the pipe is closed; zero means that the script ran to its end.
  return fp && pclose(fp) == 0;
}

// A font or size that the runs take from the paragraph's style is written on each text run, in the
// place the schema gives it among the run's properties.
TEST(ReviseDocx, StyleFontAndSizeGoOnTheRuns) {
  Work w;
  const std::string song = "\xE5\xAE\x8B\xE4\xBD\x93";
  // The first paragraph has four kinds of run: without properties, with properties on both sides
  // of where a size belongs, with a theme font, and with a self-closed properties element. The
  // second paragraph has no record and must stay as it is.
  w.Write({P("<w:r><w:t>bare</w:t></w:r>" + R("coloured", "<w:b/><w:color w:val=\"FF0000\"/><w:u w:val=\"single\"/>") +
             R("themed", "<w:rFonts w:eastAsiaTheme=\"minorEastAsia\" w:hint=\"eastAsia\"/>") +
             "<w:r><w:rPr/><w:t>empty</w:t></w:r>",
             "<w:pStyle w:val=\"2\"/>"),
           P(R("untouched"))});
  // Neither the old font nor the size 32 occurs in the runs, because they come from style 2. There
  // is no value to replace, so the new ones have to be added.
  std::vector<CheckRecord> recs = {
      Rec(w.Id(0), 0, FIELD_FONT, REVISE_UPDATE, "\xE9\xBB\x91\xE4\xBD\x93", song),
      Rec(w.Id(0), 0, FIELD_FONTSIZE, REVISE_UPDATE, "32", "28"),
  };
  CReportReviser rev;
  CErrorMsgTable msgs;
  CFontSizeTable sizes;
  rev.SetTables(&msgs, &sizes);
  std::string out = rev.ReviseDocx(w.Result(recs));
  ASSERT_FALSE(out.empty()) << GetLastErrorCopy();
  const std::string doc = Unzip(out)["word/document.xml"];
  ASSERT_TRUE(XmlParses(doc)) << doc;
  const std::string fonts = "<w:rFonts w:eastAsia=\"" + song + "\"/>";
  // {F} stands for a whole font element and {S} for the font name alone. The schema fixes the
  // order: fonts come before bold, and size goes after colour and before underline. The themed run
  // keeps its own font element and its hint, with only the theme attribute exchanged.
  const char* wants[] = {
      "<w:r><w:rPr>{F}<w:sz w:val=\"28\"/></w:rPr><w:t>bare</w:t>",
      "<w:rPr>{F}<w:b/><w:color w:val=\"FF0000\"/><w:sz w:val=\"28\"/><w:u w:val=\"single\"/></w:rPr>",
      "<w:rPr><w:rFonts w:eastAsia=\"{S}\" w:hint=\"eastAsia\"/><w:sz w:val=\"28\"/></w:rPr>",
      "<w:rPr>{F}<w:sz w:val=\"28\"/></w:rPr><w:t>empty</w:t>",
      "<w:rPr></w:rPr><w:t xml:space=\"preserve\">untouched",
  };
  for (std::string x : wants) {
    // The text put in contains no placeholder, so each loop ends once the last one has been
    // replaced.
    for (size_t n; (n = x.find("{F}")) != std::string::npos;) x.replace(n, 3, fonts);
    for (size_t n; (n = x.find("{S}")) != std::string::npos;) x.replace(n, 3, song);
    EXPECT_NE(doc.find(x), std::string::npos) << x << "\n" << doc;
  }
  // In WordprocessingML a theme attribute takes precedence over the plain one beside it. Had it
  // stayed, the new font would have no effect.
  EXPECT_EQ(doc.find("eastAsiaTheme"), std::string::npos);
}

// Whatever form the check was given the document's path in, the package's entries are named
// relative to the work folder and the package opens.
TEST(ReviseDocx, EntriesNamedRelativeToTheWorkFolder) {
  Work w("a");
  w.Write({P(R("abc"))});
  std::string sub = w.dir + "/x";
  mkdir(sub.c_str(), 0755);
  // The last part of the temporary folder's name lets a path climb out of x and its parent and
  // come back down: "../../" + base + "/a_unzip".
  const std::string base = w.dir.substr(w.dir.rfind('/') + 1);
  // docxPath is the folder as the check would have recorded it, and result is the path handed to
  // the reviser. Both are resolved from cwd.
  struct Form {
    const char* what;
    std::string cwd, docxPath, result;
  } forms[] = {
      {"./a.docx", w.dir, "./a_unzip", "./a_Check.xml"},
      {"a.docx", w.dir, "a_unzip", "a_Check.xml"},
      {"../x/a.docx", sub, "../../" + base + "/a_unzip", "../../" + base + "/a_Check.xml"},
      {"absolute", sub, w.work, w.dir + "/a_Check.xml"},
  };
  for (const Form& f : forms) {
    // All forms share one work folder, so each revision must start from the unrevised text; after
    // the first one the part holds aBc and no b. The record gives offset 0 although b is at 1: the
    // text is looked for from the offset onwards.
    w.Result({Rec(w.Id(0), 0, FIELD_TEXT, REVISE_UPDATE, "b", "B")}, f.docxPath);
    std::string out;
    {
      // The change of directory ends with this block, so a relative result is made absolute before
      // the checks that follow.
      ScopedChdir cd(f.cwd);
      CReportReviser rev;
      out = rev.ReviseDocx(f.result);
      ASSERT_FALSE(out.empty()) << f.what << ": " << GetLastErrorCopy();
      if (out[0] != '/') out = f.cwd + "/" + out;
    }
    auto entries = Unzip(out);
    std::vector<std::string> names;
    for (const auto& kv : entries) names.push_back(kv.first);
    // The expected names are in the byte order of the map: the bracket, then the underscore, then
    // the letter w.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}))
        << f.what << " " << out;
    EXPECT_NE(entries["word/document.xml"].find(">aBc<"), std::string::npos) << f.what;
    std::string why;
    EXPECT_TRUE(DocxOpens(out, why)) << f.what << ": " << why;
    // Removing the package leaves the folder without results of earlier forms.
    remove(out.c_str());
    sleep(1);  // the next package gets a later stamp
  }
}

TEST(ReviseDocx, NamesAndRefusals) {
  {
    // The input is itself a revised file. Its old stamp must give way to the new one, or names
    // would grow with each revision.
    Work w("report_Revised_20240101120000");
    w.Write({P(R("abc"))});
    CReportReviser rev;
    std::string out = rev.ReviseDocx(w.Result({Rec(w.Id(0), 0, FIELD_TEXT, REVISE_UPDATE, "b", "B")}));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.rfind(w.dir + "/report_Revised_", 0), 0u);
    // The second search starts just past the first hit, so finding nothing means that the marker
    // occurs once.
    EXPECT_EQ(out.find("_Revised_", out.find("_Revised_") + 1), std::string::npos) << out;
  }
  {
    // A forged result naming a folder elsewhere is refused and nothing is touched.
    Work w;
    Work other;
    other.Write({P(R("abc"))});
    std::string before = ReadFile(other.work + "/word/document.xml");
    CReportReviser rev;
    // The result lies in w's folder but names other's work folder. The record fits other's text,
    // so only the check on the location can stop it.
    std::string result = w.Result({Rec(other.Id(0), 0, FIELD_TEXT, REVISE_UPDATE, "b", "B")}, other.work);
    EXPECT_EQ(rev.ReviseDocx(result), "");
    EXPECT_NE(GetLastErrorCopy().find("names files elsewhere"), std::string::npos);
    EXPECT_EQ(ReadFile(other.work + "/word/document.xml"), before);
    // A kept original would show that the reviser had started work in the foreign folder before
    // refusing.
    EXPECT_FALSE(FileExists(other.work + "/" + CReportReviser::kOriginalPartName));
  }
  {
    Work w;
    CReportReviser rev;
    EXPECT_EQ(rev.ReviseDocx(w.dir + "/none_Check.xml"), "");
    // Write was never called on this Work, so the result can be read but word/document.xml can't.
    EXPECT_EQ(rev.ReviseDocx(w.Result({})), "");  // no document part
    EXPECT_NE(GetLastErrorCopy().find("Failed read file"), std::string::npos);
  }
}

#include "Docx/DocxParser.h"

TEST(ReviseDocx, SharedThesisRevisedPackageOpens) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  SetProgressOutput(false);
  std::string dir = MakeTempDir("revshared");
  std::string input = dir + "/thesis.docx";
  WriteFile(input, ReadFile(SharedTestData() + "/hust_ssm_thesis.docx"));
  CDocxParser doc;
  ASSERT_EQ(doc.UnzipDocx(input), 1) << GetLastErrorCopy();
  ASSERT_EQ(doc.ParseDocumentXml(6, ""), 1);
  // This is the part before revision; the deletion is judged against it at the end.
  std::string xml = ReadFile(doc.docxPath + "/word/document.xml");
  // Three body paragraphs with plain text of some length; their paraIds are their offsets in the part.
  std::vector<const ParaInfo*> picked;
  for (const ParaInfo& p : doc.m_vecParagraph) {
    // Sizes are in bytes, so 40 is some thirteen Chinese characters. Text containing "<" carries
    // inline tags such as superscript and would not match the part literally.
    if (p.level != 0 || p.text.size() < 40 || p.text.find('<') != std::string::npos) continue;
    if (xml.compare(p.paraId, 4, "<w:p") != 0) continue;
    // The first 12 bytes must stand in one piece before the paragraph ends, not split over runs. A
    // failed search gives the largest value, so such a paragraph is passed over too.
    if (xml.find(p.text.substr(0, 12), p.paraId) > xml.find("</w:p>", p.paraId)) continue;
    picked.push_back(&p);
    if (picked.size() == 3) break;
  }
  ASSERT_EQ(picked.size(), 3u);
  // One record for each kind of change. For the insertion the old text isn't removed but marks the
  // place where the new text goes.
  std::vector<CheckRecord> recs = {
      Rec(picked[0]->paraId, 0, FIELD_TEXT, REVISE_UPDATE, picked[0]->text.substr(0, 12), "REVISED<one>&"),
      Rec(picked[1]->paraId, 0, FIELD_TEXT, REVISE_INSERT, picked[1]->text.substr(0, 12), "INSERTED-TWO "),
      Rec(picked[2]->paraId, 0, FIELD_TEXT, REVISE_DELETE, picked[2]->text.substr(0, 12), ""),
      Rec(kDocumentParaId, 0, FIELD_CONTENT, REVISE_MESSAGE, "", "DOCUMENT-LEVEL-NOTE"),
  };
  CCheckResults r;
  r.m_vecCheck = recs;
  std::string result = dir + "/thesis_Check.json";
  // Here the findings are saved as JSON, where the hand-made tests save XML; ReviseDocx is given
  // either through the same call.
  std::string text = r.ToJson(doc.docxPath, doc.docxFile, 6, "", &doc);
  WriteFile(result, text);
  CReportReviser rev;
  std::string out = rev.ReviseDocx(result);
  ASSERT_FALSE(out.empty()) << GetLastErrorCopy();
  auto entries = Unzip(out);
  ASSERT_EQ(entries.count("word/document.xml"), 1u);
  // A real document also has styles, settings and other parts, and the package must carry those
  // along with the changed one.
  EXPECT_GT(entries.size(), 5u);
  const std::string& part = entries["word/document.xml"];
  EXPECT_TRUE(XmlParses(part));
  for (const char* s : {"REVISED&lt;one&gt;&amp;", "INSERTED-TWO ", "DOCUMENT-LEVEL-NOTE"})
    EXPECT_NE(part.find(s), std::string::npos) << s;
  auto count = [](const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  };
  std::string deleted = picked[2]->text.substr(0, 12);
  // The deleted words may also stand elsewhere in the thesis, so their absence can't be demanded.
  // Exactly one occurrence fewer shows that only the chosen one went.
  EXPECT_EQ(count(xml, deleted), count(part, deleted) + 1);
  // The conversion is an extra. Without LibreOffice the test ends here and keeps the result of the
  // checks above.
  if (system("command -v soffice >/dev/null 2>&1") != 0) return;
  std::string pdfDir = MakeTempDir("revpdf");
  // A separate profile keeps this run apart from a LibreOffice that is already open, which could
  // otherwise take over the request. The time limit in the command stops a conversion that hangs.
  std::string profile = MakeTempDir("lo");
  std::string cmd = "timeout 300 soffice -env:UserInstallation=file://" + profile +
                    " --headless --convert-to pdf --outdir '" + pdfDir + "' '" + out + "' >/dev/null 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0);
  std::string name = out.substr(out.rfind('/') + 1);
  // The converter keeps the input's name and changes the ending, so the five characters of ".docx"
  // are cut off first.
  EXPECT_TRUE(FileExists(pdfDir + "/" + name.substr(0, name.size() - 5) + ".pdf"));
}
