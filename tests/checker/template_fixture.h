// Sample Word packages for template building: headings, body, captions and required-item marks
// with their fonts, sizes and line spacings.
#pragma once
#include <string>
#include <vector>

#include "../docx/word_fixture.h"

namespace template_test {

struct SampleLine {
  std::string text;
  std::string style;  // pStyle id: "1" to "4" are headings; empty for body text
  std::string font;   // east-Asian font
  int size = 0;       // half points
  int line = 0;       // w:line
};

inline std::string Paragraph(const SampleLine& l) {
  std::string pPr, rPr;
  if (!l.style.empty()) pPr += "<w:pStyle w:val=\"" + l.style + "\"/>";
  if (l.line > 0) pPr += "<w:spacing w:line=\"" + std::to_string(l.line) + "\" w:lineRule=\"auto\"/>";
  if (!l.font.empty()) rPr += "<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"" + l.font + "\"/>";
  if (l.size > 0) rPr += "<w:sz w:val=\"" + std::to_string(l.size) + "\"/>";
  return word_test::P(l.text, pPr, rPr);
}

// Writes dir/name as a Word package of the lines; its path.
inline std::string MakeSample(const std::string& dir, const std::string& name, const std::vector<SampleLine>& lines) {
  std::string body;
  for (const SampleLine& l : lines) body += Paragraph(l);
  const std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/></w:style>";
  return word_test::Pkg(dir, name,
                        {{"[Content_Types].xml", "<Types/>"},
                         {"word/document.xml", word_test::Document(body)},
                         {"word/styles.xml", word_test::Styles(styles)},
                         {"word/_rels/document.xml.rels", word_test::Rels("")}});
}

// A small thesis-like sample: chapter headings in 黑体 16 pt, body in 宋体 小四, required marks.
inline std::vector<SampleLine> ThesisLines() {
  return {
      {"KKK 摘 要 GGG", "", "黑体", 32, 400},
      {"本文研究了一个问题。", "", "宋体", 24, 400},
      {"第1章 绪论", "1", "黑体", 32, 400},
      {"1.1 研究背景", "2", "黑体", 28, 400},
      {"正文内容在这里。", "", "宋体", 24, 400},
      {"第2章 方法", "1", "黑体", 32, 400},
      {"2.1 模型", "2", "黑体", 28, 400},
      {"KKK参考文献GGG", "1", "黑体", 32, 400},
  };
}

}  // namespace template_test
