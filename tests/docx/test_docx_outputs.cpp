// Where the import writes its outputs: only into the input's folder, never over a file of the
// user's (only over its own earlier outputs), and no work files left for texts from memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CodeTrans/EncodingModel.h"
#include "Docx/DocxParser.h"
#include "foundation/LastError.h"
#include "foundation/TextUtil.h"
#include "test_support.h"

using lumarik_test::FileExists;
using lumarik_test::MakeTempDir;
using lumarik_test::ReadFile;
using lumarik_test::WriteFile;

namespace {

class DocxOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("outputs");
    engine = dir + "/Data";
    ASSERT_EQ(mkdir(engine.c_str(), 0755), 0);
    SetDocEngineFolder(engine);
    const std::string strModel = lumarik_test::DataRoot() + "/Data/CodeTrans.model";
    if (FileExists(strModel)) LoadEncodingModel(strModel);
  }
  void TearDown() override { SetDocEngineFolder(""); }
  std::string dir, engine;
};

// A user's own files named like the outputs of doc.txt stay as they are; the outputs take the
// "_out" names, and a second import replaces those (its own) without a third name.
TEST_F(DocxOutputs, UserFilesUnderOutputNamesAreKept) {
  ASSERT_TRUE(WriteFile(dir + "/doc.txt", "标题\n正文一行\n"));
  const char* const kUser[] = {"doc_0.htm", "doc.json", "doc_Content.json", "doc.xml"};
  for (const char* p : kUser) ASSERT_TRUE(WriteFile(dir + "/" + p, std::string("mine: ") + p));
  for (int nRound = 0; nRound < 2; ++nRound) {
    CDocxParser doc;
    ASSERT_EQ(doc.ImportFile(dir + "/doc.txt", "", 0, 1), 1) << GetLastErrorCopy();
    for (const char* p : kUser) EXPECT_EQ(ReadFile(dir + "/" + p), std::string("mine: ") + p) << p;
    EXPECT_NE(ReadFile(dir + "/doc_0_out.htm").find("正文一行"), std::string::npos);
    EXPECT_TRUE(IsOurOutput(dir + "/doc_out.json"));
    EXPECT_FALSE(FileExists(dir + "/doc_out_out.json"));
    // The reload of the result finds the outputs it wrote.
    CDocxParser again;
    EXPECT_NE(again.LoadDocResult(dir + "/doc_out.json"), 0) << GetLastErrorCopy();
    ASSERT_EQ(again.m_vecParagraph.size(), 2u);
    EXPECT_EQ(again.m_vecParagraph[1].text, "正文一行");
  }
}

// Without files of the user's the outputs keep their plain names and a second import replaces them.
TEST_F(DocxOutputs, EarlierOutputsAreReplacedInPlace) {
  ASSERT_TRUE(WriteFile(dir + "/doc.txt", "第一版\n"));
  CDocxParser first;
  ASSERT_EQ(first.ImportFile(dir + "/doc.txt", "", 0, 1), 1);
  ASSERT_TRUE(IsOurOutput(dir + "/doc.json"));
  ASSERT_TRUE(WriteFile(dir + "/doc.txt", "第二版\n"));
  CDocxParser second;
  ASSERT_EQ(second.ImportFile(dir + "/doc.txt", "", 0, 1), 1);
  EXPECT_FALSE(FileExists(dir + "/doc_out.json"));
  CDocxParser reload;
  ASSERT_NE(reload.LoadDocResult(dir + "/doc.json"), 0) << GetLastErrorCopy();
  ASSERT_EQ(reload.m_vecParagraph.size(), 1u);
  EXPECT_EQ(reload.m_vecParagraph[0].text, "第二版");
}

// A link under an output's name is not followed, and when the "_out" name is a link as well,
// nothing is written there.
TEST_F(DocxOutputs, LinksUnderOutputNamesAreNotFollowed) {
  ASSERT_TRUE(WriteFile(dir + "/outside.txt", "keep"));
  ASSERT_TRUE(WriteFile(dir + "/outside2.txt", "keep too"));
  ASSERT_TRUE(WriteFile(dir + "/doc.txt", "正文\n"));
  ASSERT_EQ(symlink((dir + "/outside.txt").c_str(), (dir + "/doc.json").c_str()), 0);
  ASSERT_TRUE(WriteFile(dir + "/doc_Content.json", "mine"));
  ASSERT_EQ(symlink((dir + "/outside2.txt").c_str(), (dir + "/doc_Content_out.json").c_str()), 0);
  CDocxParser doc;
  doc.ImportFile(dir + "/doc.txt", "", 0, 1);
  EXPECT_EQ(ReadFile(dir + "/outside.txt"), "keep");
  EXPECT_EQ(ReadFile(dir + "/outside2.txt"), "keep too");
  EXPECT_TRUE(FileExists(dir + "/doc_out.json"));
  EXPECT_EQ(ReadFile(dir + "/doc_Content.json"), "mine");
}

// A backslash is part of a file name: "..\victim.txt" writes its outputs beside itself, never
// into the parent folder over the user's victim.json.
TEST_F(DocxOutputs, BackslashNamesStayInTheirFolder) {
  const std::string sub = dir + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(dir + "/victim.json", "the user's"));
  ASSERT_TRUE(WriteFile(sub + "/..\\victim.txt", "正文\n"));
  CDocxParser doc;
  ASSERT_EQ(doc.ImportFile(sub + "/..\\victim.txt", "", 0, 1), 1) << GetLastErrorCopy();
  EXPECT_EQ(ReadFile(dir + "/victim.json"), "the user's");
  EXPECT_TRUE(FileExists(sub + "/..\\victim.json"));
  EXPECT_EQ(doc.OutputPath("_Check.json"), sub + "/..\\victim_Check.json");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_TRUE(e.path().filename() == "victim.json" || e.path().filename() == "sub" ||
                e.path().filename() == "Data")
        << e.path();
}

// A text from memory leaves no files once its call is over; two texts never share a name.
TEST_F(DocxOutputs, MemoryTextsLeaveNoFiles) {
  CDocxParser a, b;
  ASSERT_EQ(a.ImportMemory("标题\n正文", 0, 0, false), 1);
  ASSERT_EQ(b.ImportMemory("标题\n正文", 0, 1, false), 1);
  EXPECT_NE(a.docxFile, b.docxFile);
  EXPECT_TRUE(FileExists(engine + "/" + a.docxFile + "_0.htm"));
  ASSERT_TRUE(WriteFile(engine + "/" + a.docxFile + ".json", "not written by the import"));
  a.RemoveMemoryFiles();
  b.RemoveMemoryFiles();
  std::vector<std::string> vLeft;
  for (const auto& e : std::filesystem::directory_iterator(engine)) vLeft.push_back(e.path().filename().string());
  EXPECT_EQ(vLeft, std::vector<std::string>{a.docxFile + ".json"});  // only a file that is not ours
  // A file's import is never cleaned up this way.
  ASSERT_TRUE(WriteFile(dir + "/doc.txt", "正文\n"));
  CDocxParser f;
  ASSERT_EQ(f.ImportFile(dir + "/doc.txt", "", 0, 0), 1);
  f.RemoveMemoryFiles();
  EXPECT_TRUE(FileExists(dir + "/doc.xml"));
}

}  // namespace
