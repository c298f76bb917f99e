// Reference-list entries against the national bibliographic layout: one finding per entry.
#include <gtest/gtest.h>

#include <memory>

#include "Checker/CheckResults.h"
#include "Checker/DocFormatChecker.h"
#include "Checker/DocTemplateStoreFormat.h"
#include "Docx/DocxParser.h"
#include "Checker/RefEntryCheck.h"
#include "format_fixture.h"
#include "test_support.h"

namespace {

struct Case {
  const char* text;
  const char* code;  // null: passes
  int revise;
  std::string org, neu;
};

void CheckCases(const Case* pCases, size_t nCases) {
  for (size_t i = 0; i < nCases; ++i) {
    const Case& c = pCases[i];
    CDocxParser doc;
    CCheckResults results;
    ParaInfo para;
    para.paraId = 0x42;
    para.text = c.text;
    para.level = LEVEL_REFERENCE_TEXT;
    const int n = CheckReferenceEntry(para, doc, results);
    if (c.code == nullptr) {
      EXPECT_EQ(n, 1) << c.text << " -> " << (results.m_vecCheck.empty() ? "" : results.m_vecCheck[0].errorno);
      EXPECT_TRUE(results.m_vecCheck.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(n, -1) << c.text;
    ASSERT_EQ(results.m_vecCheck.size(), 1u) << c.text;
    const CheckRecord& r = results.m_vecCheck[0];
    EXPECT_EQ(r.errorno, c.code) << c.text;
    EXPECT_EQ(r.revisetype, c.revise) << c.text;
    EXPECT_EQ(r.OrgStr, c.org) << c.text;
    EXPECT_EQ(r.NewStr, c.neu) << c.text;
    EXPECT_EQ(r.paraId, 0x42u);
    EXPECT_EQ(r.offset, 0);
  }
}

const char kNoType[] = " lack of referece document type ";
const char kIncomplete[] = " referece information is incomplete ";
const char kJournal[] = " journal information is incomplete ";
const char kYear[] = " public year is invalid ";
const char kVolume[] = " volumn number, issue number or page number is lack in journal paper ";
const char kPages[] = " volume number, issue number or page number is lack in journal paper ";
const char kDate[] = " public date is invalid ";

TEST(RefEntry, Codes) {
  const Case cases[] = {
      {"[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.", nullptr, 0, "", ""},
      {"[1] 张三. 论题[J]. 某刊, 2099, 12(3): 45-67.", "14.4", REVISE_UPDATE, "2099", kYear},
      {"[1] 张三. 论题[J]. 某刊, ２０１９, 12(3): 45-67.", "14.9", REVISE_UPDATE,
       "[1] 张三. 论题[J]. 某刊, ２０１９, 12(3): 45-67.", "[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67."},
      // Chinese punctuation in a Chinese entry is its written form; in an English entry it is not
      {"[1]曹凌．中国佛教疑伪经综录［M］．上海：上海古籍出版社，2011：19.", nullptr, 0, "", ""},
      {"[4] Tagg R C， Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9.", "14.9", REVISE_UPDATE,
       "[4] Tagg R C， Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9.", "[4] Tagg R C, Push M. Enzyme[J]. Nature, 1999, 4(2): 1-9."},
      {"[1] 张三. 论题. 某刊, 2019, 12(3): 45-67.", "14.1", REVISE_UPDATE, "", kNoType},
      {"[1] 张三. 论题[Q]. 某刊, 2019.", "14.1", REVISE_UPDATE, "", kNoType},
      {"[2] Smith J. Title[M]. New York: Press, 2018: 10-20.", nullptr, 0, "", ""},
      {"[2] Smith J. Title[M]. New York: Press, 2018: 20-10.", "14.6", REVISE_INSERT, "", kPages},
      {"[3] 张三. 论题[J]. 某刊, 2019.", "14.3", REVISE_INSERT, "", kJournal},
      {"[3] 张三. 论题[J]", "14.2", REVISE_INSERT, "", kIncomplete},
      {"[3] 张三. 论题[J]. 某刊, 2019, 0(3): 45-67.", "14.5", REVISE_INSERT, "", kVolume},
      {"[4] 李四. 标题[N]. 人民日报, 2019-05-12(3).", nullptr, 0, "", ""},
      {"[5] 王五. 专利[P]. 中国: 2019-05-12.", nullptr, 0, "", ""},
      {"[5] 王五. 网页[EB/OL]. 某站: 2019[2020-01-01]. http://a.example/b", nullptr, 0, "", ""},
      {"[6] 赵六. 学位论文[D]. 北京: 清华大学, 2015.", nullptr, 0, "", ""},
      {"[7] 钱七. 专著[M]. 北京: 科学出版社, 2010: 12-30.", nullptr, 0, "", ""},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RefEntry, DotsInsideTitlesAndNumbersEndNoPart) {
  const Case cases[] = {
      {"[1] 丁纯, 李君扬. 德国“工业4.0”: 内容、动因与前景及其启示[J]. 德国研究, 2014, 28(4): 49-66.", nullptr, 0, "", ""},
      {"全国信息与文献标准化技术委员会. 文献著录: 第4部分 非书资料: GB/T 3792.4-2009[S]. 北京: 中国标准出版社, 2010: 3.",
       nullptr, 0, "", ""},
      {"[8] Cohen, A. N. Accelerating Invasion Rate in a Highly Invaded Estuary[J]. Science, 1998, 279(5350): 555-558.",
       nullptr, 0, "", ""},
      {"[14] 中国自动化学会. 工业4.0与机器视觉技术的大时代[R]. [S.l.]: [s.n.], 2015-10-22.", nullptr, 0, "", ""},
      // the faults behind such dots are still read
      {"[1] 丁纯. 德国“工业4.0”[J]. 德国研究, 2099, 28(4): 49-66.", "14.4", REVISE_UPDATE, "2099", kYear},
      {"[8] Cohen, A. N. Accelerating Invasion Rate[J]. Science, 1998, 279(5350): 558-555.", "14.6", REVISE_INSERT,
       "", kPages},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RefEntry, TypeCodeIsTheLastBracketHoldingOne) {
  const Case cases[] = {
      {"[17] 储大同. 恶性肿瘤个体化治疗靶向药物的临床表现[J/OL]. 中华肿瘤杂志, 2010, 32(10): 721-724[2014-06-25]. "
       "http://vip.calis.edu.cn/asp/Detail.asp",
       nullptr, 0, "", ""},
      {"萧钰. 出版业信息化迈入快车道[EB/OL]. (2001-12-19)[2023-04-15]. http://www.creader.com/news/200112190019.html.",
       nullptr, 0, "", ""},
      {"[19] 赵学功. 当代美国外交[M/OL]. 北京: 社会科学文献出版社, 2001[2014-06-11]. http://www.cadal.zju.edu.cn/book/1.",
       nullptr, 0, "", ""},
      {"[1] 曾令祝. MyBatis用户指南中文版: [EB/OL]. [2010-6-15]. http://wenku.baidu.com/view/77f0.html?from=rec", nullptr,
       0, "", ""},
      {"[23] 箫珏. 出版业信息化迈入快车道[OL]. [2002-07-26]. http://www.imagemagic.com", nullptr, 0, "", ""},
      // codes of GB/T 7714-2015 beyond the common ones
      {"[12] 中国职工教育研究会. 职工教育研究论文集[G]. 北京: 人民教育出版社, 1985.", nullptr, 0, "", ""},
      {"[16] 中国第一历史档案馆. 中国明朝档案总汇[A]. 桂林: 广西师范大学出版社, 2001.", nullptr, 0, "", ""},
      {"[6] 林江涛. 支气管哮喘的诊断与治疗[M/CD]. 北京: 中华医学电子音像出版社, 2005.", nullptr, 0, "", ""},
      // an access date or a carrier alone is no type code
      {"[1] 张三. 网页. 某站, 2019[2020-01-01]. http://a.example/c", "14.1", REVISE_UPDATE, "", kNoType},
      {"[1] 张三. 网页[Q/OL]. 某站, 2019[2020-01-01].", "14.1", REVISE_UPDATE, "", kNoType},
      {"[1] 张三. 论题[J]. 某刊, 2099, 12(3): 45-67[2020-01-01].", "14.4", REVISE_UPDATE, "2099", kYear},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RefEntry, PublicationDataAsTheLayoutAllowsIt) {
  const Case cases[] = {
      // one page or an article number, en dashes, a journal without volumes, supplements, shortened pages
      {"[7] 袁训来, 陈哲. 蓝田生物群[J]. 科学通报, 2012, 55(34): 3219.", nullptr, 0, "", ""},
      {"[11] Tan P R. Self-powered gesture recognition wristband[J]. Advanced Materials, 2022, 34(21): 2200793.",
       nullptr, 0, "", ""},
      {"[6] 柴天佑, 王伟. 中国过程控制会议30周年专刊序言[J]. 自动化学报, 2017, 43(6): 877 – 879.", nullptr, 0, "", ""},
      {"[8] Cohen A N. Invasion rate[J]. Science, 1998, 279(5350): 555–558.", nullptr, 0, "", ""},
      {"杨瑞林, 李力军. 新型低合金高强韧性耐磨钢的研究[J]. 钢铁, 1999(7): 41-45.", nullptr, 0, "", ""},
      {"[1]刘琛,邵震.低功耗广域LoRa技术分析与应用建议[J].电信技术,2016(05):43-46+50.", nullptr, 0, "", ""},
      {"[6] Fisher M. Spring Integration in Action[J]. Annals of the Rheumatic Diseases, 2015, 74(Suppl 2): 229-229.",
       nullptr, 0, "", ""},
      {"[10] 刘军. 轻量级Web应用研究[J]. 计算机应用, 2006, 26(04): 840-3.", nullptr, 0, "", ""},
      {"[5] 国务院. 通知[J]. 中华人民共和国政府公报, 2015(国发〔2015〕28号): 28-28.", nullptr, 0, "", ""},
      {"DOWLER L, 1995. The research university's dilemma[J]. Journal of library administration, 21 (1/2): 5-26.",
       nullptr, 0, "", ""},
      {"[12] 刘佳惠. 视线跟踪方法研究综述[J/OL]. 自动化学报: 1-26[2019-10-15]. https://doi.org/10.16383/j.aas.c180844",
       nullptr, 0, "", ""},
      {"[3] 冯友兰. 冯友兰自选集[M]. 2版. 北京: 北京大学出版社, 2008: 第1版自序.", nullptr, 0, "", ""},
      {"[13] 中国社会科学院台湾史研究中心. 抗战史实学术研讨会论文集[C]. 北京: 九州出版社, 2012.", nullptr, 0, "", ""},
      {"[10] Lu Y. Standards landscape[C]//IEEE Conference on Automation. [S.l.]: [s.n.], 2015: 998-1005.", nullptr, 0,
       "", ""},
      {"[21] GJB 3206—1998 技术状态管理[S]", nullptr, 0, "", ""},
      {"[17] Ma Cong. The research of MLTMMT[D]. Beijing: Tsinghua University, 1998(in Chinese)", nullptr, 0, "", ""},
      {"[14] 丁文详. 数字革命与竞争国际化[N]. 中国青年报, 2000-11-20(15).", nullptr, 0, "", ""},
      {"[20] 傅刚. 大风沙过后的思考[N/OL]. 北京青年报, 2001-12-19[2005-09-28]. http://www.bjyouth.com.cn/Bqb/4216.htm.",
       nullptr, 0, "", ""},
      // what it still marks
      {"[3] 张三. 论题[J]. 某刊, 2019(0): 45-67.", "14.5", REVISE_INSERT, "", kVolume},
      {"[3] 张三. 论题[J]. 某刊, 2019, 12(3): 67-45.", "14.6", REVISE_INSERT, "", kPages},
      {"[3] 张三. 论题[J]. 某刊, 2019, 12(3).", "14.6", REVISE_INSERT, "", kPages},
      {"[12] 刘佳惠. 视线跟踪方法研究综述[J]. 自动化学报: 1-26.", "14.3", REVISE_INSERT, "", kJournal},
      {"[2] Smith J. Title[C]//Proceedings of the Conference. New York: Press, 2018.", "14.6", REVISE_INSERT, "", kPages},
      {"[21] 技术状态管理[S]", "14.2", REVISE_INSERT, "", kIncomplete},
      {"[7] 钱七. 专著[M]. 北京: 科学出版社.", "14.4", REVISE_UPDATE, "", kYear},
      {"[4] 李四. 标题[N]. 人民日报, 2019(3).", "14.8", REVISE_INSERT, "", kYear},
      {"[4] 李四. 标题[N]. 人民日报, 2019-02-30(3).", "14.7", REVISE_INSERT, "", kDate},
      {"[5] 王五. 专利[P]. 中国: 2099-05-12.", "14.7", REVISE_INSERT, "", kDate},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Entries as theses write them: each one right, or with the one fault a reader of GB/T 7714 marks.
TEST(RefEntry, EntriesAsThesesWriteThem) {
  struct Entry {
    const char* text;
    const char* code;  // null: no finding
  } entries[] = {
      // journals: volume(issue), a year for the volume, supplements, en dashes, DOI, "et al."/"等"
      {"[1] 王晓明, 李华, 张强, 等. 深度学习在图像识别中的应用[J]. 计算机学报, 2019, 42(3): 45-67.", nullptr},
      {"[2] 王晓明, 李华. 深度学习在图像识别中的应用[J]. 计算机学报, 2019(3): 45–67.", nullptr},
      {"[3] 李四, 王五. 某型发动机的试验研究[J]. 航空学报, 2018, 39(S1): 101-105.", nullptr},
      {"[4] Smith J, Wang L, et al. Deep residual learning[J]. Nature, 2016, 521(7553): 436-444. "
       "DOI: 10.1038/nature14539.",
       nullptr},
      {"[5] S. Thoudam, S. Buitink, J.E.E. Smith. A scintillator array for LOFAR[J]. Nucl. Instrum. Methods A, "
       "2014, 767: 339-346.",
       nullptr},
      {"[6] J.E.E. Smith, A. B. Jones. Gravitational lensing[J]. Phys. Rev. D, 2010, 82(4): 043001.", nullptr},
      {"[7] 刘佳惠, 迟健男. 视线跟踪方法研究综述[J]. 自动化学报, 2021, 47(2): 252-277. DOI:10.16383/j.aas.c180844.",
       nullptr},
      {"[8] ДубровинА. И. Открытое письмо Председателя Главного Совета[J]. Вече, 1906: 1-3.", nullptr},
      // a whole periodical: its first (and last) numbers, no pages
      {"[8] 中国地质学会. 地质评论[J]. 1936, 1(1). 北京: 地质出版社.", nullptr},
      {"[9] 中国图书馆学会. 图书馆学通讯[J]. 1957/1990, (1-4). 北京: 北京图书馆.", nullptr},
      {"[10] 中国地质学会. 地质评论[J]. 1936, 1(1)-. 北京: 地质出版社, 1936-.", nullptr},
      {"[11] American Association for the Advancement of Science. Science[J]. 1883, 1(1). Washington, D.C.: "
       "American Association for the Advancement of Science.",
       nullptr},
      // books, theses, proceedings, reports, standards, patents, newspapers, web pages
      {"[12] 周志华. 机器学习[M]. 北京: 清华大学出版社, 2016: 23-45.", nullptr},
      {"[13] Goodfellow I, Bengio Y, Courville A. Deep Learning[M]. Cambridge, MA: MIT Press, 2016.", nullptr},
      {"[14] 全国出版专业职业资格考试办公室. 出版专业理论与实务•中级[M]. 2014版. 上海: 上海辞书出版社, 2004: 299-307.",
       nullptr},
      {"[15] 王五. 基于深度学习的目标检测研究[D]. 杭州: 浙江大学, 2018.", nullptr},
      {"[16] He K, Zhang X, Ren S, et al. Deep residual learning for image recognition[C]//Proceedings of the IEEE "
       "Conference on Computer Vision and Pattern Recognition. Las Vegas: IEEE, 2016: 770-778.",
       nullptr},
      {"[17] World Health Organization. Factors Regulating the Immune Response[R]. Geneva: WHO, 1970.", nullptr},
      {"[18] 全国信息与文献标准化技术委员会. 信息与文献 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, "
       "2015.",
       nullptr},
      {"[19] 张凯军. 轨道火车紧急安全制动辅助装置: 201220158825.2[P]. 2012-04-05.", nullptr},
      {"[20] 丁文详. 数字革命与竞争国际化[N]. 中国青年报, 2000-11-20(15).", nullptr},
      {"[21] 中国互联网络信息中心. 第45次中国互联网络发展状况统计报告[EB/OL]. (2020-04-28)[2020-05-10]. "
       "http://www.cnnic.net.cn/hlwfzyj/.",
       nullptr},
      {"[22] 张志奇, 2021. 猪场母猪的产后护理技术[M]. 北京: 中国农业出版社.", nullptr},
      {"[23] 中华书局编辑部. 宋史[M]. 3版. 北京: 中华书局, 1977-1985: 12.", nullptr},
      {"[24] Wiley J. Patterns[M]. 2nd ed. Hoboken, NJ: John Wiley & Sons, Inc., 2010: 105-112.", nullptr},
      {"[25] 王五. 目标检测研究[D]. [出版地不详]: 某大学, 2015.", nullptr},
      {"[25] 某某. 题名[M]. 台北: 三民书局, 民国七十年(1981).", nullptr},
      {"[26] 中国互联网络信息中心. 第29次中国互联网络发展现状统计报告[R/OL]. (2012-01-16)[2013-03-26]. "
       "http://www.cnnic.cn/hlwfzyj/hlwxzbg/201201/P020120709345264469680.pdf.",
       nullptr},

      // no type code
      {"[30] 王晓明. 深度学习在图像识别中的应用. 计算机学报, 2019, 42(3): 45-67.", "14.1"},
      {"[31] Goodfellow I, Bengio Y. Deep Learning. Cambridge, MA: MIT Press, 2016.", "14.1"},
      // a journal article without its year, without pages, or with its parts joined by the wrong marks
      {"[32] 王晓明. 深度学习在图像识别中的应用[J]. 计算机学报, 42(3): 45-67.", "14.3"},
      {"[33] 王晓明. 深度学习在图像识别中的应用[J]. 2019, 42(3): 45-67.", "14.3"},
      {"[33] 王晓明. 深度学习在图像识别中的应用[J]. 2019.", "14.3"},
      {"[34] 王晓明. 深度学习在图像识别中的应用[J]. 计算机学报. 2019, 42(3): 45-67.", "14.3"},
      {"[35] Smith J, Wang L. Deep residual learning[J]. Nature, 2016, 521(7553), 436-444.", "14.3"},
      {"[36] 王晓明. 深度学习在图像识别中的应用[J]. 计算机学报, 2019, 42(3).", "14.6"},
      {"[37] S.Thoudam, S.Buitink. LORA: A scintillator array[J]. Nuclear Inst. and Methods in Physics Research, A, "
       "2014, 767.",
       "14.6"},
      {"[38] 王晓明. 深度学习在图像识别中的应用[J]. 计算机学报, 2019, 42(3): 67-45.", "14.6"},
      {"[39] He K, Zhang X. Deep residual learning[C]//Proceedings of CVPR. Las Vegas: IEEE, 2016.", "14.6"},
      // full-width digits
      {"[40] 王晓明. 深度学习在图像识别中的应用[J]. 计算机学报, ２０１９, 42(3): 45-67.", "14.9"},
      {"[41] 周志华. 机器学习[M]. 北京: 清华大学出版社, ２０１６.", "14.9"},
      // a book, thesis or report without its place or publisher, or with a wrong mark before the year
      {"[42] 周志华. 机器学习[M]. 清华大学出版社, 2016.", "14.2"},
      {"[43] 周志华. 机器学习[M]. 北京, 2016.", "14.2"},
      {"[44] 周志华. 机器学习[M]. 北京: 2016.", "14.2"},
      {"[45] Goodfellow I, Bengio Y, Courville A. Deep Learning[M]. MIT Press, 2016.", "14.2"},
      {"[46] 王五. 基于深度学习的目标检测研究[D]. 浙江大学, 2018.", "14.2"},
      {"[47] 周志华. 机器学习[M]. 北京: 清华大学出版社. 2016.", "14.2"},
      // a web page needs the date it was read and where ("联机文献必备")
      {"[48] 中国互联网络信息中心. 第45次统计报告[EB/OL]. (2020-04-28). http://www.cnnic.net.cn/.", "14.2"},
      {"[49] 中国互联网络信息中心. 第45次统计报告[EB/OL]. (2020-04-28)[2020-05-10].", "14.2"},
      // years and dates that cannot be
      {"[50] 周志华. 机器学习[M]. 北京: 清华大学出版社, 2099.", "14.4"},
      {"[51] 周志华. 机器学习[M]. 北京: 清华大学出版社.", "14.4"},
      {"[52] 丁文详. 数字革命与竞争国际化[N]. 中国青年报, 2000-13-20(15).", "14.7"},
      {"[53] 丁文详. 数字革命与竞争国际化[N]. 中国青年报, 2000(15).", "14.8"},
      {"[54] 张凯军. 轨道火车紧急安全制动辅助装置: 201220158825.2[P]. 2012-02-30.", "14.7"},
      {"[55] 中国互联网络信息中心. 第45次统计报告[EB/OL]. (2020-04-28)[2020-02-30]. http://www.cnnic.net.cn/.",
       "14.7"},
  };
  for (const Entry& e : entries) {
    CDocxParser doc;
    CCheckResults results;
    ParaInfo para;
    para.text = e.text;
    CheckReferenceEntry(para, doc, results);
    std::string strCodes;
    for (const CheckRecord& r : results.m_vecCheck) strCodes += (strCodes.empty() ? "" : " ") + r.errorno;
    EXPECT_EQ(strCodes, e.code == nullptr ? "" : e.code) << e.text;
  }
}

TEST(RefEntry, FullWidthFormsAgainstTypography) {
  const Case cases[] = {
      // curly quotes and dashes are Latin typography too
      {"[8] MC88100 RSIC Microprocessor User’s Manual[M]. 2nd ed. Englewood Cliffs: Prentice Hall, 1990.", nullptr, 0,
       "", ""},
      {"[2] Qi Dongxu. Fractal and its computing generation[M]. Beijing: Science Press, 1994：20-40.", "14.9",
       REVISE_UPDATE, "[2] Qi Dongxu. Fractal and its computing generation[M]. Beijing: Science Press, 1994：20-40.",
       "[2] Qi Dongxu. Fractal and its computing generation[M]. Beijing: Science Press, 1994:20-40."},
      // a sign GBK lacks ("•") stays in place and shifts nothing after it
      {"[22] 某办公室. 出版专业理论与实务•中级[M]. 上海: 上海辞书出版社, ２００４.", "14.9", REVISE_UPDATE,
       "[22] 某办公室. 出版专业理论与实务•中级[M]. 上海: 上海辞书出版社, ２００４.",
       "[22] 某办公室. 出版专业理论与实务•中级[M]. 上海: 上海辞书出版社, 2004."},
      // a Chinese entry keeps its Chinese punctuation when its digits are corrected
      {"[1]曹凌．中国佛教疑伪经综录［M］．上海：上海古籍出版社，２０１１：19.", "14.9", REVISE_UPDATE,
       "[1]曹凌．中国佛教疑伪经综录［M］．上海：上海古籍出版社，２０１１：19.",
       "[1]曹凌．中国佛教疑伪经综录［M］．上海：上海古籍出版社，2011：19."},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RefEntry, TemplateInstructionsAreNoEntries) {
  const Case cases[] = {
      {"[1] 作者 . 书名 [M]. 版本 ( 第 1 版不注 ). 出版地：出版者，出版年 : [ 页码］（专著示例如下）", nullptr, 0, "", ""},
      {"[9] 作者 . 题名 [J]. 期刊名，年，卷 ( 期 ) ：页码 // 作者 . 题名 [N]. 报纸名，年 - 月 - 日 ( 版次 )", nullptr, 0,
       "", ""},
      {"[22] 作者 . 题名 [OL]. [ 用投稿日期代替即可 ]. 获取和访问途径（电子文档示例如下）", nullptr, 0, "", ""},
      // a real entry whose title names an author is checked
      {"[1] 张三. 作者与题名[J]. 某刊, 2099, 12(3): 45-67.", "14.4", REVISE_UPDATE, "2099", kYear},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RefEntry, BracketsOnlyOnCharacterBoundaries) {
  // 乗 is 0x81 0x5D in GBK (and 乕 0x81 0x5B): its trail byte is no bracket.
  CDocxParser doc;
  CCheckResults results;
  ParaInfo para;
  para.text = "[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67. 乗";
  EXPECT_EQ(CheckReferenceEntry(para, doc, results), 1);
  para.text = "[1] 张三. 论题乕J. 某刊, 2019, 12(3): 45-67.";
  EXPECT_EQ(CheckReferenceEntry(para, doc, results), -1);
  ASSERT_EQ(results.m_vecCheck.size(), 1u);
  EXPECT_EQ(results.m_vecCheck[0].errorno, "14.1");
}

// ---------------------------------------------------------------- entries of a list

std::vector<ParaInfo> Paras(const std::vector<std::string>& texts) {
  std::vector<ParaInfo> v;
  for (size_t i = 0; i < texts.size(); ++i) {
    ParaInfo p;
    p.paraId = (uint32_t)(100 * (i + 1));
    p.text = texts[i];
    p.level = LEVEL_REFERENCE_TEXT;
    v.push_back(p);
  }
  return v;
}

std::string Groups(const std::vector<RefEntryParas>& v) {
  std::string s;
  for (const RefEntryParas& e : v) s += std::to_string(e.first) + "-" + std::to_string(e.last) + " ";
  return s;
}

TEST(RefEntryList, GroupsWrappedEntriesAndSkipsNotes) {
  struct ListCase {
    std::vector<std::string> texts;
    const char* groups;
  } cases[] = {
      // a numbered list: a line without a number continues the entry before it
      {{"[13] Microvison. 机器视觉引发的智能制造领域变革[R]. [S.l.]: [s.n.], 2016-5-19.",
        "[14] 中国自动化学会. 工业4.0与机器视觉技术的大时代[R]. [S.l.]: [s.n.],", "2015-10-22.",
        "[15] 刘燕华. 第三次工业革命与创新模式转型[J]. 中国科技奖励, 2013(8): 6-10."},
       "0-0 1-2 3-3 "},
      // lines of a PDF, a finished-looking first line included
      {{"[1] 曾令祝 .", "MyBatis", "用户指南中文版 :", "[EB/OL].", "[2010-6-15]. http://wenku.baidu.com/view/77f.html",
        "[2] S.HORSTMANN C. JAVA 核心技术[M]. 机械工业出版社, 2014."},
       "0-4 5-5 "},
      // a wrapped issue; list numbering written by Word ("1.", "(1)", "1、")
      {{"1. 国务院. 通知[J]. 中华人民共和国政府公报, 2015(国发", "〔2015〕28号): 28-28.", "(2) 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.",
        "3、李四. 论题[J]. 某刊, 2018, 11(2): 1-9."},
       "0-1 2-2 3-3 "},
      // notes; an unnumbered entry of its own type after a finished one
      {{"[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.", "张志奇 2021. 猪场母猪的产后护理技术. 今日畜牧兽医 [J], 37: 62.",
        "注：以上分别为“顺序编码制”和“著者-出版年制”的示例。", "[2] 李四. 论题[J]. 某刊, 2018, 11(2): 1-9."},
       "0-0 1-1 3-3 "},
      // an unnumbered list: every paragraph is an entry, a faulty one too, but remarks are none
      {{"杨瑞林. 耐磨钢的研究[J]. 钢铁, 1999(7): 41-45.", "张三. 论题. 某刊, 2019, 12(3): 45-67.", "",
        "（参考文献格式请参考GB/T 7714-2015《信息与文献 参考文献著录规则》）",
        "参考文献的管理建议依托参考文献管理软件。二者只能选择一种，不能混用。"},
       "0-0 1-1 "},
      // an unnumbered entry wrapped after a comma
      {{"杨瑞林, 李力军. 新型低合金高强韧性耐磨钢的研究[J]. 钢铁,", "1999(7): 41-45.", "温诗铸. 摩擦学原理[M]. 北京: 清华大学出版社, 1990."},
       "0-1 2-2 "},
  };
  for (const ListCase& c : cases) {
    const std::vector<ParaInfo> v = Paras(c.texts);
    EXPECT_EQ(Groups(GroupReferenceEntries(v, 0, (int32_t)v.size() - 1)), c.groups) << c.texts[0];
  }
  // list numbering of Word marks entries whose text holds no number; a range past the end is cut
  std::vector<ParaInfo> v = Paras({"张三. 论题[J]. 某刊, 2019,", "12(3): 45-67.", "李四. 论题[J]. 某刊, 2018, 11(2): 1-9."});
  v[0].numPtr = v[2].numPtr = 3;
  EXPECT_EQ(Groups(GroupReferenceEntries(v, 0, 40)), "0-1 2-2 ");
  EXPECT_TRUE(GroupReferenceEntries(v, -1, 2).empty());
}

TEST(RefEntryList, WrappedEntryIsCheckedAsOne) {
  CDocxParser doc;
  struct WrapCase {
    std::vector<std::string> texts;
    const char* code;  // null: passes
    uint32_t paraId;
    std::string org, neu;
  } cases[] = {
      {{"[10] Lu Y, Morris K C. Standards landscape[C]//IEEE Conference on Automation. .[ S.l. ]: [ s.n .] ,",
        "2015:998–1005."},
       nullptr, 0, "", ""},
      {{"[14] 中国自动化学会. 工业4.0与机器视觉技术的大时代[R]. [S.l.]: [s.n.],", "2099-10-22."}, "14.4", 100, "2099",
       kYear},
      // a full-width fault is marked in the paragraph that holds it
      {{"[10] Lu Y, Morris K C. Standards landscape[C]//IEEE Conference. [S.l.]: [s.n.],", "2015：998-1005."}, "14.9",
       200, "2015：998-1005.", "2015:998-1005."},
  };
  for (const WrapCase& c : cases) {
    const std::vector<ParaInfo> v = Paras(c.texts);
    std::vector<const ParaInfo*> vParts;
    for (const ParaInfo& p : v) vParts.push_back(&p);
    CCheckResults results;
    const int n = CheckReferenceEntry(vParts, doc, results);
    if (c.code == nullptr) {
      EXPECT_EQ(n, 1) << c.texts[0] << " -> " << format_test::Codes(results);
      continue;
    }
    ASSERT_EQ(results.m_vecCheck.size(), 1u) << c.texts[0];
    const CheckRecord& r = results.m_vecCheck[0];
    EXPECT_EQ(r.errorno, c.code) << c.texts[0];
    EXPECT_EQ(r.paraId, c.paraId) << c.texts[0];
    EXPECT_EQ(r.OrgStr, c.org) << c.texts[0];
    EXPECT_EQ(r.NewStr, c.neu) << c.texts[0];
  }
}

// The checker's own passes over a thesis's list: numbering and entries see the wrapped lines as parts.
TEST(RefEntryList, CheckerReadsWrappedLinesAsParts) {
  using format_test::Line;
  const int kRef = LEVEL_REFERENCE_TEXT;
  const std::vector<Line> lines = {{"参考文献", -509},
                                   {"[1] 张三. 论题[J]. 某刊, 2019, 12(3): 45-67.", kRef},
                                   {"[2] 中国自动化学会. 工业4.0与机器视觉技术的大时代[R]. [S.l.]: [s.n.],", kRef},
                                   {"2015-10-22.", kRef},
                                   {"[3] 李四. 论题[J]. 某刊, 2099, 11(2): 1-9.", kRef},
                                   {"[5] 王五. 论题[J]. 某刊, 2017, 10(1): 3-8.", kRef}};
  CDocxParser doc;
  format_test::Build(doc, lines);
  doc.m_nDocType = 6;
  CDocFormatChecker checker(lumarik_test::MakeTempDir("refentry"));
  CCheckResults results;
  checker.Check(&doc, &results, 6);  // no template there: numbering only
  auto numbering = format_test::WithCode(results, "1.3.15");
  ASSERT_EQ(numbering.size(), 1u) << format_test::Codes(results);
  EXPECT_EQ(numbering[0].paraId, 600u);  // "[5]" after "[3]", not "2015-10-22"

  results.Clear();
  CTemplateFormat format;
  checker.ApplyTemplate(&doc, &results, format);
  std::string strEntries;
  for (const CheckRecord& r : results.m_vecCheck)
    if (r.errorno.compare(0, 3, "14.") == 0) strEntries += r.errorno + "@" + std::to_string(r.paraId) + " ";
  EXPECT_EQ(strEntries, "14.4@500 ");
}

}  // namespace
