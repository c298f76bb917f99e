// The template store: import, find, fallback, re-import, edit, delete, lists, reloads, damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <json/json.h>

#include <fstream>

#include "Checker/DocTemplateStore.h"
#include "foundation/LastError.h"
#include "bounded_run.h"
#include "template_fixture.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

Json::Value ParseJson(const std::string& s) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  Json::Value v;
  std::string err;
  EXPECT_TRUE(r->parse(s.data(), s.data() + s.size(), &v, &err)) << err << "\n" << s;
  return v;
}

class TemplateStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("tstore");
    folder = dir + "/Data/template";
    sample = template_test::MakeSample(dir, "sample.docx", template_test::ThesisLines());
    ASSERT_FALSE(sample.empty());
  }
  std::string Org(CDocTemplateStore& s, int i) { return ParseJson(s.GetTemplate(i))["zmt_organization"].asString(); }
  std::string dir, folder, sample;
};

TEST_F(TemplateStore, EmptyStore) {
  CDocTemplateStore store(folder);
  EXPECT_EQ(store.GetCount(), 0);
  EXPECT_EQ(store.FindTemplate(6, "a", "b", "c", false), -1);
  EXPECT_EQ(store.GetTemplate(0), "");
  CTemplateFormat f;
  EXPECT_EQ(store.LoadBestTemplate(6, "", "", "", f), -1);
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_EQ(store.Save(), 0);  // nothing changed, nothing written
  EXPECT_FALSE(FileExists(folder + "/docTemplate.index"));
}

TEST_F(TemplateStore, FindStrictFallbackAndStarArea) {
  CDocTemplateStore store(folder);
  ASSERT_EQ(store.ImportTemplate(2, "*", "*", "*", sample), 0) << GetLastErrorCopy();
  ASSERT_EQ(store.ImportTemplate(2, "A", "*", "*", sample), 1);
  ASSERT_EQ(store.ImportTemplate(6, "A", "X", "Y", sample), 2);
  ASSERT_EQ(store.Save(), 1);
  struct Case {
    int type;
    const char *org, *area, *arg;
    bool strict;
    int expected;
  } cases[] = {
      {2, "Nobody", "", "", false, 0},   // no template names the organization: "*"
      {2, "A", "Unnamed", "Q", false, 1},  // area and argument fall back to "*" inside A
      {2, "A", "*", "*", true, 1},
      {2, "Nobody", "", "", true, -1},   // strict: no replacement
      {6, "A", "X", "Y", false, 2},
      {6, "A", "X", "Other", false, -1},  // "Other" falls to "*", which A's type-6 template does not have
      {7, "A", "*", "*", false, 1},      // no type-7 template: the organization list
      {-3, "Nobody", "*", "*", false, 0},  // no type list, organization "*": its list
  };
  for (const Case& c : cases)
    EXPECT_EQ(store.FindTemplate(c.type, c.org, c.area, c.arg, c.strict), c.expected)
        << c.type << " " << c.org << " " << c.area << " " << c.arg << " " << c.strict;
  CTemplateFormat f;
  EXPECT_EQ(store.LoadBestTemplate(9, "A", "X", "Q", f), -1);  // nothing fits: the first template
  EXPECT_FALSE(f.IsEmpty());
}

TEST_F(TemplateStore, EmptyValuesAreValuesOfTheirOwn) {
  CDocTemplateStore store(folder);
  ASSERT_EQ(store.ImportTemplate(6, "*", "*", "*", sample), 0);
  ASSERT_EQ(store.ImportTemplate(6, "", "", "", sample), 1);
  store.Save();
  EXPECT_EQ(store.FindTemplate(6, "", "", "", true), 1);
  EXPECT_EQ(store.FindTemplate(6, "Somebody", "Some", "Thing", false), 0);
  Json::Value v = ParseJson(store.GetTemplate(1));
  EXPECT_EQ(v["zmt_organization"].asString(), "");
  EXPECT_EQ(v["docReportType"].asString(), "6");
  EXPECT_NE(v["zmt_format"].asString().find("<DocTemplate><DocFormat>"), std::string::npos);
}

// A newline, a tab or a doubled blank in a value used to be saved under an id that the next load
// could not find again: the whole store then failed to load and the next import wrote an empty one.
TEST_F(TemplateStore, ValuesTheStoreCannotHoldAreRefusedBeforeWriting) {
  {
    CDocTemplateStore store(folder);
    ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
    ASSERT_EQ(store.Save(), 1);
  }
  const std::string before = ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.pdat") +
                             ReadFile(folder + "/docTemplate.wordlist") + ReadFile(folder + "/docTemplate.dat");
  const char* const kBad[] = {"Org\nX", "Org\tX", "Org\rX", "Org  X", "\x1f", "\x7f"};
  for (const char* bad : kBad) {
    for (int field = 0; field < 3; ++field) {
      std::string v[3] = {"B", "*", "*"};
      v[field] = bad;
      CDocTemplateStore store(folder);
      EXPECT_EQ(store.ImportTemplate(6, v[0], v[1], v[2], sample), -1) << field << " " << bad;
      EXPECT_NE(GetLastErrorCopy().find("Template"), std::string::npos) << GetLastErrorCopy();
      EXPECT_EQ(store.EditTemplate(0, 6, v[0], v[1], v[2], sample), -1) << field << " " << bad;
      store.Save();
    }
  }
  EXPECT_EQ(ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.pdat") +
                ReadFile(folder + "/docTemplate.wordlist") + ReadFile(folder + "/docTemplate.dat"),
            before);
  CDocTemplateStore store(folder);
  EXPECT_EQ(store.Load(), 1);
  EXPECT_EQ(store.GetCount(), 1);
  // Ordinary values with single blanks and Chinese text still go in.
  EXPECT_EQ(store.ImportTemplate(6, "North University", "计算机 科学", "x-y", sample), 1) << GetLastErrorCopy();
  EXPECT_EQ(store.Save(), 1);
  CDocTemplateStore again(folder);
  EXPECT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.FindTemplate(6, "North University", "计算机 科学", "x-y", true), 1);
}

// Template files that exist but fail to load are never replaced by a store holding only the new
// template, and template choice says why it has none.
TEST_F(TemplateStore, AStoreThatFailsToLoadIsLeftAsItIs) {
  {
    CDocTemplateStore store(folder);
    ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
    ASSERT_EQ(store.ImportTemplate(7, "B", "*", "*", sample), 1);
    ASSERT_EQ(store.Save(), 1);
  }
  const std::string index = ReadFile(folder + "/docTemplate.index");
  ASSERT_TRUE(WriteFile(folder + "/docTemplate.index", index.substr(0, 30)));
  const std::string damaged = ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.pdat") +
                              ReadFile(folder + "/docTemplate.wordlist") + ReadFile(folder + "/docTemplate.dat");
  CDocTemplateStore store(folder);
  EXPECT_TRUE(store.LoadFailed());
  EXPECT_EQ(store.ImportTemplate(6, "C", "*", "*", sample), -1);
  EXPECT_NE(GetLastErrorCopy().find("could not be read"), std::string::npos) << GetLastErrorCopy();
  EXPECT_EQ(store.EditTemplate(0, 6, "C", "*", "*", sample), -1);
  EXPECT_EQ(store.DeleteTemplate(0), -1);
  EXPECT_EQ(store.CompactData(), -3);
  store.Save();
  CTemplateFormat f;
  EXPECT_EQ(store.LoadBestTemplate(6, "A", "", "", f), -1);
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_NE(GetLastErrorCopy().find("no template for this check"), std::string::npos) << GetLastErrorCopy();
  EXPECT_EQ(ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.pdat") +
                ReadFile(folder + "/docTemplate.wordlist") + ReadFile(folder + "/docTemplate.dat"),
            damaged);
  // Mended files load again.
  ASSERT_TRUE(WriteFile(folder + "/docTemplate.index", index));
  EXPECT_EQ(store.Load(), 1);
  EXPECT_FALSE(store.LoadFailed());
  EXPECT_EQ(store.GetCount(), 2);
}

// A sample with tables nested 100,000 deep once made the import hang; it now ends, and the store
// stays as it was.
TEST_F(TemplateStore, DeeplyNestedSampleEnds) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<w:tbl><w:tr><w:tc>";
  for (int i = 0; i < 100000; ++i) deep += "</w:tc></w:tr></w:tbl>";
  const std::string bad = word_test::Pkg(dir, "deep.docx",
                                         {{"[Content_Types].xml", "<Types/>"},
                                          {"word/document.xml", word_test::Document(deep)},
                                          {"word/styles.xml", word_test::Styles("")},
                                          {"word/_rels/document.xml.rels", word_test::Rels("")}});
  CDocTemplateStore store(folder);
  ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
  ASSERT_EQ(store.Save(), 1);
  lumarik_test::RunBounded("importing a deeply nested sample", 240,
                           [&] { store.ImportTemplate(6, "B", "*", "*", bad); });
  store.Save();
  EXPECT_EQ(store.FindTemplate(6, "A", "*", "*", true), 0);
  CDocTemplateStore again(folder);
  EXPECT_EQ(again.Load(), 1);
}

TEST_F(TemplateStore, ReimportKeepsIndexAndCompacts) {
  CDocTemplateStore store(folder);
  ASSERT_EQ(store.ImportTemplate(6, "A", "B", "C", sample), 0);
  ASSERT_EQ(store.ImportTemplate(6, "D", "B", "C", sample), 1);
  store.Save();
  struct stat st1;
  ASSERT_EQ(stat((folder + "/docTemplate.dat").c_str(), &st1), 0);
  ASSERT_EQ(store.ImportTemplate(6, "A", "B", "C", sample), 0);
  store.Save();
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_TRUE(FileExists(folder + "/docTemplate2.dat"));
  struct stat st2;
  ASSERT_EQ(stat((folder + "/docTemplate.dat").c_str(), &st2), 0);
  EXPECT_EQ(st2.st_size, st1.st_size);  // the replaced text is gone
  EXPECT_EQ(ReadFile(folder + "/docTemplate.dat"), ReadFile(folder + "/docTemplate2.dat"));
  EXPECT_EQ(Org(store, 0), "A");
  EXPECT_EQ(Org(store, 1), "D");
}

TEST_F(TemplateStore, DeleteRenumbersAndReloadReadsTheSame) {
  {
    CDocTemplateStore store(folder);
    ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
    ASSERT_EQ(store.ImportTemplate(7, "B", "*", "*", sample), 1);
    store.Save();
    EXPECT_EQ(store.DeleteTemplate(0), 0);
    EXPECT_EQ(store.DeleteTemplate(0), -1);  // already deleted
    store.Save();
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(Org(store, 0), "B");
  }
  CDocTemplateStore again(folder);
  EXPECT_EQ(again.Load(), 1);
  EXPECT_EQ(again.GetCount(), 1);
  EXPECT_EQ(again.FindTemplate(7, "B", "x", "y", false), 0);
  EXPECT_EQ(Org(again, 0), "B");
  EXPECT_EQ(again.DeleteTemplate(5), -1);
}

TEST_F(TemplateStore, EditOnAFreshlyLoadedStore) {
  {
    CDocTemplateStore store(folder);
    ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
    store.Save();
  }
  CDocTemplateStore store(folder);
  EXPECT_EQ(store.EditTemplate(3, 6, "Z", "*", "*", sample), -1);
  EXPECT_EQ(store.EditTemplate(0, 7, "Z", "*", "*", sample), 0);
  store.Save();
  CDocTemplateStore again(folder);
  EXPECT_EQ(Org(again, 0), "Z");
  EXPECT_EQ(again.FindTemplate(7, "Z", "", "", false), 0);
  EXPECT_EQ(again.FindTemplate(6, "A", "", "", true), -1);
}

TEST_F(TemplateStore, ListWithDuplicates) {
  CDocTemplateStore store(folder);
  ASSERT_GE(store.ImportTemplate(3, "O", "Y", "X", sample), 0);
  ASSERT_GE(store.ImportTemplate(3, "O", "", "X", sample), 0);
  ASSERT_GE(store.ImportTemplate(4, "O", "W", "V", sample), 0);
  store.Save();
  Json::Value v = ParseJson(store.GetTemplateList(3, "O"));
  EXPECT_EQ(v["ArguCount"].asInt(), 1);
  EXPECT_EQ(v["AreaCount"].asInt(), 1);
  EXPECT_EQ(v["ArguList"][0]["argu"].asString(), "X");
  EXPECT_EQ(v["AreaList"][0]["area"].asString(), "Y");
  Json::Value none = ParseJson(store.GetTemplateList(3, "Nobody"));
  EXPECT_EQ(none["ArguCount"].asInt(), 0);
}

TEST_F(TemplateStore, RefusalsLeaveTheFilesAsTheyWere) {
  CDocTemplateStore store(folder);
  ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
  store.Save();
  const std::string before = ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.dat");
  ASSERT_TRUE(WriteFile(dir + "/plain.docx", "this is not a package"));
  EXPECT_EQ(store.ImportTemplate(6, "B", "*", "*", dir + "/plain.docx"), -1);
  EXPECT_NE(GetLastErrorCopy().find("Fail read template doc file " + dir + "/plain.docx"), std::string::npos);
  EXPECT_EQ(store.ImportTemplate(20, "B", "*", "*", sample), -1);
  EXPECT_EQ(store.ImportTemplate(-1, "B", "*", "*", sample), -1);
  EXPECT_EQ(store.EditTemplate(0, 25, "B", "*", "*", sample), -1);
  store.Save();
  EXPECT_EQ(ReadFile(folder + "/docTemplate.index") + ReadFile(folder + "/docTemplate.dat"), before);
  EXPECT_EQ(store.GetCount(), 1);
}

TEST_F(TemplateStore, DamagedFilesFailCleanly) {
  {
    CDocTemplateStore store(folder);
    ASSERT_EQ(store.ImportTemplate(6, "A", "*", "*", sample), 0);
    ASSERT_EQ(store.ImportTemplate(7, "B", "*", "*", sample), 1);
    store.Save();
  }
  const std::string index = ReadFile(folder + "/docTemplate.index");
  const std::string pdat = ReadFile(folder + "/docTemplate.pdat");
  const std::string dat = ReadFile(folder + "/docTemplate.dat");
  std::string huge = index;
  huge[7] = '\x7f';  // N far beyond the file
  std::string badBucket = index;
  badBucket[8 + 48 * 2 + 8 + 8] = '\x7f';  // first bucket's start outside the posting list
  std::string badOffset = index;
  badOffset[8 + 8 + 7] = '\x40';  // first record's text far beyond "docTemplate.dat"
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    int expected;
  } cases[] = {
      {"truncated index", "docTemplate.index", index.substr(0, 30), -3},
      {"huge record count", "docTemplate.index", huge, -3},
      {"bucket out of range", "docTemplate.index", badBucket, -3},
      {"text offset out of range", "docTemplate.index", badOffset, -3},
      {"garbage dictionary", "docTemplate.pdat", "garbage", -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(folder + "/docTemplate.index", index));
    ASSERT_TRUE(WriteFile(folder + "/docTemplate.pdat", pdat));
    ASSERT_TRUE(WriteFile(folder + "/" + c.file, c.bytes));
    CDocTemplateStore store(folder);
    EXPECT_EQ(store.Load(), c.expected) << c.name;
    EXPECT_EQ(store.GetCount(), 0) << c.name;
    EXPECT_EQ(store.FindTemplate(6, "A", "", "", false), -1) << c.name;
    EXPECT_NE(GetLastErrorCopy().find("Fail reading file "), std::string::npos) << c.name;
  }
  EXPECT_EQ(ReadFile(folder + "/docTemplate.dat"), dat);  // loading never rewrites the texts
}

}  // namespace
