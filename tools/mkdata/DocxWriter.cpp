/*
 * Turns a tab-separated description into a Word package in two stages. The lines are first split
 * into fields and appended, element by element, to one string of body XML; this is then wrapped
 * with fixed styles, relationships and content types and written as zip entries. A figure line
 * also sets a flag that adds the image relationship and the image entry, which have to appear
 * together. A malformed paragraph or contents line is reported before the output file is created,
 * while a zip error is reported after the archive has been closed.
 */
#include "DocxWriter.h"

#include <zip.h>

#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace docx_writer {
namespace {

// Goes over the input once, so the ampersand of an entity just written is not escaped again. UTF-8
// text passes through untouched, as the bytes of its multi-byte characters never equal these ASCII
// signs.
std::string Esc(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else r += c;
  }
  return r;
}

// Empty fields are kept and the last field is always added, so the result has at least one entry
// and f[0] exists even for an empty line. Carriage returns are dropped, which lets descriptions
// with Windows line ends work.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      v.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  v.push_back(cur);
  return v;
}

// An empty or "-" font and a size of 0 each leave out their element, so the style's value applies.
// The named font covers East Asian characters only; Latin text stays in Times New Roman. Sizes are
// half points, so 24 means 12 points.
std::string RunProps(const std::string& font, int size) {
  std::string r;
  if (!font.empty() && font != "-") r += "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"" + Esc(font) + "\"/>";
  if (size > 0) r += "<w:sz w:val=\"" + std::to_string(size) + "\"/><w:szCs w:val=\"" + std::to_string(size) + "\"/>";
  return r;
}

// The style must come before the spacing inside the paragraph properties, as the schema fixes
// their order. With the "auto" rule the line value counts 240ths of a line, so 360 is one and a
// half lines. The preserve attribute keeps blanks at the ends of the text.
std::string Paragraph(const std::string& style, const std::string& font, int size, int line, const std::string& text) {
  std::string p = "<w:p><w:pPr>";
  if (!style.empty() && style != "-") p += "<w:pStyle w:val=\"" + Esc(style) + "\"/>";
  if (line > 0) p += "<w:spacing w:line=\"" + std::to_string(line) + "\" w:lineRule=\"auto\"/>";
  p += "</w:pPr><w:r><w:rPr>" + RunProps(font, size) + "</w:rPr><w:t xml:space=\"preserve\">" + Esc(text) +
       "</w:t></w:r></w:p>";
  return p;
}

// A 1x1 transparent PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The ids "1" to "3" are what the style field of a paragraph line refers to. Outline levels start
// at 0, so heading 1 has level 0. Paragraphs without a style fall back to the default one, "a".
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/><w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>"
    "</w:styles>";

}  // namespace

bool WritePackage(const std::string& strDescription, const std::string& strPath, std::string& strReason) {
  std::string body;
  std::istringstream in(strDescription);
  std::string line;
  // Counts every line, including comments and blank ones, so the number in a message matches the
  // description.
  int nLine = 0;
  bool bImage = false;
  while (std::getline(in, line)) {
    ++nLine;
    if (line.empty() || line[0] == '#' || line == "\r") continue;
    std::vector<std::string> f = Fields(line);
    if (f[0] == "p") {
      // The count is tested before the fields are indexed. An empty text still passes if its tab
      // is present.
      if (f.size() < 6) {
        strReason = "line " + std::to_string(nLine) + ": a paragraph needs style, font, size, line and text";
        return false;
      }
      // atoi gives 0 for text that is not a number, which leaves out the size or the spacing.
      // Fields after the text are ignored.
      body += Paragraph(f[1], f[2], atoi(f[3].c_str()), atoi(f[4].c_str()), f[5]);
    } else if (f[0] == "toc") {
      if (f.size() < 6) {
        strReason = "line " + std::to_string(nLine) + ": a contents line needs font, size, line, text and page";
        return false;
      }
      // The same run properties are repeated in the runs for the text, the tab, the page reference
      // and the page number.
      const std::string rPr = "<w:rPr>" + RunProps(f[1], atoi(f[2].c_str())) + "</w:rPr>";
      body += "<w:p><w:pPr>";
      if (atoi(f[3].c_str()) > 0) body += "<w:spacing w:line=\"" + f[3] + "\" w:lineRule=\"auto\"/>";
      body += "</w:pPr><w:r>" + rPr + "<w:t xml:space=\"preserve\">" + Esc(f[4]) + "</w:t></w:r><w:r>" + rPr +
              "<w:tab/></w:r><w:r>" + rPr + "<w:instrText xml:space=\"preserve\"> PAGEREF _Toc" +
              std::to_string(nLine) + " \\h </w:instrText></w:r><w:r>" + rPr + "<w:t>" + Esc(f[5]) +
              "</w:t></w:r></w:p>";
    } else if (f[0] == "table") {
      // Missing counts default to two rows and two columns. Cells are labelled from 1, so the
      // first one reads R1C1.
      const int rows = f.size() > 1 ? atoi(f[1].c_str()) : 2, cols = f.size() > 2 ? atoi(f[2].c_str()) : 2;
      const std::string font = f.size() > 3 ? f[3] : "";
      const int size = f.size() > 4 ? atoi(f[4].c_str()) : 0;
      body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
      for (int r = 0; r < rows; ++r) {
        body += "<w:tr>";
        for (int c = 0; c < cols; ++c)
          body += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>" +
                  Paragraph("-", font, size, 0, "R" + std::to_string(r + 1) + "C" + std::to_string(c + 1)) + "</w:tc>";
        body += "</w:tr>";
      }
      body += "</w:tbl>";
    } else if (f[0] == "figure") {
      // Several figures share one relationship and one image entry, so a flag is enough. The
      // extent is in EMU, where 914400 is one inch.
      bImage = true;
      body +=
          "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><a:graphic><a:graphicData>"
          "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg1\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
          "</wp:inline></w:drawing></w:r></w:p>";
    }
  }
  // The section properties must be the last child of the body. The page size is in twentieths of a
  // point, which makes it A4.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
      body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  // Targets are relative to the word folder. The id rIdImg1 has to stay equal to the one embedded
  // by the figure element above.
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdSt\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>" +
      std::string(bImage ? "<Relationship Id=\"rIdImg1\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                           "Target=\"media/image1.png\"/>"
                         : "") +
      "</Relationships>";
  // Declares a type for each part, by extension or by name. The png default does no harm when
  // there is no image.
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
  const std::string pkgRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  std::vector<std::pair<std::string, std::string>> entries = {{"[Content_Types].xml", types},
                                                              {"_rels/.rels", pkgRels},
                                                              {"word/document.xml", doc},
                                                              {"word/styles.xml", kStyles},
                                                              {"word/_rels/document.xml.rels", rels}};
  // The length is passed because the PNG holds zero bytes; built from the pointer alone, the
  // string would end after the first eight.
  if (bImage) entries.push_back({"word/media/image1.png", std::string((const char*)kPng, sizeof kPng)});
  zipFile zf = zipOpen64(strPath.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr) {
    strReason = "cannot create " + strPath;
    return false;
  }
  bool bOk = true;
  // A failed entry is remembered but does not leave the loop, so the archive is still closed
  // below. The zeroed file info keeps the current time out of the entries.
  for (const auto& e : entries) {
    zip_fileinfo zi{};
    if (zipOpenNewFileInZip64(zf, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) != ZIP_OK ||
        zipWriteInFileInZip(zf, e.second.data(), (unsigned)e.second.size()) != ZIP_OK || zipCloseFileInZip(zf) != ZIP_OK)
      bOk = false;
  }
  // Closing writes the zip's central directory, so it follows all entries and its own failure
  // counts too.
  if (zipClose(zf, nullptr) != ZIP_OK) bOk = false;
  if (!bOk) strReason = "cannot write " + strPath;
  return bOk;
}

}  // namespace docx_writer
