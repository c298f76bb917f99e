#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "ConvKit.h"
#include "XmlUtil.h"

namespace brimvex {

void* XmlDoc::Alloc(size_t n, size_t align) {
  size_t pad = (align - (reinterpret_cast<uintptr_t>(m_pFree) & (align - 1))) & (align - 1);
  if (!m_pFree || pad + n > m_nFree) {
    size_t nBlock = std::max<size_t>(n + align, 256 * 1024);
    m_blocks.emplace_back(new char[nBlock]);
    m_pFree = m_blocks.back().get();
    m_nFree = nBlock;
    pad = (align - (reinterpret_cast<uintptr_t>(m_pFree) & (align - 1))) & (align - 1);
  }
  char* p = m_pFree + pad;
  m_pFree += pad + n;
  m_nFree -= pad + n;
  return p;
}

// Nodes and attributes are plain records: they live in the blocks and go with them.
XmlNode* XmlDoc::NewNode() { return new (Alloc(sizeof(XmlNode), alignof(XmlNode))) XmlNode{}; }

XmlAttr* XmlDoc::NewAttr() { return new (Alloc(sizeof(XmlAttr), alignof(XmlAttr))) XmlAttr{}; }

const char* XmlDoc::Copy(const char* p, size_t n) {
  char* d = static_cast<char*>(Alloc(n + 1, 1));
  if (n) std::memcpy(d, p, n);
  d[n] = 0;
  return d;
}

const char* XmlDoc::Intern(const char* p, size_t n) {
  // A part uses some dozens of names, looked up once per element and attribute: an open table.
  uint64_t h = 1469598103934665603ull;
  for (size_t k = 0; k < n; ++k) h = (h ^ (unsigned char)p[k]) * 1099511628211ull;
  if (m_names.size() < 2 * (m_nNames + 1)) {
    std::vector<Name> old(std::max<size_t>(256, m_names.size() * 2));
    old.swap(m_names);
    for (const Name& e : old)
      if (e.text) {
        size_t k = (size_t)e.hash & (m_names.size() - 1);
        while (m_names[k].text) k = (k + 1) & (m_names.size() - 1);
        m_names[k] = e;
      }
  }
  size_t k = (size_t)h & (m_names.size() - 1);
  for (; m_names[k].text; k = (k + 1) & (m_names.size() - 1))
    if (m_names[k].hash == h && m_names[k].len == n && !std::memcmp(m_names[k].text, p, n)) return m_names[k].text;
  const char* c = Copy(p, n);
  m_names[k] = Name{h, n, c};
  ++m_nNames;
  return c;
}

namespace {

std::atomic<bool> g_libxml2Only{false};
const char kXmlNs[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNs[] = "http://www.w3.org/2000/xmlns/";
const size_t kMaxDepth = 256;  // libxml2's own limit is higher: deeper parts go to it
// Attributes of one element and namespaces in scope are looked through one by one: parts with more
// than Word ever writes go to libxml2 as well.
const size_t kMaxAttrs = 256, kMaxBindings = 1024;

// Every byte sequence is UTF-8 of an XML character.
bool ValidChars(const unsigned char* p, const unsigned char* e) {
  while (p < e) {
    unsigned c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
      ++p;
      continue;
    }
    unsigned cp;
    int n;
    if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, n = 1;
    else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, n = 2;
    else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, n = 3;
    else return false;
    if (e - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    p += n + 1;
  }
  return true;
}

bool IsXmlChar(unsigned cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}


inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The quick reader. Any construct it does not take (and every error) gives up: the caller then
// asks libxml2, whose verdict and tree stand.
class QuickReader {
 public:
  QuickReader(const std::string& s, XmlDoc& doc) : m_p(s.data()), m_e(s.data() + s.size()), m_doc(doc) {}

  bool Read() {
    if (!ValidChars((const unsigned char*)m_p, (const unsigned char*)m_e)) return false;
    if (m_e - m_p >= 3 && !std::memcmp(m_p, "\xEF\xBB\xBF", 3)) m_p += 3;
    if (m_e - m_p >= 6 && !std::memcmp(m_p, "<?xml", 5) && IsSpace(m_p[5]) && !Declaration()) return false;
    if (!Misc()) return false;
    if (m_p >= m_e || *m_p != '<' || m_p + 1 >= m_e || !IsNameStart(m_p[1])) return false;
    m_doc.root = Element();
    if (!m_doc.root) return false;
    return Misc() && m_p == m_e;
  }

 private:
  struct Binding {
    const char* prefix;  // null: the default namespace
    size_t len;
    const char* href;    // null: none
  };
  struct RawAttr {
    const char* q;
    size_t qlen;
    const char* value;  // in the tree's storage
    size_t vlen;
  };

  bool Starts(const char* lit) const {
    size_t n = std::strlen(lit);
    return (size_t)(m_e - m_p) >= n && !std::memcmp(m_p, lit, n);
  }
  bool SkipSpace() {
    const char* p0 = m_p;
    while (m_p < m_e && IsSpace(*m_p)) ++m_p;
    return m_p != p0;
  }
  bool ReadName(const char*& q, size_t& n) {
    if (m_p >= m_e || !IsNameStart(*m_p)) return false;
    q = m_p;
    while (m_p < m_e && IsNameChar(*m_p)) ++m_p;
    n = (size_t)(m_p - q);
    if (m_p < m_e && (unsigned char)*m_p >= 0x80) return false;  // names beyond ASCII: libxml2's
    // At most one colon, with a name on each side of it.
    const char* c = (const char*)std::memchr(q, ':', n);
    if (c && (c == q || c == q + n - 1 || std::memchr(c + 1, ':', q + n - c - 1))) return false;
    return true;
  }

  // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"] ?>
  bool Declaration() {
    m_p += 5;
    auto pseudo = [&](const char* name, std::string& v) -> bool {
      const char* p0 = m_p;
      if (!SkipSpace() || !Starts(name)) {
        m_p = p0;
        return false;
      }
      m_p += std::strlen(name);
      SkipSpace();
      if (m_p >= m_e || *m_p != '=') return m_p = p0, false;
      ++m_p;
      SkipSpace();
      if (m_p >= m_e || (*m_p != '"' && *m_p != '\'')) return m_p = p0, false;
      char q = *m_p++;
      const char* s = m_p;
      while (m_p < m_e && *m_p != q && *m_p != '<' && *m_p != '>') ++m_p;
      if (m_p >= m_e || *m_p != q) return m_p = p0, false;
      v.assign(s, m_p - s);
      ++m_p;
      return true;
    };
    std::string v;
    if (!pseudo("version", v) || v != "1.0") return false;
    if (pseudo("encoding", v)) {
      std::string l = v;
      for (char& c : l) c = (char)std::tolower((unsigned char)c);
      if (l != "utf-8") return false;
    }
    if (pseudo("standalone", v) && v != "yes" && v != "no") return false;
    SkipSpace();
    if (!Starts("?>")) return false;
    m_p += 2;
    return true;
  }

  bool Comment() {
    m_p += 4;
    const char* end = std::search(m_p, m_e, "--", "--" + 2);
    if (end == m_e || end + 2 >= m_e || end[2] != '>') return false;  // "--" only as "-->"
    if (end > m_p && end[-1] == '-') return false;
    m_p = end + 3;
    return true;
  }

  bool Pi() {
    m_p += 2;
    const char* q;
    size_t n;
    if (!ReadName(q, n)) return false;
    if (n == 3 && std::tolower(q[0]) == 'x' && std::tolower(q[1]) == 'm' && std::tolower(q[2]) == 'l') return false;
    if (std::memchr(q, ':', n)) return false;
    if (Starts("?>")) {
      m_p += 2;
      return true;
    }
    if (!SkipSpace()) return false;
    const char* end = std::search(m_p, m_e, "?>", "?>" + 2);
    if (end == m_e) return false;
    m_p = end + 2;
    return true;
  }

  // Blanks, comments and processing instructions outside the root.
  bool Misc() {
    for (;;) {
      SkipSpace();
      if (Starts("<!--")) {
        if (!Comment()) return false;
      } else if (Starts("<?")) {
        if (!Pi()) return false;
      } else {
        return true;
      }
    }
  }

  // One reference at m_p ('&'), appended as its character; false for anything but the five
  // predefined entities and character references to XML characters.
  bool Reference(std::string& out) {
    const char* semi = (const char*)std::memchr(m_p, ';', std::min<size_t>(m_e - m_p, 12));
    if (!semi) return false;
    const char* b = m_p + 1;
    size_t n = (size_t)(semi - b);
    if (n >= 2 && b[0] == '#') {
      bool hex = b[1] == 'x';
      size_t k = hex ? 2 : 1;
      if (k >= n) return false;
      unsigned cp = 0;
      for (; k < n; ++k) {
        char c = b[k];
        int d = (c >= '0' && c <= '9') ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
        if (d < 0) return false;
        cp = cp * (hex ? 16 : 10) + (unsigned)d;
        if (cp > 0x10FFFF) return false;
      }
      if (!IsXmlChar(cp)) return false;
      convkit::AppendUtf8(out, cp);
    } else if (n == 2 && !std::memcmp(b, "lt", 2)) {
      out += '<';
    } else if (n == 2 && !std::memcmp(b, "gt", 2)) {
      out += '>';
    } else if (n == 3 && !std::memcmp(b, "amp", 3)) {
      out += '&';
    } else if (n == 4 && !std::memcmp(b, "apos", 4)) {
      out += '\'';
    } else if (n == 4 && !std::memcmp(b, "quot", 4)) {
      out += '"';
    } else {
      return false;
    }
    m_p = semi + 1;
    return true;
  }

  bool AttrValue(RawAttr& a) {
    if (m_p >= m_e || (*m_p != '"' && *m_p != '\'')) return false;
    char q = *m_p++;
    const char* s = m_p;
    while (m_p < m_e && *m_p != q && *m_p != '&' && *m_p != '<' && *m_p != '\r' && *m_p != '\n' && *m_p != '\t')
      ++m_p;
    if (m_p < m_e && *m_p == q) {
      // Nothing to resolve: the bytes as they stand.
      a.vlen = (size_t)(m_p - s);
      a.value = m_doc.Copy(s, a.vlen);
      ++m_p;
      return true;
    }
    std::string& v = m_scratch;
    v.assign(s, m_p - s);
    for (;;) {
      s = m_p;
      while (m_p < m_e && *m_p != q && *m_p != '&' && *m_p != '<' && *m_p != '\r' && *m_p != '\n' && *m_p != '\t')
        ++m_p;
      v.append(s, m_p - s);
      if (m_p >= m_e || *m_p == '<') return false;
      if (*m_p == q) {
        ++m_p;
        a.vlen = v.size();
        a.value = m_doc.Copy(v.data(), v.size());
        return true;
      }
      if (*m_p == '&') {
        if (!Reference(v)) return false;
        continue;
      }
      // Line ends read as one line feed, and a line feed or tab in a value as a blank.
      if (*m_p == '\r' && m_p + 1 < m_e && m_p[1] == '\n') ++m_p;
      ++m_p;
      v += ' ';
    }
  }

  const char* Lookup(const char* prefix, size_t len) const {
    if (len == 3 && !std::memcmp(prefix, "xml", 3)) return kXmlNs;
    for (size_t k = m_ns.size(); k-- > 0;)
      if (m_ns[k].prefix && m_ns[k].len == len && !std::memcmp(m_ns[k].prefix, prefix, len)) return m_ns[k].href;
    return nullptr;
  }
  bool DefaultNs(const char*& href) const {
    for (size_t k = m_ns.size(); k-- > 0;)
      if (!m_ns[k].prefix) {
        href = m_ns[k].href;
        return true;
      }
    href = nullptr;
    return true;
  }

  // The element at m_p ('<' and a name), its content and its end tag.
  XmlNode* Element() {
    if (m_depth >= kMaxDepth) return nullptr;
    ++m_p;
    const char* q;
    size_t qlen;
    if (!ReadName(q, qlen)) return nullptr;
    // The attributes are done with before the content is read: one list serves every element.
    std::vector<RawAttr>& raw = m_raw;
    raw.clear();
    bool empty = false;
    for (;;) {
      bool space = SkipSpace();
      if (m_p >= m_e) return nullptr;
      if (*m_p == '>') {
        ++m_p;
        break;
      }
      if (*m_p == '/') {
        if (m_p + 1 >= m_e || m_p[1] != '>') return nullptr;
        m_p += 2;
        empty = true;
        break;
      }
      if (!space) return nullptr;
      RawAttr a;
      if (!ReadName(a.q, a.qlen)) return nullptr;
      SkipSpace();
      if (m_p >= m_e || *m_p != '=') return nullptr;
      ++m_p;
      SkipSpace();
      if (!AttrValue(a)) return nullptr;
      if (raw.size() >= kMaxAttrs) return nullptr;
      for (const RawAttr& b : raw)
        if (b.qlen == a.qlen && !std::memcmp(b.q, a.q, a.qlen)) return nullptr;
      raw.push_back(a);
    }

    // Namespace declarations of this element first: they hold for its own name and attributes.
    const size_t nsMark = m_ns.size();
    for (const RawAttr& a : raw) {
      if (a.qlen == 5 && !std::memcmp(a.q, "xmlns", 5)) {
        if (!std::strcmp(a.value, kXmlNs) || !std::strcmp(a.value, kXmlnsNs)) return nullptr;
        m_ns.push_back({nullptr, 0, a.vlen == 0 ? nullptr : m_doc.Intern(a.value, a.vlen)});
      } else if (a.qlen > 6 && !std::memcmp(a.q, "xmlns:", 6)) {
        const char* p = a.q + 6;
        size_t n = a.qlen - 6;
        if (a.vlen == 0 || !std::strcmp(a.value, kXmlNs) || !std::strcmp(a.value, kXmlnsNs)) return nullptr;
        if ((n == 3 && !std::memcmp(p, "xml", 3)) || (n == 5 && !std::memcmp(p, "xmlns", 5))) return nullptr;
        m_ns.push_back({p, n, m_doc.Intern(a.value, a.vlen)});
      }
    }
    if (m_ns.size() > kMaxBindings) return nullptr;
    XmlNode* node = m_doc.NewNode();
    node->type = kXmlElement;
    const char* colon = (const char*)std::memchr(q, ':', qlen);
    if (colon) {
      if ((colon - q == 5 && !std::memcmp(q, "xmlns", 5))) return nullptr;
      node->ns = Lookup(q, (size_t)(colon - q));
      if (!node->ns) return nullptr;  // an unbound prefix: libxml2 says what it makes of it
      node->name = m_doc.Intern(colon + 1, qlen - (size_t)(colon - q) - 1);
    } else {
      DefaultNs(node->ns);
      node->name = m_doc.Intern(q, qlen);
    }
    node->isW = node->ns && !std::strcmp(node->ns, kW);
    XmlAttr* last = nullptr;
    for (const RawAttr& a : raw) {
      if ((a.qlen == 5 && !std::memcmp(a.q, "xmlns", 5)) || (a.qlen > 6 && !std::memcmp(a.q, "xmlns:", 6))) continue;
      XmlAttr* x = m_doc.NewAttr();
      const char* c = (const char*)std::memchr(a.q, ':', a.qlen);
      if (c) {
        x->ns = Lookup(a.q, (size_t)(c - a.q));
        if (!x->ns) return nullptr;
        x->name = m_doc.Intern(c + 1, a.qlen - (size_t)(c - a.q) - 1);
      } else {
        x->name = m_doc.Intern(a.q, a.qlen);
      }
      // The same name in the same namespace twice is an error.
      for (const XmlAttr* y = node->attrs; y; y = y->next)
        if (y->name == x->name && y->ns == x->ns) return nullptr;
      x->value = a.value;
      (last ? last->next : node->attrs) = x;
      last = x;
    }
    if (!empty && !Content(node, q, qlen)) return nullptr;
    m_ns.resize(nsMark);
    return node;
  }

  // Content up to and with the end tag of the element named q.
  bool Content(XmlNode* node, const char* q, size_t qlen) {
    ++m_depth;
    XmlNode* last = nullptr;
    auto add = [&](XmlNode* c) {
      (last ? last->next : node->children) = c;
      last = c;
    };
    // Text is flushed before a child element is read and at the end tag: one buffer serves all.
    std::string& text = m_text;
    text.clear();
    auto flush = [&]() {
      if (text.empty()) return;
      XmlNode* t = m_doc.NewNode();
      t->type = kXmlText;
      t->text = m_doc.Copy(text.data(), text.size());
      t->textLen = text.size();
      add(t);
      text.clear();
    };
    for (;;) {
      const char* s = m_p;
      while (m_p < m_e && *m_p != '<' && *m_p != '&' && *m_p != '\r' && *m_p != ']') ++m_p;
      text.append(s, m_p - s);
      if (m_p >= m_e) return false;
      char c = *m_p;
      if (c == '&') {
        if (!Reference(text)) return false;
        continue;
      }
      if (c == '\r') {
        if (m_p + 1 < m_e && m_p[1] == '\n') ++m_p;
        ++m_p;
        text += '\n';
        continue;
      }
      if (c == ']') {
        if (Starts("]]>")) return false;
        text += ']';
        ++m_p;
        continue;
      }
      // '<'
      if (Starts("</")) {
        m_p += 2;
        if ((size_t)(m_e - m_p) < qlen || std::memcmp(m_p, q, qlen)) return false;
        m_p += qlen;
        if (m_p < m_e && IsNameChar(*m_p)) return false;
        SkipSpace();
        if (m_p >= m_e || *m_p != '>') return false;
        ++m_p;
        flush();
        --m_depth;
        return true;
      }
      if (Starts("<!--")) {
        if (!Comment()) return false;
        continue;
      }
      if (Starts("<![CDATA[")) {
        m_p += 9;
        const char* end = std::search(m_p, m_e, "]]>", "]]>" + 3);
        if (end == m_e) return false;
        flush();
        std::string cdata;
        for (const char* k = m_p; k < end; ++k) {
          if (*k == '\r') {
            if (k + 1 < end && k[1] == '\n') ++k;
            cdata += '\n';
          } else {
            cdata += *k;
          }
        }
        // libxml2 keeps a CDATA section a node of its own; its text reads the same.
        XmlNode* t = m_doc.NewNode();
        t->type = kXmlText;
        t->text = m_doc.Copy(cdata.data(), cdata.size());
        t->textLen = cdata.size();
        add(t);
        m_p = end + 3;
        continue;
      }
      if (Starts("<?")) {
        if (!Pi()) return false;
        continue;
      }
      if (m_p + 1 < m_e && IsNameStart(m_p[1])) {
        flush();
        XmlNode* child = Element();
        if (!child) return false;
        add(child);
        continue;
      }
      return false;
    }
  }

  const char* m_p;
  const char* m_e;
  XmlDoc& m_doc;
  std::vector<Binding> m_ns;
  std::vector<RawAttr> m_raw;
  std::string m_scratch, m_text;
  size_t m_depth = 0;
};

// libxml2's tree copied into ours, without recursion: libxml2 takes nesting of any depth.
XmlNode* CopyElement(XmlDoc& doc, xmlNode* n) {
  XmlNode* out = doc.NewNode();
  out->type = kXmlElement;
  out->name = doc.Intern((const char*)n->name, std::strlen((const char*)n->name));
  out->ns = n->ns && n->ns->href ? doc.Intern((const char*)n->ns->href, std::strlen((const char*)n->ns->href)) : nullptr;
  out->isW = out->ns && !std::strcmp(out->ns, kW);
  XmlAttr* lastAttr = nullptr;
  for (xmlAttr* a = n->properties; a; a = a->next) {
    XmlAttr* x = doc.NewAttr();
    x->name = doc.Intern((const char*)a->name, std::strlen((const char*)a->name));
    x->ns = a->ns && a->ns->href ? doc.Intern((const char*)a->ns->href, std::strlen((const char*)a->ns->href)) : nullptr;
    xmlChar* v = xmlNodeGetContent((xmlNode*)a);
    x->value = doc.Copy(v ? (const char*)v : "", v ? std::strlen((const char*)v) : 0);
    if (v) xmlFree(v);
    (lastAttr ? lastAttr->next : out->attrs) = x;
    lastAttr = x;
  }
  return out;
}

XmlNode* CopyTree(XmlDoc& doc, xmlNode* root) {
  struct Frame {
    xmlNode* next;  // the next child of the libxml2 element to copy
    XmlNode* out;
    XmlNode* last;
  };
  XmlNode* top = CopyElement(doc, root);
  std::vector<Frame> stack{{root->children, top, nullptr}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    xmlNode* c = f.next;
    if (!c) {
      stack.pop_back();
      continue;
    }
    f.next = c->next;
    XmlNode* k = nullptr;
    bool descend = false;
    if (c->type == XML_ELEMENT_NODE) {
      k = CopyElement(doc, c);
      descend = true;
    } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE || c->type == XML_ENTITY_REF_NODE) {
      xmlChar* v = xmlNodeGetContent(c);
      size_t len = v ? std::strlen((const char*)v) : 0;
      k = doc.NewNode();
      k->type = kXmlText;
      k->text = doc.Copy(v ? (const char*)v : "", len);
      k->textLen = len;
      if (v) xmlFree(v);
    }
    if (!k) continue;
    (f.last ? f.last->next : f.out->children) = k;
    f.last = k;
    if (descend) stack.push_back({c->children, k, nullptr});  // f is not used after this
  }
  return top;
}

}  // namespace

void SetLibxml2Only(bool bOn) { g_libxml2Only = bOn; }

bool QuickReaderTakes(const std::string& s) {
  XmlDoc doc;
  return QuickReader(s, doc).Read();
}

std::unique_ptr<XmlDoc> ParseXml(const std::string& s) {
  if (s.empty() || s.size() > 0x7fffffff) return nullptr;
  if (!g_libxml2Only) {
    std::unique_ptr<XmlDoc> doc(new XmlDoc);
    if (QuickReader(s, *doc).Read()) return doc;
  }
  xmlDoc* d = xmlReadMemory(s.data(), (int)s.size(), "part.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!d) return nullptr;
  std::unique_ptr<XmlDoc> doc(new XmlDoc);
  xmlNode* root = xmlDocGetRootElement(d);
  if (root) doc->root = CopyTree(*doc, root);
  xmlFreeDoc(d);
  return doc;
}

}  // namespace brimvex
