// Every converter road end to end through the public interface: the library starts the sibling
// program, imports what it left, checks it, and the document result beside the input holds the
// document's headings as a reader sees them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <memory>

#include "../api/api_support.h"
#include "LumarikAPI.h"
#include "conv_test_util.h"

namespace fs = std::filesystem;
using namespace lumarik_test;
using namespace convtest;

namespace {

bool HaveLibreOffice() { return Installed("/usr/lib/libreoffice/program/soffice") || Installed("/usr/bin/soffice"); }
bool HavePoppler() { return Installed("/usr/bin/pdftotext") && Installed("/usr/bin/pdftoppm"); }
bool HaveOcr() {
  return Installed("/usr/bin/tesseract") && (FileExists("/usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata") ||
                                             FileExists("/usr/share/tesseract-ocr/4.00/tessdata/chi_sim.traineddata"));
}
bool HavePandoc() { return Installed("/usr/bin/pandoc"); }

Json::Value ParseJson(const std::string& s, std::string& err) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  Json::Value v;
  if (!r->parse(s.data(), s.data() + s.size(), &v, &err)) v = Json::Value();
  return v;
}

// Every "text" of the document result: body paragraphs, table cells, headers and footers.
void CollectTexts(const Json::Value& v, std::vector<std::string>& out) {
  if (v.isObject()) {
    for (const std::string& k : v.getMemberNames()) {
      if (k == "text" && v[k].isString()) out.push_back(v[k].asString());
      else CollectTexts(v[k], out);
    }
  } else if (v.isArray()) {
    for (const Json::Value& x : v) CollectTexts(x, out);
  }
}

// Blanks of every kind dropped: ASCII, the ideographic space and the no-break space.
std::string Squeeze(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (Blank(s[i])) continue;
    if (s.compare(i, 3, "\xe3\x80\x80") == 0) {
      i += 2;
      continue;
    }
    if (s.compare(i, 2, "\xc2\xa0") == 0) {
      ++i;
      continue;
    }
    r += s[i];
  }
  return r;
}

// OCR reads "1.1" as "11" now and then; for page images the heading's number is not compared.
std::string WithoutNumber(const std::string& s) {
  size_t k = s.find_first_not_of("0123456789.");
  return k == std::string::npos ? "" : s.substr(k);
}

struct Outcome {
  std::string error;                // empty when the check gave a result
  std::vector<std::string> texts;   // of the document result
  std::string documentResult;       // its path
};

// Starts the library on a private data root, checks the file with report type 3 and a JSON
// result, and reads the document result written beside it.
Outcome CheckThroughApi(const std::string& path) {
  Outcome o;
  const std::string root = api_test::MakeDataRoot();
  if (PRAXEL_Init(root.c_str(), nullptr) != 1) {
    o.error = std::string("start-up failed: ") + PRAXEL_GetLastErrorMsg();
    return o;
  }
  const int h = PRAXEL_NewInstance();
  const char* psz = PRAXEL_CheckReportF(path.c_str(), "", "", 3, 1, false, h);
  if (!psz) {
    o.error = std::string("no result: ") + PRAXEL_GetLastErrorMsg();
  } else {
    std::string err;
    Json::Value result = ParseJson(psz, err);
    if (!result.isObject() || !result.isMember("Errors")) o.error = "the result is not a check result: " + err;
  }
  PRAXEL_DeleteInstance(h);
  PRAXEL_Exit();
  if (!o.error.empty()) return o;
  // The document result is NAME.json beside NAME_Content.json, NAME being that of the imported package.
  for (auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    const std::string name = e.path().filename().string();
    const std::string tail = "_Content.json";
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
      o.documentResult = (e.path().parent_path() / (name.substr(0, name.size() - tail.size()) + ".json")).string();
  }
  if (o.documentResult.empty() || !FileExists(o.documentResult)) {
    o.error = "no document result beside " + path;
    return o;
  }
  std::string err;
  Json::Value doc = ParseJson(ReadFile(o.documentResult), err);
  if (!doc.isObject()) {
    o.error = "the document result " + o.documentResult + " does not parse: " + err;
    return o;
  }
  CollectTexts(doc, o.texts);
  return o;
}

// Each heading must be the start of some paragraph, blanks ignored.
void ExpectHeadings(const Outcome& o, const std::vector<std::string>& headings, bool ocr = false) {
  ASSERT_EQ(o.error, "");
  EXPECT_FALSE(o.texts.empty()) << o.documentResult;
  for (const std::string& heading : headings) {
    const std::string want = Squeeze(heading);
    bool found = false;
    for (const std::string& t : o.texts) {
      std::string have = Squeeze(t);
      if (ocr) have = WithoutNumber(have);
      if (have.compare(0, want.size(), want) == 0) {
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << "heading \"" << heading << "\" is not in " << o.documentResult;
  }
}

class ConvE2e : public ::testing::Test {
 protected:
  api_test::LogsInTempFolder logs;
  // A copy of a shared document in a folder of its own.
  std::string Copy(const std::string& name) {
    const std::string dir = MakeTempDir("e2e");
    const std::string to = dir + "/" + name;
    EXPECT_TRUE(CopyTo(SharedTestData() + "/" + name, to)) << name;
    return to;
  }
};

TEST_F(ConvE2e, BinaryWordDocument) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  ExpectHeadings(CheckThroughApi(Copy("hdu_proposal.doc")),
                 {"杭州电子科技大学", "毕业设计（论文）开题报告", "一、综述本课题国内外研究动态，说明选题的依据和意义",
                  "二、研究的基本内容，拟解决的主要问题：", "三、研究步骤、方法及措施：", "四、研究工作进度：",
                  "五、主要参考文献：", "六、指导教师审核意见："});
}

TEST_F(ConvE2e, WordDocumentMadeFromTheThesis) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string dir = MakeTempDir("e2e");
  fs::create_directories(dir + "/src");
  const std::string docx = dir + "/src/hust_ssm_thesis.docx";
  ASSERT_TRUE(CopyTo(SharedTestData() + "/hust_ssm_thesis.docx", docx));
  RunOutcome r = RunProgram({Installed("/usr/bin/soffice") ? "/usr/bin/soffice" : "/usr/lib/libreoffice/program/soffice",
                             "-env:UserInstallation=file://" + dir + "/profile", "--headless", "--convert-to",
                             "doc:MS Word 97", "--outdir", dir, docx},
                            300);
  ASSERT_TRUE(FileExists(dir + "/hust_ssm_thesis.doc")) << r.err;
  ExpectHeadings(CheckThroughApi(dir + "/hust_ssm_thesis.doc"),
                 {"学位论文原创性声明", "摘要", "Abstract", "第1章 绪论", "1.1 项目背景", "1.5 本文组织结构",
                  "第2章 需求分析", "2.6 本章小结", "第3章 报名助手小程序服务器端概要设计", "第6章 总结与展望",
                  "参考文献"});
}

TEST_F(ConvE2e, WpsDocument) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
  // Most of this form's headings stand in table cells.
  ExpectHeadings(CheckThroughApi(Copy("ynnu_proposal.wps")),
                 {"云南师范大学商学院", "本科学生毕业论文（设计）", "开题报告书", "课题的主要内容：", "研究方法：",
                  "主要参考资料：", "开题报告会纪要", "诚 信 声 明"});
}

TEST_F(ConvE2e, PdfWithTextLayer) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  ExpectHeadings(CheckThroughApi(Copy("hust_ssm_thesis.pdf")),
                 {"摘要", "Abstract", "第 1 章 绪论", "1.1 项目背景", "1.2 研究意义和研究目的", "第 2 章 需求分析",
                  "2.1 系统总体需求", "第 6 章 总结与展望", "参考文献"});
}

TEST_F(ConvE2e, PageImageThroughOcr) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  if (!HaveOcr()) GTEST_SKIP() << "tesseract with the simplified-Chinese data is not installed";
  const std::string dir = MakeTempDir("e2e");
  // The first page of chapter 1, as a scanner at 150 dpi would give it.
  RunOutcome r = RunProgram(
      {"/usr/bin/pdftoppm", "-f", "9", "-l", "9", "-r", "150", "-png", "-singlefile",
       SharedTestData() + "/hust_ssm_thesis.pdf", dir + "/page"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(FileExists(dir + "/page.png"));
  // The page also shows "第 1 章 绪论" in large type, which OCR's page layout passes over.
  ExpectHeadings(CheckThroughApi(dir + "/page.png"), {"项目背景", "研究意义和研究目的"}, true);
}

TEST_F(ConvE2e, TexThesisWithIncludedChapters) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  if (!HavePandoc()) GTEST_SKIP() << "pandoc is not installed";
  const std::string dir = MakeTempDir("e2e");
  std::error_code ec;
  fs::copy(SharedTestData() + "/thu_tex", dir, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
  // Copies of read-only files stay read-only; the converter writes beside them only, but keep them writable.
  for (auto& e : fs::recursive_directory_iterator(dir))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  // The chapters come from data/chap0N.tex through \input.
  ExpectHeadings(CheckThroughApi(dir + "/thuthesis-example.tex"),
                 {"1 论文主要部分的写法", "1.1 论文的语言及表述", "1.4 引言的写法", "2 图表示例", "2.1 插图",
                  "3 数学符号和公式", "4 引用文献的标注"});
}

TEST_F(ConvE2e, Workbook) {
  const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string dir = MakeTempDir("e2e");
  auto row = [](int n, const std::vector<std::string>& cells) {
    std::string s = "<row r=\"" + std::to_string(n) + "\">";
    for (size_t i = 0; i < cells.size(); ++i)
      s += "<c r=\"" + std::string(1, (char)('A' + i)) + std::to_string(n) + "\" t=\"inlineStr\"><is><t>" + cells[i] +
           "</t></is></c>";
    return s + "</row>";
  };
  const std::string sheet =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData>" +
      row(1, {"2023届毕业论文进度统计表"}) + row(2, {"第一部分 开题"}) + row(3, {"姓名", "题目", "进度"}) +
      row(4, {"张三", "基于微信的原创音乐小程序的设计与实现", "已完成"}) + row(5, {"第二部分 中期检查"}) +
      row(6, {"李四", "LoRaWAN节点开发板设计", "进行中"}) + "</sheetData></worksheet>";
  ASSERT_TRUE(MakeZip(
      dir + "/progress.xlsx",
      {{"[Content_Types].xml",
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
        "xmlns:r=\"" + R + "\"><sheets><sheet name=\"进度\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + R + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml", sheet}}));
  ExpectHeadings(CheckThroughApi(dir + "/progress.xlsx"),
                 {"2023届毕业论文进度统计表", "第一部分 开题", "第二部分 中期检查"});
}

TEST_F(ConvE2e, Presentation) {
  LUMARIK_SKIP_WITHOUT_SHARED();
  ExpectHeadings(CheckThroughApi(Copy("ynnu_slides.pptx")),
                 {"基于微信的原创音乐小程序", "摘要：", "课题目的和意义", "研究的内容", "需求分析", "系统结构图",
                  "管理员功能模块", "用户功能模块", "结论：", "参考文献：", "谢谢大家！"});
}

}  // namespace
