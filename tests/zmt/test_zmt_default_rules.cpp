// The default rule sets of data/rules: every item imports and compiles with its keys and show names,
// the built Data folder lists every report type, and the rules find their values in typical lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../docx/word_fixture.h"
#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"
#include "Segment/Engine.h"
#include "ZMT/AuditStore.h"
#include "ZMT/ReportProcessor.h"
#include "ZMT/ZMTAgent.h"
#include "ZMT/ZMTManager.h"
#include "ZMT/ZMTRuleSet.h"
#include "foundation/LastError.h"
#include "test_support.h"
#include "agent_keys.h"

namespace {

struct KeyShow {
  const char* key;
  const char* show;
};

const KeyShow kThesisKeys[] = {
    {"paper_abstract_cn", "中文摘要"},       {"paper_keyword_cn", "中文关键词"},
    {"paper_abstract_en", "英文摘要"},       {"paper_keyword_en", "英文关键词"},
    {"paper_reference_caption", "参考文献"}, {"paper_acknowledge_caption", "致谢"},
    {"paper_zzxm_val", "作者姓名"},          {"paper_zy_val", "专业"},
    {"paper_daoshi_val", "指导教师"},        {"zmt_organization", "单位"},
    {"zmt_argument", "学位类别"},            {"zmt_area", "学科"},
};
const KeyShow kReportKeys[] = {{"zmt_organization", "单位"}, {"report_date", "报告日期"}};

std::string RulesText(const char* pszName) {
  return lumarik_test::ReadFile(std::string(LUMARIK_SOURCE_DIR) + "/data/rules/" + pszName);
}

size_t CountItems(const std::string& s) {
  size_t n = 0;
  for (size_t p = s.find("<item>"); p != std::string::npos; p = s.find("<item>", p + 1)) ++n;
  return n;
}

void ExpectKeys(const CZMTRuleSet& set, const KeyShow* pKeys, size_t nKeys, const std::string& strWhat) {
  for (size_t i = 0; i < nKeys; ++i) {
    const int nId = set.GetAttributeId(pKeys[i].key);
    ASSERT_GE(nId, 0) << strWhat << ": " << pKeys[i].key;
    std::string strName, strShow;
    set.GetAttribute(nId, strName, strShow);
    EXPECT_EQ(pKeys[i].key, strName) << strWhat;
    EXPECT_EQ(pKeys[i].show, strShow) << strWhat << ": " << pKeys[i].key;
  }
}

}  // namespace

// Each file imports whole (an item that does not parse or compile is dropped by the import), with its
// audit part, and loads back with the same rules and keys.
TEST(DefaultRules, EveryItemImportsAndReloadsWithItsKeys) {
  const struct {
    const char* file;
    const KeyShow* keys;
    size_t count;
  } files[] = {
      {"thesis.txt", kThesisKeys, sizeof kThesisKeys / sizeof kThesisKeys[0]},
      {"report.txt", kReportKeys, sizeof kReportKeys / sizeof kReportKeys[0]},
  };
  for (const auto& f : files) {
    const std::string strText = RulesText(f.file);
    ASSERT_FALSE(strText.empty()) << f.file;
    ASSERT_NE(std::string::npos, strText.find("<audits></audits>")) << f.file;
    const std::string dir = lumarik_test::MakeTempDir("rules");
    {
      CZMTRuleSet set(dir, 6, dir);
      CAuditStore audits(set);
      ASSERT_EQ(1, audits.ImportRules(strText, true)) << f.file << ": " << GetLastErrorCopy();
      EXPECT_EQ(CountItems(strText), static_cast<size_t>(set.GetRuleCount())) << f.file << ": " << GetLastErrorCopy();
      ExpectKeys(set, f.keys, f.count, f.file);
      EXPECT_TRUE(lumarik_test::FileExists(set.MakeFilePath("audit"))) << f.file;
    }
    CZMTRuleSet loaded(dir, 6, dir);
    ASSERT_EQ(1, loaded.LoadById()) << f.file;
    EXPECT_EQ(CountItems(strText), static_cast<size_t>(loaded.GetRuleCount())) << f.file;
    ExpectKeys(loaded, f.keys, f.count, std::string(f.file) + " reloaded");
  }
}

// The built Data folder: "ZMT_Manager.dat" lists types 1 to 8, theses carry the paper keys and the
// other types do not (so no paper section is looked for in a report).
TEST(DefaultRules, BuiltDataHoldsEveryReportType) {
  CZMTManager manager(lumarik_test::DataRoot());
  ASSERT_EQ(1, manager.Load()) << GetLastErrorCopy();
  for (int nType = 1; nType <= 8; ++nType) {
    CReportProcessor* p = manager.GetProcessor(nType);
    ASSERT_NE(nullptr, p) << nType;
    const bool bThesis = nType == 6 || nType == 7;
    EXPECT_EQ(bThesis, p->RuleSet().GetAttributeId("paper_reference_caption") >= 0) << nType;
    EXPECT_GE(p->RuleSet().GetAttributeId("zmt_organization"), 0) << nType;
    if (bThesis)
      ExpectKeys(p->RuleSet(), kThesisKeys, sizeof kThesisKeys / sizeof kThesisKeys[0], "type " + std::to_string(nType));
    else
      ExpectKeys(p->RuleSet(), kReportKeys, sizeof kReportKeys / sizeof kReportKeys[0], "type " + std::to_string(nType));
  }
}

// ---------------------------------------------------------------- lines of real covers and sections

class DefaultRulesScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(1, EngineInit(lumarik_test::DataRoot().c_str(), 1)) << GetLastErrorCopy();
    s_pThesis = new CZMTRuleSet(lumarik_test::DataRoot() + "/Data", 6);
    s_pReport = new CZMTRuleSet(lumarik_test::DataRoot() + "/Data", 1);
    ASSERT_EQ(1, s_pThesis->LoadById()) << GetLastErrorCopy();
    ASSERT_EQ(1, s_pReport->LoadById()) << GetLastErrorCopy();
  }
  static void TearDownTestSuite() {
    delete s_pThesis;
    delete s_pReport;
    s_pThesis = s_pReport = nullptr;
    EngineExit();
  }
  // The values of a key found in one line, in order.
  static std::vector<std::string> ValuesOf(const CZMTRuleSet& set, const std::string& strLine, const char* pszKey) {
    CZMTAgent agent(set);
    agent.ScanText(strLine, 1, 0, -1, -1, 0);
    agent.SortKeyValues();
    const int nId = set.GetAttributeId(pszKey);
    std::vector<std::string> v;
    for (const KeyVal& kv : agent.KeyValues())
      if (kv.id == nId) v.push_back(kv.key_value);
    return v;
  }
  static CZMTRuleSet* s_pThesis;
  static CZMTRuleSet* s_pReport;
};
CZMTRuleSet* DefaultRulesScan::s_pThesis = nullptr;
CZMTRuleSet* DefaultRulesScan::s_pReport = nullptr;

// Lines as real theses write them (blanks inside labels, colons, values after blanks, labels alone in a
// cover cell); "" expects no value for the key.
TEST_F(DefaultRulesScan, ThesisLinesGiveTheirValues) {
  const struct {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"摘  要", "paper_abstract_cn", "摘要"},
      {"摘要：本文研究了报名系统的设计。", "paper_abstract_cn", "摘要"},
      {"中文摘要", "paper_abstract_cn", "中文摘要"},
      {"摘  要\tI", "paper_abstract_cn", ""},  // a line of the table of contents
      {"本文的摘要部分说明了问题。", "paper_abstract_cn", ""},
      {"关键词：B/S架构，SSM框架，DFA", "paper_keyword_cn", "关键词"},
      {"关键字：疲劳检测；人脸检测", "paper_keyword_cn", "关键字"},
      {"ABSTRACT", "paper_abstract_en", "ABSTRACT"},
      {"\t\tAbstract", "paper_abstract_en", "Abstract"},
      {"ABSTRACT(三号新罗马)", "paper_abstract_en", "ABSTRACT"},
      {"Abstract\tIV", "paper_abstract_en", ""},
      {"Keywords: B/S architecture, SSM framework", "paper_keyword_en", "Keywords"},
      {"Key words: Intelligent control; Machine vision", "paper_keyword_en", "Key words"},
      {"KEY WORDS: Your; English; Keywords", "paper_keyword_en", "KEY WORDS"},
      {"参 考 文 献", "paper_reference_caption", "参考文献"},
      {"References", "paper_reference_caption", "References"},
      {"\t参考文献\t74", "paper_reference_caption", ""},
      {"五、主要参考文献：（所列出的参考文献不得少于10篇）", "paper_reference_caption", "主要参考文献"},
      {"五、主要参考文献\t12", "paper_reference_caption", ""},
      {"本文的参考文献如下：", "paper_reference_caption", ""},
      {"致  谢", "paper_acknowledge_caption", "致谢"},
      {"谢辞", "paper_acknowledge_caption", "谢辞"},
      {"后记", "paper_acknowledge_caption", "后记"},
      {"Acknowledgements", "paper_acknowledge_caption", "Acknowledgements"},
      {"论文中取得的研究成果除加以标注和致谢的地方外", "paper_acknowledge_caption", ""},
      {"姓    名      张三          ", "paper_zzxm_val", "张三"},
      {"姓    名：", "paper_zzxm_val", "姓名"},
      {"姓　　名：王小明", "paper_zzxm_val", "王小明"},  // ideographic spaces
      {"专　　业　软件工程", "paper_zy_val", "软件工程"},
      {"指导教师评语", "paper_daoshi_val", ""},
      {"导师意见：同意答辩", "paper_daoshi_val", ""},
      {"作 者 姓 名     XXX", "paper_zzxm_val", "XXX"},
      {"作者姓名：", "paper_zzxm_val", "作者姓名"},
      {"学生姓名：李四", "paper_zzxm_val", "李四"},
      {"作者签名：             年   月    日", "paper_zzxm_val", ""},
      {"专业班级 数字媒体技术201501班", "paper_zy_val", "数字媒体技术201501班"},
      {"学科专业名称：", "paper_zy_val", "学科专业名称"},
      {"专    业：计算机科学与技术", "paper_zy_val", "计算机科学与技术"},
      {"专业类别   工程硕士", "paper_zy_val", ""},  // the kind of degree, not the major
      {"指导教师      王五           ", "paper_daoshi_val", "王五"},
      {"导    师：", "paper_daoshi_val", "导师"},
      {"指导老师：赵六 教授", "paper_daoshi_val", "赵六教授"},
      {"导师签名：             年   月    日", "paper_daoshi_val", ""},
      {"副指导教师：", "paper_daoshi_val", ""},
      {"院    系      软件学院         ", "zmt_organization", "软件学院"},
      {"培 养 单 位     生命科学学院", "zmt_organization", "生命科学学院"},
      {"机械与动力工程学院", "zmt_organization", "机械与动力工程学院"},
      {"上海交通大学学位论文", "zmt_organization", "上海交通大学"},
      {"XXX 副教授XXX学院", "zmt_organization", ""},  // a supervisor's cell, not a unit
      {"本科生毕业设计[论文]", "zmt_argument", "本科生"},
      {"硕 士 学 位 论 文", "zmt_argument", "硕士"},
      {"博士研究生学位论文", "zmt_argument", "博士"},
      {"学士", "zmt_argument", "学士"},
      {"专业班级 数字媒体技术201501班", "zmt_area", "数字媒体技术"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> v = ValuesOf(*s_pThesis, c.line, c.key);
    EXPECT_EQ(c.value, v.empty() ? std::string() : v[0]) << c.line << " -> " << c.key;
  }
}

TEST_F(DefaultRulesScan, ReportLinesGiveUnitAndDate) {
  const struct {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"华中科技大学", "zmt_organization", "华中科技大学"},
      {"人工智能与自动化学院", "zmt_organization", "人工智能与自动化学院"},
      {"报告提交时间:2023年11月30日", "report_date", "2023年11月30日"},
      {"2019年6月8日", "report_date", "2019年6月8日"},
      {"日期：      年   月   日", "report_date", ""},  // a blank date of a form
  };
  for (const auto& c : cases) {
    const std::vector<std::string> v = ValuesOf(*s_pReport, c.line, c.key);
    EXPECT_EQ(c.value, v.empty() ? std::string() : v[0]) << c.line << " -> " << c.key;
  }
}

namespace {

// The first values of a scan, as the paper sections read them.
using AgentKeys = zmt_test::AgentKeys;

std::string Cell(const std::string& strText) { return "<w:tc>" + word_test::P(strText) + "</w:tc>"; }
std::string Row(const std::string& strLabel, const std::string& strValue) {
  return "<w:tr>" + Cell(strLabel) + Cell(strValue) + "</w:tr>";
}
std::string TextBox(const std::string& strText) {
  return "<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + word_test::P(strText) +
         "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
}

}  // namespace

// A Word cover read, scanned with the thesis rules and located: its values count wherever the cover puts
// them (label and value cells of a cover table, a label cell whose value cell is empty, a text box, body
// lines with blanks inside the labels); a thesis cover without a supervisor line lacks it.
TEST_F(DefaultRulesScan, CoverValuesOfAWordCover) {
  const std::string kTitle = word_test::P("本科生毕业设计（论文）");
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> missing;  // cover keys only
  } cases[] = {
      {"cover table and a supervisor in a text box",
       kTitle + "<w:tbl>" + Row("姓    名", "张三") + Row("专业班级", "计算机科学与技术1501班") + "</w:tbl>" +
           TextBox("指导教师：李四"),
       {}},
      {"label cells with empty value cells",
       kTitle + "<w:tbl>" + Row("姓名：", "") + Row("专业：", "") + Row("导师姓名：", "") + "</w:tbl>", {}},
      {"body lines with spaced-out labels",
       kTitle + word_test::P("姓    名：张三") + word_test::P("专    业：软件工程") + word_test::P("指导教师      王五"),
       {}},
      {"a thesis cover without a supervisor line",
       kTitle + "<w:tbl>" + Row("姓    名", "张三") + Row("专业班级", "软件工程1501班") + "</w:tbl>",
       {"paper_daoshi_val"}},
      {"a course report's title page", word_test::P("智能车课程设计报告") + word_test::P("姓名1：张三"), {}},
  };
  const std::string dir = lumarik_test::MakeTempDir("cover");
  int n = 0;
  for (const auto& c : cases) {
    const std::string strName = "cover" + std::to_string(++n) + ".docx";
    const std::string path =
        word_test::Pkg(dir, strName, {{"[Content_Types].xml", "<Types/>"},
                                      {"word/document.xml", word_test::Document(c.body + word_test::P("第一章 绪论"))}});
    ASSERT_FALSE(path.empty()) << c.name;
    CDocxParser doc;
    ASSERT_EQ(1, doc.UnzipDocx(path)) << c.name << ": " << GetLastErrorCopy();
    ASSERT_EQ(1, doc.ParseDocumentXml(6, "")) << c.name << ": " << GetLastErrorCopy();
    CZMTAgent agent(*s_pThesis);
    zmt_test::ScanDocument(doc, agent);
    std::vector<PaperSectionMissing> missing;
    doc.LocatePaperSections(AgentKeys(*s_pThesis, agent), &missing);
    std::vector<std::string> got;
    for (const PaperSectionMissing& m : missing)
      if (m.code == LEVEL_AUTHOR || m.code == LEVEL_MAJOR || m.code == LEVEL_SUPERVISOR) got.push_back(m.strKey);
    EXPECT_EQ(c.missing, got) << c.name;
  }
}
