// Small Word theses written the ways students write them, clean or with one injected numbering or
// caption fault, and what a reader expects of each fault.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "../docx/word_fixture.h"

namespace thesis_test {

using word_test::Entries;

// How a student wrote the thesis.
enum ChapterForm { kDiZhang, kDiZhangChinese, kBare, kDotted, kDunHao };      // 第1章 / 第一章 / 1 / 1. / 一、
// Auto-numbered: Word's list in the paragraphs; style-numbered: the list is part of the heading styles.
enum HeadingForm { kHeadingStyles, kOutlineStyles, kTypedBold, kAutoNumbered, kDirectOutline, kStyleNumbered };
enum CaptionForm { kDash, kDot, kContinuous, kEnglish, kSeqSimple, kSeqField };  // 图1-1 / 图1.1 / 图 1 / Figure 1-1
enum PictureForm { kInline, kAnchored, kVml, kTextBox };                      // text box: picture and caption in it
// (2-1) / (2.1) / （2-1） after a tab, or (2-1) in the last cell of a one-row table laying out the formula.
enum FormulaForm { kFormulaDash, kFormulaDot, kFormulaWide, kFormulaInTable };
enum ReferenceForm { kBracketed, kDottedRef, kAutoNumberedRef };              // [1] / 1. / Word's list "[%1]"

struct Way {
  const char* name;
  ChapterForm chapter;
  HeadingForm heading;
  CaptionForm caption;
  PictureForm picture;
  FormulaForm formula;
  ReferenceForm reference;
  bool bilingual = false;  // an English caption line under each Chinese one
  bool contents = false;   // a table of contents made by Word
  // Full-width blanks after the numbers, sub-figures laid out in a table, a continued table, an
  // appendix with its own figure and table, a header and a footer.
  bool extras = false;
  bool chineseSections = false;  // 第一节 and 一、 under the chapters, as humanities theses number them
  bool tableCaptionsBelow = false;  // the table captions under their tables
};

enum Fault {
  kClean,
  kChapterSkipped,         // chapter 3 written as 4 (and the chapters after it renumbered)
  kSectionRepeated,        // 2.1 2.2 2.2 2.4
  kSectionOfOtherChapter,  // 3.1 3.2 2.3
  kFigureSkipped,          // 图2-1 图2-3
  kFigureOfOtherChapter,   // the first figure of chapter 3 goes on with chapter 2's numbers
  kFigureCopied,           // the second figure of chapter 3 keeps the number it had in chapter 2
  kPictureWithoutCaption,  // one more picture, no caption
  kTableWithoutCaption,    // one more table, no caption
  kFormulaRepeated,        // (2-1) (2-2) (2-2)
  kReferenceSkipped,       // [1] [2] [4] ...
};

inline const char* FaultName(Fault f) {
  static const char* const kNames[] = {"clean",           "chapter skipped",          "section repeated",
                                       "2.3 under chapter 3", "figure number skipped", "figure of another chapter",
                                       "figure copied from chapter 2",
                                       "picture without caption", "table without caption", "formula repeated",
                                       "reference skipped"};
  return kNames[f];
}

inline std::string Esc(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else if (c == '&') r += "&amp;";
    else r += c;
  }
  return r;
}

inline std::string R(const std::string& strText, const std::string& strRPr = "") {
  return "<w:r>" + (strRPr.empty() ? "" : "<w:rPr>" + strRPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         Esc(strText) + "</w:t></w:r>";
}
inline std::string Para(const std::string& strPPr, const std::string& strRuns) {
  return "<w:p>" + (strPPr.empty() ? "" : "<w:pPr>" + strPPr + "</w:pPr>") + strRuns + "</w:p>";
}
constexpr char kCenter[] = "<w:jc w:val=\"center\"/>";

inline std::string ChineseNumeral(int n) {
  static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  if (n <= 10) return kDigits[n];
  return std::string("十") + kDigits[n - 10];
}

class Thesis {
 public:
  Thesis(const Way& way, Fault fault) : w(way), f(fault) {}

  // The bytes of the one picture file all pictures show: a bare PNG signature does for the Word
  // road, a renderer needs a real image.
  std::string strPicture = std::string("\x89PNG\r\n\x1a\n", 8);

  // The package's entries.
  Entries Build() {
    Front();
    const std::string strFront = body;
    body.clear();
    // A deleted chapter leaves the numbers of the chapters after it one too high.
    const int nShift = f == kChapterSkipped ? 1 : 0;
    Chapter1();
    Chapter2();
    Chapter3(3 + nShift);
    Chapter4(4 + nShift);
    References(w.chapter == kDunHao ? ChineseNumeral(5 + nShift) + "、" : "");
    if (w.extras) {
      body += H(1, "", "附录A 核心代码");
      body += Text("主程序流程如图A-1所示，参数见表A-1。");
      body += Para(kCenter, PictureRun(w.picture == kTextBox ? kInline : w.picture));
      body += Para(CaptionPPr(), R("图A-1 主程序流程"));
      body += Para(CaptionPPr(), R("表A-1 运行参数"));
      Table(0, 0, "", false);
    }
    // A report numbered 一、二、… numbers its back matter on with the chapters.
    body += H(1, w.chapter == kDunHao ? ChineseNumeral(6 + nShift) + "、" : "", "致  谢");
    body += Text("感谢导师的悉心指导。");
    body = strFront + (w.contents ? Contents() : std::string()) + body;
    Entries e = {{"[Content_Types].xml", ContentTypes()},
                 {"_rels/.rels", word_test::Rels("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                                 "officeDocument/2006/relationships/officeDocument\" "
                                                 "Target=\"word/document.xml\"/>")},
                 {"word/document.xml", Document()},
                 {"word/styles.xml", StylesXml()},
                 {"word/numbering.xml", NumberingXml()},
                 {"word/_rels/document.xml.rels", DocumentRels()},
                 {"word/media/image1.png", strPicture}};
    if (w.extras) {
      const std::string strNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
      e.push_back({"word/header1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + strNs + ">" +
                                           Para(kCenter, R("某某大学本科毕业论文")) + "</w:hdr>"});
      e.push_back({"word/footer1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:ftr " + strNs + ">" +
                                           Para(kCenter, "<w:fldSimple w:instr=\" PAGE \">" + R("1") + "</w:fldSimple>") +
                                           "</w:ftr>"});
    }
    return e;
  }

  // Numbering texts as the records give them: without the closing mark (章, ".").
  std::string ChapterNumbering(int n) const {
    switch (w.chapter) {
      case kDiZhang: return "第" + std::to_string(n);
      case kDiZhangChinese: return "第" + ChineseNumeral(n);
      case kDunHao: return ChineseNumeral(n);
      default: return std::to_string(n);
    }
  }
  std::string CaptionNumbering(const char* pszKind, int nChapter, int n) const {
    const bool bFigure = std::string(pszKind) == "图";
    switch (w.caption) {
      case kDot: return pszKind + std::to_string(nChapter) + "." + std::to_string(n);
      case kContinuous: return std::string(pszKind) + " " + std::to_string(n);
      case kEnglish: return std::string(bFigure ? "Figure " : "Table ") + std::to_string(nChapter) + "-" + std::to_string(n);
      default: return pszKind + std::to_string(nChapter) + "-" + std::to_string(n);
    }
  }
  // A section's or sub-section's number as the records give it (without 节 or 、).
  std::string SectionNumbering(int nChapter, int n) const {
    return w.chineseSections ? "第" + ChineseNumeral(n) : std::to_string(nChapter) + "." + std::to_string(n);
  }
  std::string Sec(int nChapter, int n) const { return SectionNumbering(nChapter, n) + (w.chineseSections ? "节" : ""); }
  std::string Sub(int nChapter, int n, int k) const {
    return w.chineseSections ? ChineseNumeral(k) + "、" : std::to_string(nChapter) + "." + std::to_string(n) + "." + std::to_string(k);
  }
  std::string FormulaNumber(int nChapter, int n) const {
    const std::string s = std::to_string(nChapter) + (w.formula == kFormulaDot ? "." : "-") + std::to_string(n);
    return w.formula == kFormulaWide ? "（" + s + "）" : "(" + s + ")";
  }
  std::string ReferenceNumber(int n) const {
    return w.reference == kBracketed ? "[" + std::to_string(n) + "]" : std::to_string(n) + ".";
  }

 private:
  // Headings: the number typed before the title, or Word's own numbering for auto-numbered ones.
  std::string H(int nLevel, const std::string& strNumber, const std::string& strTitle) {
    const bool bNumbered = !strNumber.empty();
    const bool bWordNumbers = w.heading == kAutoNumbered || w.heading == kStyleNumbered;
    std::string strText = bWordNumbers && bNumbered ? strTitle
                          : bNumbered               ? strNumber + (w.extras ? "　" : " ") + strTitle
                                                    : strTitle;
    const std::string strSize = std::to_string(nLevel == 1 ? 32 : nLevel == 2 ? 28 : 24);
    const std::string strRPr = "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"" + strSize + "\"/>";
    std::string strPPr;
    switch (w.heading) {
      case kHeadingStyles: strPPr = "<w:pStyle w:val=\"Heading" + std::to_string(nLevel) + "\"/>"; break;
      case kOutlineStyles: strPPr = "<w:pStyle w:val=\"ThesisTitle" + std::to_string(nLevel) + "\"/>"; break;
      case kDirectOutline: strPPr = "<w:outlineLvl w:val=\"" + std::to_string(nLevel - 1) + "\"/>"; break;
      case kTypedBold: break;
      case kAutoNumbered:
        strPPr = "<w:pStyle w:val=\"Heading" + std::to_string(nLevel) + "\"/>";
        if (bNumbered)
          strPPr += "<w:numPr><w:ilvl w:val=\"" + std::to_string(nLevel - 1) + "\"/><w:numId w:val=\"1\"/></w:numPr>";
        break;
      case kStyleNumbered:
        strPPr = "<w:pStyle w:val=\"" + std::string(bNumbered ? "NumHeading" : "Heading") + std::to_string(nLevel) +
                 "\"/>";
        break;
    }
    if (nLevel == 1 || !bNumbered) strPPr += kCenter;
    // Word's contents list the headings with their numbers, Word's own ones included.
    vecHeadings.push_back({nLevel, bNumbered ? strNumber + " " + strTitle : strTitle});
    const std::string strMark = "_Toc" + std::to_string(vecHeadings.size());
    return "<w:p><w:pPr>" + strPPr + "</w:pPr><w:bookmarkStart w:id=\"" + std::to_string(vecHeadings.size()) +
           "\" w:name=\"" + strMark + "\"/>" + R(strText, strRPr) + "<w:bookmarkEnd w:id=\"" +
           std::to_string(vecHeadings.size()) + "\"/></w:p>";
  }
  std::string Chap(int n, const std::string& strTitle) {
    std::string strNumber = ChapterNumbering(n);
    if (w.chapter == kDiZhang || w.chapter == kDiZhangChinese) strNumber += "章";
    if (w.chapter == kDotted) strNumber += ".";
    if (w.chapter == kDunHao) strNumber += "、";
    return H(1, strNumber, strTitle);
  }
  // A contents field: one line per heading with its page reference.
  std::string Contents() const {
    std::string s = Para(kCenter, R("目  录", "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>"));
    for (size_t i = 0; i < vecHeadings.size(); ++i) {
      const std::string strMark = "_Toc" + std::to_string(i + 1);
      std::string strRuns;
      if (i == 0)
        strRuns += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC "
                   "\\o \"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
      strRuns += "<w:hyperlink w:anchor=\"" + strMark + "\" w:history=\"1\">" + R(vecHeadings[i].second) +
                 "<w:r><w:tab/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
                 "xml:space=\"preserve\"> PAGEREF " + strMark + " \\h </w:instrText></w:r><w:r><w:fldChar "
                 "w:fldCharType=\"separate\"/></w:r>" + R(std::to_string(i + 1)) +
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink>";
      if (i + 1 == vecHeadings.size()) strRuns += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
      s += Para("<w:pStyle w:val=\"TOC" + std::to_string(vecHeadings[i].first) +
                    "\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs>",
                strRuns);
    }
    return s;
  }
  std::string Text(const std::string& s) {
    return Para("<w:ind w:firstLineChars=\"200\"/>", R(s, "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"));
  }

  std::string Blip() {
    return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
           "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"3600000\" cy=\"2400000\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
           "</pic:spPr></pic:pic></a:graphicData></a:graphic>";
  }
  std::string InlineDrawing() {
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"3600000\" "
           "cy=\"2400000\"/><wp:docPr id=\"" + std::to_string(++nShape) + "\" name=\"图片\"/>" + Blip() +
           "</wp:inline></w:drawing></w:r>";
  }
  std::string PictureRun(PictureForm form) {
    switch (form) {
      case kAnchored:
        return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" "
               "simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
               "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:align>"
               "center</wp:align></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0"
               "</wp:posOffset></wp:positionV><wp:extent cx=\"3600000\" cy=\"2400000\"/><wp:wrapTopAndBottom/>"
               "<wp:docPr id=\"" + std::to_string(++nShape) + "\" name=\"图片\"/>" + Blip() +
               "</wp:anchor></w:drawing></w:r>";
      case kVml:
        return "<w:r><w:pict><v:shape id=\"_x0000_i10" + std::to_string(++nShape) +
               "\" type=\"#_x0000_t75\" style=\"width:283pt;height:189pt\"><v:imagedata r:id=\"rIdImg\" "
               "o:title=\"\"/></v:shape></w:pict></w:r>";
      default:
        return InlineDrawing();
    }
  }

  // A caption: typed, or with Word's chapter and sequence fields.
  std::string CaptionRuns(const char* pszKind, int nChapter, int n, const std::string& strTitle) {
    const std::string strRPr = "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>";
    if (w.caption == kSeqSimple)
      return R(pszKind, strRPr) + "<w:fldSimple w:instr=\" STYLEREF 1 \\s \">" + R(std::to_string(nChapter), strRPr) +
             "</w:fldSimple>" + R("-", strRPr) + "<w:fldSimple w:instr=\" SEQ " + pszKind +
             " \\* ARABIC \\s 1 \">" + R(std::to_string(n), strRPr) + "</w:fldSimple>" + R(" " + strTitle, strRPr);
    if (w.caption == kSeqField) {
      auto field = [&](const std::string& strInstr, const std::string& strResult) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " +
               strInstr + " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
               R(strResult, strRPr) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
      };
      return R(pszKind, strRPr) + field("STYLEREF 1 \\s", std::to_string(nChapter)) + R("-", strRPr) +
             field(std::string("SEQ ") + pszKind + " \\* ARABIC \\s 1", std::to_string(n)) + R(" " + strTitle, strRPr);
    }
    // The title after a blank, a full-width blank or right after the number ("图1.1网络结构").
    const char* pszSep = w.extras ? "　" : w.caption == kDot ? "" : " ";
    return R(CaptionNumbering(pszKind, nChapter, n) + pszSep + strTitle, strRPr);
  }
  std::string CaptionPPr() const {
    const bool bStyled = w.caption == kSeqSimple || w.caption == kSeqField;
    return std::string(bStyled ? "<w:pStyle w:val=\"Caption\"/>" : "") + kCenter;
  }

  // A figure: the picture's paragraph and its caption below, or both in a text box.
  void Figure(int nChapter, int n, const std::string& strTitle, bool bSkip = false) {
    // Continuous numbering counts through the document.
    if (bSkip && w.caption == kContinuous) ++nFigureSeq;
    const int nShown = w.caption == kContinuous ? ++nFigureSeq : n + (bSkip ? 1 : 0);
    if (w.picture == kTextBox) {
      const std::string strContent = "<w:txbxContent>" + Para(kCenter, InlineDrawing()) +
                                     Para(CaptionPPr(), CaptionRuns("图", nChapter, nShown, strTitle)) +
                                     "</w:txbxContent>";
      const std::string strId = std::to_string(++nShape);
      body += Para("", "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor distT=\"0\" "
                       "distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" relativeHeight=\"2\" "
                       "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
                       "y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:align>center</wp:align></wp:positionH>"
                       "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
                       "<wp:extent cx=\"3800000\" cy=\"2900000\"/><wp:wrapTopAndBottom/><wp:docPr id=\"" + strId +
                           "\" name=\"文本框\"/><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/"
                           "word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr/><wps:txbx>" +
                           strContent +
                           "</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>"
                           "</mc:Choice><mc:Fallback><w:pict><v:shape id=\"box" + strId +
                           "\" type=\"#_x0000_t202\"><v:textbox>" + strContent +
                           "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>");
      return;
    }
    body += Para(kCenter, PictureRun(w.picture));
    body += Para(CaptionPPr(), CaptionRuns("图", nChapter, nShown, strTitle));
    if (w.bilingual) body += Para(CaptionPPr(), R(EnglishNumbering("Fig. ", nChapter, nShown) + " Figure title"));
  }
  std::string EnglishNumbering(const char* pszLabel, int nChapter, int n) const {
    if (w.caption == kContinuous) return pszLabel + std::to_string(n);
    return pszLabel + std::to_string(nChapter) + (w.caption == kDot ? "." : "-") + std::to_string(n);
  }
  // Two pictures side by side in a table, their labels under them and the caption under the table.
  void SubFigures(int nChapter, int n) {
    std::string rows = "<w:tr>";
    for (int k = 0; k < 2; ++k) rows += "<w:tc>" + Para(kCenter, InlineDrawing()) + "</w:tc>";
    rows += "</w:tr><w:tr><w:tc>" + Para(kCenter, R("(a) 网络A")) + "</w:tc><w:tc>" + Para(kCenter, R("(b) 网络B")) +
            "</w:tc></w:tr>";
    body += "<w:tbl><w:tblPr><w:jc w:val=\"center\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol "
            "w:w=\"4000\"/></w:tblGrid>" + rows + "</w:tbl>";
    body += Para(CaptionPPr(), CaptionRuns("图", nChapter, w.caption == kContinuous ? ++nFigureSeq : n, "网络对比"));
  }
  void Table(int nChapter, int n, const std::string& strTitle, bool bCaption = true) {
    const int nShown = w.caption == kContinuous && bCaption ? ++nTableSeq : n;
    const std::string strCaption = bCaption ? Para(CaptionPPr(), CaptionRuns("表", nChapter, nShown, strTitle)) : "";
    if (!w.tableCaptionsBelow) body += strCaption;
    if (bCaption && w.bilingual) body += Para(CaptionPPr(), R(EnglishNumbering("Table ", nChapter, nShown) + " Table title"));
    std::string rows;
    const char* const kCells[3][3] = {{"方法", "准确率", "耗时"}, {"基线", "0.82", "12"}, {"本文", "0.91", "10"}};
    for (const auto& row : kCells) {
      rows += "<w:tr>";
      for (const char* cell : row)
        rows += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" + Para(kCenter, R(cell)) + "</w:tc>";
      rows += "</w:tr>";
    }
    body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:jc w:val=\"center\"/></w:tblPr><w:tblGrid>"
            "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>" +
            rows + "</w:tbl>";
    if (w.tableCaptionsBelow) body += strCaption;
  }
  // A formula centred with its number at the right margin after a tab.
  void Formula(const std::string& strMath, const std::string& strNumber) {
    if (w.formula == kFormulaInTable) {
      auto cell = [](const std::string& strWidth, const std::string& strContent) {
        return "<w:tc><w:tcPr><w:tcW w:w=\"" + strWidth + "\" w:type=\"dxa\"/></w:tcPr>" + strContent + "</w:tc>";
      };
      body += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:top w:val=\"nil\"/>"
              "<w:bottom w:val=\"nil\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol "
              "w:w=\"6300\"/><w:gridCol w:w=\"1000\"/></w:tblGrid><w:tr>" +
              cell("1000", "<w:p/>") +
              cell("6300", Para(kCenter, "<m:oMath><m:r><m:t>" + Esc(strMath) + "</m:t></m:r></m:oMath>")) +
              cell("1000", Para("<w:jc w:val=\"right\"/>", R(strNumber))) + "</w:tr></w:tbl>";
      return;
    }
    body += Para("<w:tabs><w:tab w:val=\"center\" w:pos=\"4153\"/><w:tab w:val=\"right\" w:pos=\"8306\"/></w:tabs>",
                 "<w:r><w:tab/></w:r><m:oMath><m:r><m:t>" + Esc(strMath) + "</m:t></m:r></m:oMath><w:r><w:tab/>"
                 "</w:r>" + R(strNumber));
  }

  void Front() {
    body += Para(kCenter, R("本科毕业论文", "<w:b/><w:sz w:val=\"52\"/>"));
    body += Para(kCenter, R("基于深度学习的图像识别方法研究", "<w:b/><w:sz w:val=\"36\"/>"));
    body += Para("", R("学生姓名：张三"));
    body += Para("", R("指导教师：李四"));
    body += H(1, "", "摘  要");
    body += Text("本文研究了图像识别中的若干问题，提出了一种改进的卷积神经网络方法，并在公开数据集上进行了实验。");
    body += Text("关键词：图像识别；卷积神经网络；深度学习");
    body += H(1, "", "Abstract");
    body += Text("This thesis studies image recognition and proposes an improved convolutional network.");
    body += Text("Key words: image recognition; convolutional neural network; deep learning");
  }
  void Chapter1() {
    body += Chap(1, "绪论");
    body += H(2, Sec(1, 1), "研究背景");
    body += Text("图像识别是计算机视觉的基础任务，近年来受到广泛关注[1]。");
    // Body lines that open with a number are no headings.
    body += Text("2012年，AlexNet在ImageNet竞赛中取得突破");
    body += Text("5G网络为图像的实时传输提供了条件。");
    body += Text("1）卷积层：提取局部特征；");
    body += Text("2）池化层：降低特征维度。");
    body += Text("3D重建与图像识别密切相关");
    if (f == kPictureWithoutCaption) {
      body += Text("典型的识别流程如下。");
      body += Para(kCenter, PictureRun(w.picture == kTextBox ? kInline : w.picture));
      // Two pictures one under the other make one figure that wants one caption.
      if (w.extras) body += Para(kCenter, PictureRun(w.picture == kTextBox ? kInline : w.picture));
      body += Text("该流程包括采集、预处理和识别三个步骤。");
    }
    body += H(2, Sec(1, 2), "国内外研究现状");
    body += H(3, Sub(1, 2, 1), "国内研究现状");
    body += Text("国内学者在该领域取得了大量成果[2]。");
    body += H(3, Sub(1, 2, 2), "国外研究现状");
    body += Text("国外研究起步较早[3]。");
    body += H(2, Sec(1, 3), "本文结构");
    body += Text("本文的组织结构如图1-1所示。");
    Figure(1, 1, "本文组织结构");
    body += Text("全文共分四章。");
  }
  void Chapter2() {
    body += Chap(2, "相关技术");
    body += H(2, Sec(2, 1), "卷积神经网络");
    body += Text("卷积层的输出按下式计算：");
    Formula("y=f(Wx+b)", FormulaNumber(2, 1));
    body += Text("其中W为权重，b为偏置。池化层的输出为：");
    Formula("p=max(y)", FormulaNumber(2, 2));
    body += Text("损失函数定义为：");
    Formula("L=-Σylog(p)", FormulaNumber(2, f == kFormulaRepeated ? 2 : 3));
    body += Text("网络结构如图2-1所示。");
    Figure(2, 1, "网络结构");
    body += Text("训练过程如图2-2所示。");
    Figure(2, 2, "训练过程", f == kFigureSkipped);
    if (w.extras) {
      body += Text("两种网络的对比如图2-3所示。");
      SubFigures(2, f == kFigureSkipped ? 4 : 3);
      // A formula written with an equation editor is a picture of an embedded object.
      body += Text("写成矩阵形式为：");
      body += Para(kCenter, "<w:r><w:object w:dxaOrig=\"2700\" w:dyaOrig=\"660\"><v:shape id=\"_x0000_i1099\" "
                            "type=\"#_x0000_t75\" style=\"width:135pt;height:33pt\" o:ole=\"\"><v:imagedata "
                            "r:id=\"rIdImg\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" "
                            "ProgID=\"Equation.DSMT4\" ShapeID=\"_x0000_i1099\" DrawAspect=\"Content\" "
                            "ObjectID=\"_1657480127\" r:id=\"rIdImg\"/></w:object></w:r>");
      body += Text("其中Y为输出矩阵。");
    }
    body += H(2, Sec(2, 2), "优化方法");
    body += Text("常用优化方法的比较见表2-1。");
    Table(2, 1, "优化方法比较");
    if (w.extras) {
      body += Para(CaptionPPr(), R("续" + CaptionNumbering("表", 2, 1) + " 优化方法比较"));
      Table(2, 0, "", false);
    }
    body += Text("由表可见，自适应方法收敛更快。");
    if (f == kTableWithoutCaption) {
      body += Text("各方法的参数设置如下。");
      Table(2, 0, "", false);
      body += Text("以上参数均取默认值。");
    }
    body += H(2, Sec(2, f == kSectionRepeated ? 2 : 3), "数据增强");
    body += Text("数据增强可以缓解过拟合[4]。");
    body += H(2, Sec(2, 4), "本章小结");
    body += Text("本章介绍了相关技术。");
  }
  void Chapter3(int c) {
    const std::string s = std::to_string(c);
    body += Chap(c, "系统设计");
    body += H(2, Sec(c, 1), "总体架构");
    body += Text("系统总体架构如图" + s + "-1所示。");
    // A student who copied the figure from chapter 2 left its number going on from there.
    if (f == kFigureOfOtherChapter)
      Figure(2, 3, "总体架构");
    else
      Figure(c, 1, "总体架构");
    body += Text("模块间的数据流如图" + s + "-2所示。");
    Figure(f == kFigureCopied ? 2 : c, 2, "数据流");
    if (w.extras && w.caption != kContinuous) {
      // Six screenshots grouped in one drawing share the caption under them.
      body += Text("各模块的界面如图" + s + "-3所示。");
      std::string strPics;
      for (int k = 0; k < 6; ++k)
        strPics += "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + std::to_string(100 + k) + "\" name=\"图片\"/>"
                   "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill>"
                   "<pic:spPr/></pic:pic>";
      body += Para(kCenter, "<w:r><w:drawing><wp:inline><wp:extent cx=\"5000000\" cy=\"4000000\"/><wp:docPr "
                            "id=\"" + std::to_string(++nShape) + "\" name=\"组合\"/><a:graphic><a:graphicData "
                            "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\"><wpg:wgp>" +
                            strPics + "</wpg:wgp></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
      body += Para(CaptionPPr(), CaptionRuns("图", c, 3, "模块界面"));
    }
    body += H(2, Sec(c, 2), "模块设计");
    body += Para("", R("（1）数据预处理", "<w:b/>"));
    body += Text("对输入图像进行归一化。");
    body += Para("", R("（2）特征提取", "<w:b/>"));
    body += Text("各模块的输入输出见表" + s + "-1，特征按下式归一化：");
    Table(c, 1, "模块说明");
    Formula("x'=(x-μ)/σ", FormulaNumber(c, 1));
    body += H(2, f == kSectionOfOtherChapter ? Sec(2, 3) : Sec(c, 3), "本章小结");
    body += Text("本章给出了系统设计。");
  }
  void Chapter4(int c) {
    body += Chap(c, "总结与展望");
    body += H(2, Sec(c, 1), "总结");
    body += Text("本文提出的方法在准确率上优于基线[5]。");
    body += H(2, Sec(c, 2), "展望");
    body += Text("今后将研究更轻量的网络[6]。");
  }
  void References(const std::string& strNumber) {
    body += H(1, strNumber, "参考文献");
    static const char* const kEntries[] = {
        "张伟, 王芳. 基于卷积神经网络的图像识别研究[J]. 计算机学报, 2019, 42(3): 45-56.",
        "李明. 深度学习原理与实践[M]. 北京: 清华大学出版社, 2018.",
        "He K, Zhang X, Ren S, et al. Deep residual learning for image recognition[C]//Proceedings of CVPR. "
        "Las Vegas: IEEE, 2016: 770-778.",
        "刘洋. 图像数据增强方法研究[D]. 上海: 上海交通大学, 2020.",
        "Krizhevsky A, Sutskever I, Hinton G E. ImageNet classification with deep convolutional neural "
        "networks[J]. Communications of the ACM, 2017, 60(6): 84-90.",
        "王强, 陈静. 轻量级神经网络综述[J]. 软件学报, 2021, 32(1): 1-20."};
    int n = 0;
    for (const char* e : kEntries) {
      ++n;
      const int shown = f == kReferenceSkipped && n >= 3 ? n + 1 : n;
      if (w.reference == kAutoNumberedRef)
        body += Para("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>", R(e, "<w:sz w:val=\"21\"/>"));
      else
        body += Para("", R(ReferenceNumber(shown) + " " + e, "<w:sz w:val=\"21\"/>"));
    }
  }

  std::string Document() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
           "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
           "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
           "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
           "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\" mc:Ignorable=\"\">"
           "<w:body>" + body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  }
  static std::string StylesXml() {
    std::string s =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr>"
        "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/>"
        "<w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>";
    for (int l = 1; l <= 3; ++l) {
      const std::string n = std::to_string(l), sz = std::to_string(l == 1 ? 32 : l == 2 ? 28 : 24);
      s += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
           "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/><w:outlineLvl w:val=\"" + std::to_string(l - 1) +
           "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"" + sz + "\"/></w:rPr></w:style>";
      s += "<w:style w:type=\"paragraph\" w:styleId=\"NumHeading" + n + "\"><w:name w:val=\"编号标题 " + n +
           "\"/><w:basedOn w:val=\"Heading" + n + "\"/><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(l - 1) +
           "\"/><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"" + std::to_string(l - 1) +
           "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"" + sz + "\"/></w:rPr></w:style>";
      s += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"ThesisTitle" + n + "\"><w:name w:val=\"论文" +
           n + "级标题\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"" + std::to_string(l - 1) +
           "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"" + sz + "\"/></w:rPr></w:style>";
    }
    return word_test::Styles(s);
  }
  static std::string NumberingXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:abstractNum "
           "w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>"
           "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"Heading1\"/>"
           "<w:lvlText w:val=\"第%1章\"/><w:suff w:val=\"space\"/><w:lvlJc w:val=\"left\"/></w:lvl>"
           "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"Heading2\"/>"
           "<w:isLgl/><w:lvlText w:val=\"%1.%2\"/><w:suff w:val=\"space\"/><w:lvlJc w:val=\"left\"/></w:lvl>"
           "<w:lvl w:ilvl=\"2\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"Heading3\"/>"
           "<w:isLgl/><w:lvlText w:val=\"%1.%2.%3\"/><w:suff w:val=\"space\"/><w:lvlJc w:val=\"left\"/></w:lvl>"
           "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/><w:lvl "
           "w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"[%1]\"/>"
           "<w:lvlJc w:val=\"left\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/>"
           "</w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
  }
  static std::string DocumentRels() {
    return word_test::Rels(
        "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdNum\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rIdImg\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/image1.png\"/>");
  }
  static std::string ContentTypes() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
           "PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
           "PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/><Override PartName=\"/word/numbering.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>";
  }

  const Way& w;
  Fault f;
  std::string body;
  int nShape = 0;
  std::vector<std::pair<int, std::string>> vecHeadings;  // level and text, for the contents
  int nFigureSeq = 0;
  int nTableSeq = 0;
};

const Way kWays[] = {
    {"第1章 in heading styles, 图1-1 inline", kDiZhang, kHeadingStyles, kDash, kInline, kFormulaDash, kBracketed},
    {"第一章 in outline-level styles, 图1.1 anchored", kDiZhangChinese, kOutlineStyles, kDot, kAnchored, kFormulaDot,
     kBracketed},
    {"1 typed bold in Normal, 图 1 continuous, VML", kBare, kTypedBold, kContinuous, kVml, kFormulaDash, kDottedRef},
    {"1. in heading styles, Figure 1-1, （2-1）", kDotted, kHeadingStyles, kEnglish, kInline, kFormulaWide, kBracketed},
    {"auto-numbered headings, SEQ fldSimple captions", kDiZhang, kAutoNumbered, kSeqSimple, kInline, kFormulaDash,
     kBracketed},
    {"1 with direct outline levels, SEQ field captions, anchored", kBare, kDirectOutline, kSeqField, kAnchored,
     kFormulaDash, kBracketed},
    {"第1章 typed bold, captions in text boxes", kDiZhang, kTypedBold, kDash, kTextBox, kFormulaDash, kBracketed},
    {"第1章 with contents, bilingual captions 图1-1 / Fig. 1-1", kDiZhang, kHeadingStyles, kDash, kInline,
     kFormulaDash, kBracketed, true, true},
    {"1.1 typed with contents, formulas in one-row tables, Word-numbered references", kBare, kTypedBold, kDot,
     kInline, kFormulaInTable, kAutoNumberedRef, false, true},
    {"第1章　with full-width blanks, sub-figures in a table, 续表, appendix, header and footer", kDiZhang,
     kHeadingStyles, kDash, kInline, kFormulaDash, kBracketed, false, false, true},
    {"headings numbered by their styles, SEQ captions, contents, appendix", kDiZhang, kStyleNumbered, kSeqField,
     kAnchored, kFormulaDot, kBracketed, true, true, true},
    {"第一章 / 第一节 / 一、 in heading styles", kDiZhangChinese, kHeadingStyles, kDash, kInline, kFormulaDash,
     kBracketed, false, false, false, true},
    {"一、 chapters with numbered back matter (五、参考文献), typed bold", kDunHao, kTypedBold, kDash, kInline,
     kFormulaDash, kBracketed},
    {"第1章 in heading styles, table captions under their tables", kDiZhang, kHeadingStyles, kDot, kInline,
     kFormulaDash, kBracketed, false, false, false, false, true},
};

// What a reader expects of each fault in a thesis of the way: code, the paragraph's text start,
// OrgStr and NewStr. Empty code: the fault cannot be made that way.
struct Expected {
  std::string code, text, org, now;
};

inline Expected Expect(const Way& w, const Thesis& t, Fault f) {
  const bool bAutoHeadings = w.heading == kAutoNumbered || w.heading == kStyleNumbered;
  switch (f) {
    case kChapterSkipped:
      if (bAutoHeadings) return {};
      return {"1.3.5", t.ChapterNumbering(4), t.ChapterNumbering(4), t.ChapterNumbering(3)};
    case kSectionRepeated:
      if (bAutoHeadings) return {};
      return {"1.3.5", t.Sec(2, 2) + "数据增强", t.SectionNumbering(2, 2), t.SectionNumbering(2, 3)};
    case kSectionOfOtherChapter:
      if (bAutoHeadings || w.chineseSections) return {};
      // The number is right, its chapter part is not.
      return {"1.3.6", "2.3 本章小结", "2.3", "3.3"};
    case kFigureSkipped:
      // Continuous numbers: 图 1 in chapter 1, then 图 2 and 图 4.
      return {"1.3.1", t.CaptionNumbering("图", 2, w.caption == kContinuous ? 4 : 3),
              t.CaptionNumbering("图", 2, w.caption == kContinuous ? 4 : 3),
              t.CaptionNumbering("图", 2, w.caption == kContinuous ? 3 : 2)};
    case kFigureOfOtherChapter:
      if (w.caption == kContinuous) return {};
      return {"1.3.1", t.CaptionNumbering("图", 2, 3), t.CaptionNumbering("图", 2, 3), t.CaptionNumbering("图", 3, 1)};
    case kFigureCopied:
      if (w.caption == kContinuous) return {};
      return {"1.3.1", t.CaptionNumbering("图", 2, 2), t.CaptionNumbering("图", 2, 2), t.CaptionNumbering("图", 3, 2)};
    case kPictureWithoutCaption: return {"99.6", "典型的识别流程如下。", "典", ""};
    case kTableWithoutCaption: return {"99.7", "各方法的参数设置如下。", "各", ""};
    case kFormulaRepeated: {
      // The record names the number without its closing bracket.
      std::string org = t.FormulaNumber(2, 2), now = t.FormulaNumber(2, 3);
      const size_t nClose = w.formula == kFormulaWide ? 3 : 1;
      return {"1.3.14", "", org.substr(0, org.size() - nClose), now.substr(0, now.size() - nClose)};
    }
    case kReferenceSkipped: {
      if (w.reference == kAutoNumberedRef) return {};
      std::string org = t.ReferenceNumber(4), now = t.ReferenceNumber(3);
      return {"1.3.15", org, org.substr(0, org.size() - 1), now.substr(0, now.size() - 1)};
    }
    default: return {};
  }
}

}  // namespace thesis_test
