// Paper sections: key values mark captions and cover values in body paragraphs, the texts after the
// abstract and reference captions, and missing sections come back with their show names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Docx/DocxParser.h"
#include "Docx/PaperSections.h"

namespace {

// key -> paraId of its first value (0: defined without a value); keys not in the map are not defined.
class FakeKeys : public IPaperKeyLookup {
 public:
  std::map<std::string, uint32_t> values;
  int FindFirstKeyValue(const std::string& strKey, KeyVal* pValue, std::string* pShowName) const override {
    auto it = values.find(strKey);
    if (it == values.end()) return -1;
    *pShowName = "show:" + strKey;
    if (it->second == 0) return 0;
    pValue->para_id = static_cast<int32_t>(it->second);
    pValue->key_value = strKey;
    return 1;
  }
};

// Body paragraphs with paraIds 0x10, 0x20, ... and the given levels; headings (1 to 4) in DocStructs.
void MakeBody(CDocxParser& doc, const std::vector<int>& vLevels) {
  for (size_t i = 0; i < vLevels.size(); ++i) {
    ParaInfo p;
    p.paraId = static_cast<uint32_t>(0x10 * (i + 1));
    p.text = "p" + std::to_string(i);
    p.level = vLevels[i];
    doc.m_vecParagraph.push_back(p);
    ParaLocation loc;
    loc.paraIndex = static_cast<int32_t>(i);
    doc.m_mapParaLocation[p.paraId] = loc;
    if (p.level >= LEVEL_TITLE1 && p.level <= LEVEL_TITLE4) doc.DocStructs.push_back(static_cast<int32_t>(i));
  }
}

uint32_t Id(int nIndex) { return static_cast<uint32_t>(0x10 * (nIndex + 1)); }

std::vector<int> Levels(const CDocxParser& doc) {
  std::vector<int> v;
  for (const ParaInfo& p : doc.m_vecParagraph) v.push_back(p.level);
  return v;
}

}  // namespace

TEST(PaperSections, WholeThesisIsMarkedAndMissingSectionsCollected) {
  CDocxParser doc;
  // 0 title as heading, 1 author line, 2 摘要, 3-4 text, 5 关键词, 6 Abstract, 7 text, 8 Key words,
  // 9 chapter, 10 text, 11 参考文献, 12-13 entries, 14 致谢, 15 text
  MakeBody(doc, {1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0});
  // A cover table whose cell paragraph (index 0 in its cell) holds the supervisor.
  TableInfo table;
  ParaInfo cell;
  cell.paraId = 0x900;
  cell.text = "指导教师：";
  cell.level = LEVEL_TABLE_COL;
  table.rows.push_back({TableCell{cell}});
  doc.m_vecTable.push_back(table);
  ParaLocation cellLoc;
  cellLoc.tableIndex = 0;
  cellLoc.paraIndex = 0;
  doc.m_mapParaLocation[0x900] = cellLoc;

  FakeKeys keys;
  keys.values = {{"paper_abstract_cn", Id(2)},        {"paper_keyword_cn", Id(5)},
                 {"paper_abstract_en", Id(6)},        {"paper_keyword_en", Id(8)},
                 {"paper_reference_caption", Id(11)}, {"paper_acknowledge_caption", Id(14)},
                 {"paper_zzxm_val", Id(1)},           {"paper_zy_val", 0},
                 {"paper_daoshi_val", 0x900}};
  std::vector<PaperSectionMissing> missing;
  EXPECT_EQ(1, doc.LocatePaperSections(keys, &missing));

  // The cell value marks nothing: body paragraph 0 (the cell's index) only lost its heading level.
  const std::vector<int> expected = {0,    -513, -503, -504, -504, -505, -506, -507,
                                     -508, 1,    0,    -509, -510, -510, -511, 0};
  EXPECT_EQ(expected, Levels(doc));
  EXPECT_EQ(LEVEL_TABLE_COL, doc.m_vecTable[0].rows[0][0][0].level);
  EXPECT_EQ(12, doc.m_nRefTextFirst);
  EXPECT_EQ(13, doc.m_nRefTextLast);
  EXPECT_EQ((std::vector<int32_t>{2, 6, 9, 11, 14}), doc.DocStructs);
  ASSERT_EQ(1u, missing.size());  // the supervisor in the cell counts as found
  EXPECT_EQ(-514, missing[0].code);
  EXPECT_EQ("paper_zy_val", missing[0].strKey);
  EXPECT_EQ("show:paper_zy_val", missing[0].strShowName);
}

// Sections the rules did not find, or found where the model does not know the paragraph, are missing in
// the searched order; keys the rule set does not define are not looked for.
TEST(PaperSections, MissingAndUndefinedKeys) {
  const struct {
    const char* name;
    std::map<std::string, uint32_t> values;
    std::vector<std::string> missing;
  } cases[] = {
      {"no paper keys (a report's rules)", {}, {}},
      {"no English abstract nor its key words",
       {{"paper_abstract_cn", Id(0)}, {"paper_keyword_cn", Id(2)}, {"paper_abstract_en", 0}, {"paper_keyword_en", 0}},
       {"paper_abstract_en", "paper_keyword_en"}},
      {"a value in a paragraph the model does not know", {{"paper_acknowledge_caption", 0x777}},
       {"paper_acknowledge_caption"}},
      {"every key defined, none found",
       {{"paper_daoshi_val", 0}, {"paper_abstract_cn", 0}, {"paper_reference_caption", 0}},
       {"paper_abstract_cn", "paper_reference_caption"}},  // no cover: no supervisor asked for
      {"two cover values found, the third is missing",
       {{"paper_zzxm_val", Id(1)}, {"paper_zy_val", Id(2)}, {"paper_daoshi_val", 0}},
       {"paper_daoshi_val"}},
  };
  for (const auto& c : cases) {
    CDocxParser doc;
    MakeBody(doc, {1, 0, 0, 0});
    FakeKeys keys;
    keys.values = c.values;
    std::vector<PaperSectionMissing> missing;
    doc.LocatePaperSections(keys, &missing);
    std::vector<std::string> got;
    for (const PaperSectionMissing& m : missing) {
      got.push_back(m.strKey);
      EXPECT_EQ("show:" + m.strKey, m.strShowName) << c.name;
    }
    EXPECT_EQ(c.missing, got) << c.name;
    EXPECT_EQ(-1, doc.m_nRefTextFirst) << c.name;  // no reference caption: no entry range
    EXPECT_EQ(-1, doc.m_nRefTextLast) << c.name;
  }
}

// The Chinese abstract text ends at the key-word paragraph; without the English abstract no paragraph
// is English abstract text.
TEST(PaperSections, AbstractTextEndsAtTheKeyWords) {
  CDocxParser doc;
  MakeBody(doc, {1, 0, 0, 0, 0, 1});
  FakeKeys keys;
  keys.values = {{"paper_abstract_cn", Id(0)}, {"paper_keyword_cn", Id(3)}, {"paper_abstract_en", 0}};
  doc.LocatePaperSections(keys, nullptr);
  EXPECT_EQ((std::vector<int>{-503, -504, -504, -505, 0, 1}), Levels(doc));
}

TEST(PaperSections, ReferenceEntryRange) {
  const struct {
    const char* name;
    std::vector<int> levels;
    int caption;
    int first, last;
  } cases[] = {
      {"ten entries then a heading", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 2, 11},
      {"a heading right after the caption", {0, 1, 1, 0}, 1, -1, -1},
      {"entries up to the end", {1, 0, 0}, 0, 1, 2},
      {"the caption is the last paragraph", {0, 0, 1}, 2, -1, -1},
      {"a table placeholder ends the entries", {1, 0, LEVEL_TABLE, 0}, 0, 1, 1},
  };
  for (const auto& c : cases) {
    CDocxParser doc;
    MakeBody(doc, c.levels);
    FakeKeys keys;
    keys.values = {{"paper_reference_caption", Id(c.caption)}};
    doc.LocatePaperSections(keys, nullptr);
    EXPECT_EQ(c.first, doc.m_nRefTextFirst) << c.name;
    EXPECT_EQ(c.last, doc.m_nRefTextLast) << c.name;
    EXPECT_EQ(LEVEL_REFERENCE_CAPTION, doc.m_vecParagraph[static_cast<size_t>(c.caption)].level) << c.name;
    for (int i = c.first; i >= 0 && i <= c.last; ++i)
      EXPECT_EQ(LEVEL_REFERENCE_TEXT, doc.m_vecParagraph[static_cast<size_t>(i)].level) << c.name << " " << i;
  }
}

// The English abstract before the Chinese one starts the abstract: headings before it stop being
// chapters, those after it stay.
TEST(PaperSections, HeadingsBeforeTheAbstractBecomeText) {
  CDocxParser doc;
  // 0 title heading, 1 subtitle heading, 2 Abstract, 3 text, 4 摘要, 5 text, 6 chapter
  MakeBody(doc, {1, 2, 1, 0, 1, 0, 1});
  FakeKeys keys;
  keys.values = {{"paper_abstract_en", Id(2)}, {"paper_abstract_cn", Id(4)}};
  doc.LocatePaperSections(keys, nullptr);
  EXPECT_EQ((std::vector<int>{0, 0, -506, -507, -503, -504, 1}), Levels(doc));
  EXPECT_EQ((std::vector<int32_t>{2, 4, 6}), doc.DocStructs);
}

// Cover values are asked for only of a document that has a cover: a short line naming the kind of
// thesis in its front (body, cover table or text box, before the abstract), or two cover values. A
// course report whose title page names a student asks for no major nor supervisor.
TEST(PaperSections, CoverValuesAreAskedForOnlyWithACover) {
  const std::vector<std::string> kNoMajorNorSupervisor = {"paper_zy_val", "paper_daoshi_val"};
  const struct {
    const char* name;
    // Body paragraphs: "@box:" makes a text box paragraph, "@table:" a cover table's placeholder whose
    // one cell holds the rest; "姓名" lines hold the author, "摘要" is the abstract caption.
    std::vector<std::string> texts;
    std::vector<std::string> missing;
  } cases[] = {
      {"a course report: title page with a student's name", {"智能车课程设计报告", "姓名1：张三", "一、课程目标"}, {}},
      {"a thesis cover with a name only", {"本科生毕业设计（论文）", "姓    名：张三", "基于SSM的设计"},
       kNoMajorNorSupervisor},
      {"spaced-out title with run marks", {"硕<subscript> </subscript>士 学 位 论 文", "姓名：张三"},
       kNoMajorNorSupervisor},
      {"English cover title", {"MASTER THESIS", "姓名：张三"}, kNoMajorNorSupervisor},
      {"title in a cover table", {"@table:上海交通大学学位论文", "姓名：张三", "摘要"}, kNoMajorNorSupervisor},
      {"title in a text box", {"@box:大连民族大学硕士学位论文", "姓名：张三"}, kNoMajorNorSupervisor},
      {"a sentence that mentions the thesis is no title",
       {"姓名：张三", "本次毕业设计的任务是完成一个报名系统的后台，包括活动、组织与用户的管理，以及推荐。"}, {}},
      {"a title line after the abstract is in the body", {"姓名：张三", "摘要", "毕业设计总结"}, {}},
      {"a cover table after the abstract", {"姓名：张三", "摘要", "@table:学位论文原创性声明"}, {}},
  };
  for (const auto& c : cases) {
    CDocxParser doc;
    MakeBody(doc, std::vector<int>(c.texts.size(), 0));
    FakeKeys keys;
    keys.values = {{"paper_zzxm_val", 0}, {"paper_zy_val", 0}, {"paper_daoshi_val", 0}};
    for (size_t i = 0; i < c.texts.size(); ++i) {
      ParaInfo& p = doc.m_vecParagraph[i];
      p.text = c.texts[i];
      if (p.text.compare(0, 5, "@box:") == 0) {
        p.text = p.text.substr(5);
        p.level = LEVEL_TXTBOX;
      } else if (p.text.compare(0, 7, "@table:") == 0) {
        TableInfo table;
        table.paraIndex = static_cast<int32_t>(i);
        ParaInfo cell;
        cell.text = p.text.substr(7);
        cell.level = LEVEL_TABLE_COL;
        table.rows.push_back({TableCell{cell}});
        doc.m_vecTable.push_back(table);
        p.text.clear();
        p.level = LEVEL_TABLE;
      }
      if (p.text.find("姓") != std::string::npos) keys.values["paper_zzxm_val"] = Id(static_cast<int>(i));
      if (p.text == "摘要") keys.values["paper_abstract_cn"] = Id(static_cast<int>(i));
    }
    std::vector<PaperSectionMissing> missing;
    doc.LocatePaperSections(keys, &missing);
    std::vector<std::string> got;
    for (const PaperSectionMissing& m : missing) got.push_back(m.strKey);
    EXPECT_EQ(c.missing, got) << c.name;
  }
}
