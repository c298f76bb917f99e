// The quick part reader against libxml2: the same verdict and the same tree for every input, and
// the same rendering of the shared packages.
#include <gtest/gtest.h>

#include <dirent.h>

#include <random>

#include "ConvKit.h"
#include "Render.h"
#include "XmlUtil.h"

using namespace brimvex;

namespace {

void Dump(const XmlNode* n, std::string& out) {
  if (n->type == kXmlText) {
    out += "T[" + std::string(n->text, n->textLen) + "]";
    return;
  }
  out += std::string("<") + (n->ns ? n->ns : "-") + "|" + n->name + (n->isW ? "|w" : "");
  for (const XmlAttr* a = n->attrs; a; a = a->next)
    out += std::string(" ") + (a->ns ? a->ns : "-") + "|" + a->name + "=" + a->value;
  out += ">";
  // libxml2 joins neighbouring text; the tree is compared as the renderer reads it.
  std::string text;
  for (const XmlNode* c = n->children; c; c = c->next) {
    if (c->type == kXmlText) {
      text.append(c->text, c->textLen);
      continue;
    }
    if (!text.empty()) out += "T[" + text + "]", text.clear();
    Dump(c, out);
  }
  if (!text.empty()) out += "T[" + text + "]";
  out += "</>";
}

std::string Read(const std::string& s, bool bLibxml2) {
  SetLibxml2Only(bLibxml2);
  std::unique_ptr<XmlDoc> d = ParseXml(s);
  SetLibxml2Only(false);
  if (!d) return "(not well-formed)";
  std::string out;
  if (d->root) Dump(d->root, out);
  return out;
}

const char kSample[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- c --><?pi data?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" xmlns=\"urn:d\">"
    "<w:body><w:p w:rsidR=\"00A1\"><w:r><w:t xml:space=\"preserve\"> a &amp; b &lt;c&gt; &#x4E2D;&#25991; "
    "&quot;&apos;\r\nline</w:t></w:r><plain at='x\ty\r\nz &#10;'/><w:t><![CDATA[<raw> & ]]]]></w:t>"
    "<x:y xmlns:x=\"urn:x\" x:a=\"1\" a=\"2\"><inner xmlns=\"\"/></x:y>"
    "<w:r><w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rId5\"/></w:drawing></w:r></w:p></w:body>"
    "</w:document>\n<!-- end -->";

TEST(BrimvexXmlReader, SameTreeAndVerdictAsLibxml2) {
  const std::string kCases[] = {
      kSample,
      "<a/>",
      "<a>x</a>junk",
      "<a><b></a></b>",
      "<a b='1' b='2'/>",
      "<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>",
      "<p:a/>",
      "<a p:b='1'/>",
      "<a>&nbsp;</a>",
      "<a>&#0;</a>",
      "<a>]]></a>",
      "<a><!-- x -- y --></a>",
      "<a x='<'/>",
      "<a x='1'y='2'/>",
      "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xD6\xD0</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
      "<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>",
      "<a>\x01</a>",
      "<a>\xC0\x80</a>",
      "<a>\xED\xA0\x80</a>",
      " <?xml version=\"1.0\"?><a/>",
      "<a><?xml x?></a>",
      "<a>\r\r\n\n</a>",
      "<a xmlns:p=''/>",
      "<a xml:lang='zh'/>",
      "<\xE4\xB8\xAD/>",
      "<a>unterminated",
  };
  for (const std::string& s : kCases) EXPECT_EQ(Read(s, false), Read(s, true)) << s;
  // The comparison means something only where the quick reader takes the part itself.
  EXPECT_TRUE(QuickReaderTakes(kSample));
  EXPECT_TRUE(QuickReaderTakes("<a>\r\r\n\n</a>"));
  EXPECT_FALSE(QuickReaderTakes("<!DOCTYPE a><a/>"));
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<w:p>";
  for (int i = 0; i < 300; ++i) deep += "</w:p>";
  deep = "<r xmlns:w='" + std::string(kW) + "'>" + deep + "</r>";
  EXPECT_EQ(Read(deep, false), Read(deep, true));
  // More attributes than the quick reader looks through: libxml2 reads them, with the same tree.
  std::string wide = "<a";
  for (int i = 0; i < 300; ++i) wide += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  wide += "/>";
  EXPECT_FALSE(QuickReaderTakes(wide));
  EXPECT_EQ(Read(wide, false), Read(wide, true));
}

// Damaged copies of the sample: one byte replaced, dropped or doubled.
TEST(BrimvexXmlReader, DamagedPartsReadAsLibxml2ReadsThem) {
  const std::string base = kSample;
  const char kBytes[] = "<>&;'\"=/:!?-[]x \r\n\t\x80\xE4\x01";
  std::mt19937 rng(7);
  int nQuick = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string s = base;
    size_t at = rng() % s.size();
    switch (rng() % 3) {
      case 0: s[at] = kBytes[rng() % (sizeof(kBytes) - 1)]; break;
      case 1: s.erase(at, 1); break;
      default: s.insert(at, 1, s[at]); break;
    }
    ASSERT_EQ(Read(s, false), Read(s, true)) << "case " << i << ": " << s;
    nQuick += QuickReaderTakes(s);
  }
  EXPECT_GT(nQuick, 300);  // many damaged copies are still well-formed and read quickly
}

// Every shared package renders the same page with either reader.
TEST(BrimvexXmlReader, SharedPackagesRenderAlike) {
  std::string dir = std::string(BRIMVEX_SHARED_DIR) + "/testdata";
  DIR* d = opendir(dir.c_str());
  if (!d) GTEST_SKIP() << "no shared documents at " << dir;
  int n = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".docx")) continue;
    convkit::ZipEntries pkg;
    std::string err;
    ASSERT_TRUE(convkit::ReadZip(dir + "/" + name, pkg, err)) << err;
    std::string a, b, ea, eb;
    bool oka = RenderHtmlText(pkg, "x", a, nullptr, ea);
    SetLibxml2Only(true);
    bool okb = RenderHtmlText(pkg, "x", b, nullptr, eb);
    SetLibxml2Only(false);
    EXPECT_EQ(oka, okb) << name;
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(ea, eb) << name;
    for (const auto& part : pkg) {
      if (part.first.size() > 4 && !part.first.compare(part.first.size() - 4, 4, ".xml")) {
        EXPECT_EQ(Read(part.second, false), Read(part.second, true)) << name << " " << part.first;
      }
    }
    ++n;
  }
  closedir(d);
  EXPECT_GT(n, 0);
}

// The page file holds the rendering in GBK byte for byte as convkit's converter writes it, also
// for characters GBK lacks.
TEST(BrimvexXmlReader, PageBytesAsConvkitConvertsThem) {
  char szDir[] = "/tmp/brimvex_page_XXXXXX";
  ASSERT_TRUE(mkdtemp(szDir));
  const std::string body =
      "<w:p><w:r><w:t>\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xB7 \xE2\x80\x94 "
      "\xEF\xBD\x9E \xE9\xBE\x98 a&amp;b \xE4\xB8\xAD</w:t></w:r></w:p>";
  convkit::ZipEntries pkg = {{"word/document.xml", std::string("<w:document xmlns:w=\"") + kW + "\"><w:body>" + body +
                                                         "</w:body></w:document>"}};
  std::string html, err;
  ASSERT_TRUE(RenderHtmlText(pkg, "page", html, nullptr, err)) << err;
  ASSERT_TRUE(RenderHtml(pkg, szDir, "page", err)) << err;
  std::string page;
  ASSERT_TRUE(convkit::ReadWhole(std::string(szDir) + "/page.htm", page));
  EXPECT_EQ(page, convkit::Utf8ToGbkHtml(html));
  EXPECT_NE(page.find("&#128512;"), std::string::npos);  // the emoji, which GBK lacks
  convkit::RemoveTree(szDir);
}

}  // namespace
