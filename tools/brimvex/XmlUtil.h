// The element trees of WordprocessingML parts, and small helpers over them. A part is read by a
// quick reader of its own that takes plain UTF-8 XML without a document type; anything else
// (another encoding, a DTD, an error) is read by libxml2 and copied into the same tree, so that
// both readers give one tree and one verdict.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace brimvex {

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

enum XmlNodeType { kXmlElement = 1, kXmlText = 3 };

struct XmlAttr {
  const char* name;   // local name
  const char* ns;     // namespace name, or null
  const char* value;  // as read: references resolved, blanks normalized
  XmlAttr* next;
};

// An element or a piece of text (character data and CDATA sections alike).
struct XmlNode {
  int type;
  const char* name;  // local name of an element
  const char* ns;    // namespace name of an element, or null
  bool isW;          // in the WordprocessingML namespace
  XmlAttr* attrs;
  XmlNode* children;
  XmlNode* next;
  const char* text;  // of a text node
  size_t textLen;
};

class XmlDoc {
 public:
  XmlNode* root = nullptr;
  XmlNode* NewNode();
  XmlAttr* NewAttr();
  const char* Copy(const char* p, size_t n);
  const char* Intern(const char* p, size_t n);  // names and namespace names: one copy each

 private:
  void* Alloc(size_t n, size_t align);
  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_pFree = nullptr;
  size_t m_nFree = 0;
  struct Name {
    uint64_t hash;
    size_t len;
    const char* text;
  };
  std::vector<Name> m_names;
  size_t m_nNames = 0;
};

// The part as a tree, or null when it is no well-formed XML (libxml2's verdict).
std::unique_ptr<XmlDoc> ParseXml(const std::string& s);
// For tests: read every part with libxml2 only; whether the quick reader takes a part by itself.
void SetLibxml2Only(bool bOn);
bool QuickReaderTakes(const std::string& s);

inline bool IsW(const XmlNode* n) { return n && n->type == kXmlElement && n->isW; }
inline bool Name(const XmlNode* n, const char* local) {
  return n && n->type == kXmlElement && !std::strcmp(n->name, local);
}
inline bool IsWName(const XmlNode* n, const char* local) { return IsW(n) && Name(n, local); }

inline const XmlAttr* FindAttr(const XmlNode* n, const char* name, const char* ns) {
  if (!n) return nullptr;
  for (const XmlAttr* a = n->attrs; a; a = a->next)
    if (!std::strcmp(a->name, name) && (ns ? a->ns && !std::strcmp(a->ns, ns) : !a->ns)) return a;
  return nullptr;
}
inline std::string NsAttr(const XmlNode* n, const char* name, const char* ns) {
  const XmlAttr* a = FindAttr(n, name, ns);
  return a ? std::string(a->value) : std::string();
}
inline bool HasNsAttr(const XmlNode* n, const char* name, const char* ns) { return FindAttr(n, name, ns) != nullptr; }
inline std::string WAttr(const XmlNode* n, const char* name) { return NsAttr(n, name, kW); }
inline std::string WVal(const XmlNode* n) { return WAttr(n, "val"); }
inline std::string PlainAttr(const XmlNode* n, const char* name) { return NsAttr(n, name, nullptr); }
// A toggle property: present without w:val, or with a value other than false/0/off.
inline bool OnOff(const XmlNode* n) {
  if (!n) return false;
  const XmlAttr* a = FindAttr(n, "val", kW);
  if (!a) return true;
  const char* v = a->value;
  return !(!std::strcmp(v, "0") || !std::strcmp(v, "false") || !std::strcmp(v, "off") || !std::strcmp(v, "none"));
}
inline XmlNode* WChild(const XmlNode* n, const char* local) {
  if (!n) return nullptr;
  for (XmlNode* c = n->children; c; c = c->next)
    if (IsWName(c, local)) return c;
  return nullptr;
}
// The text of the node and of everything inside it, in order (without recursion: a part may nest
// as deep as libxml2 reads).
inline void AppendNodeText(const XmlNode* n, std::string& out) {
  if (n->type == kXmlText) {
    out.append(n->text, n->textLen);
    return;
  }
  std::vector<const XmlNode*> stack;
  for (const XmlNode* c = n->children;;) {
    if (!c) {
      if (stack.empty()) return;
      c = stack.back()->next;
      stack.pop_back();
      continue;
    }
    if (c->type == kXmlText) {
      out.append(c->text, c->textLen);
      c = c->next;
    } else {
      stack.push_back(c);
      c = c->children;
    }
  }
}
inline std::string NodeText(const XmlNode* n) {
  std::string r;
  if (n) AppendNodeText(n, r);
  return r;
}

}  // namespace brimvex
