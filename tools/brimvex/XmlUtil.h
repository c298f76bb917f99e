// Small helpers over libxml2 trees of WordprocessingML parts.
#pragma once
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>

namespace brimvex {

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline bool IsW(const xmlNode* n) {
  return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href && !std::strcmp((const char*)n->ns->href, kW);
}
inline bool Name(const xmlNode* n, const char* local) {
  return n && n->type == XML_ELEMENT_NODE && !std::strcmp((const char*)n->name, local);
}
inline bool IsWName(const xmlNode* n, const char* local) { return IsW(n) && Name(n, local); }

inline std::string NsAttr(const xmlNode* n, const char* name, const char* ns) {
  if (!n) return "";
  xmlChar* v = xmlGetNsProp(const_cast<xmlNode*>(n), (const xmlChar*)name, (const xmlChar*)ns);
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}
inline bool HasNsAttr(const xmlNode* n, const char* name, const char* ns) {
  return n && xmlHasNsProp(const_cast<xmlNode*>(n), (const xmlChar*)name, (const xmlChar*)ns) != nullptr;
}
inline std::string WAttr(const xmlNode* n, const char* name) { return NsAttr(n, name, kW); }
inline std::string WVal(const xmlNode* n) { return WAttr(n, "val"); }
inline std::string PlainAttr(const xmlNode* n, const char* name) {
  if (!n) return "";
  xmlChar* v = xmlGetNoNsProp(const_cast<xmlNode*>(n), (const xmlChar*)name);
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}
// A toggle property: present without w:val, or with a value other than false/0/off.
inline bool OnOff(const xmlNode* n) {
  if (!n) return false;
  if (!HasNsAttr(n, "val", kW)) return true;
  std::string v = WVal(n);
  return !(v == "0" || v == "false" || v == "off" || v == "none");
}
inline xmlNode* WChild(const xmlNode* n, const char* local) {
  if (!n) return nullptr;
  for (xmlNode* c = n->children; c; c = c->next)
    if (IsWName(c, local)) return c;
  return nullptr;
}
inline std::string NodeText(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  if (!v) return "";
  std::string r((const char*)v);
  xmlFree(v);
  return r;
}
inline xmlDoc* ParseXml(const std::string& s) {
  if (s.empty() || s.size() > 0x7fffffff) return nullptr;
  return xmlReadMemory(s.data(), (int)s.size(), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

}  // namespace brimvex
