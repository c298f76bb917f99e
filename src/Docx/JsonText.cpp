#include "Docx/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kHex[] = "0123456789abcdef";

void AppendU16(std::string& out, unsigned n) {
  char sz[6] = {'\\', 'u', kHex[(n >> 12) & 15], kHex[(n >> 8) & 15], kHex[(n >> 4) & 15], kHex[n & 15]};
  out.append(sz, 6);
}

// One code point from p (advanced past it); jsoncpp's reading of bad bytes: U+FFFD, and a
// short or malformed sequence still takes the bytes its lead byte claims.
unsigned NextCodePoint(const unsigned char*& p, const unsigned char* e) {
  const unsigned kBad = 0xFFFD;
  unsigned c = *p;
  if (c < 0x80) return c;
  if (c < 0xE0) {
    if (e - p < 2) return kBad;
    unsigned v = ((c & 0x1F) << 6) | (p[1] & 0x3F);
    p += 1;
    return v < 0x80 ? kBad : v;
  }
  if (c < 0xF0) {
    if (e - p < 3) return kBad;
    unsigned v = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    p += 2;
    if (v >= 0xD800 && v <= 0xDFFF) return kBad;
    return v < 0x800 ? kBad : v;
  }
  if (c < 0xF8) {
    if (e - p < 4) return kBad;
    unsigned v = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    p += 3;
    return v < 0x10000 ? kBad : v;
  }
  return kBad;
}

}  // namespace

void AppendJsonQuoted(std::string& out, const char* psz, size_t n) {
  const unsigned char* p = (const unsigned char*)psz;
  const unsigned char* e = p + n;
  out += '"';
  while (p < e) {
    // Plain ASCII goes through in one piece.
    const unsigned char* q = p;
    while (q < e && *q >= 0x20 && *q < 0x80 && *q != '"' && *q != '\\') ++q;
    out.append((const char*)p, q - p);
    p = q;
    if (p >= e) break;
    unsigned c = *p;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        unsigned cp = NextCodePoint(p, e);
        if (cp < 0x10000) {
          AppendU16(out, cp);
        } else {
          cp -= 0x10000;
          AppendU16(out, 0xD800 + ((cp >> 10) & 0x3FF));
          AppendU16(out, 0xDC00 + (cp & 0x3FF));
        }
      }
    }
    ++p;
  }
  out += '"';
}

void JsonText::NewLine(size_t nDepth) {
  m_s += '\n';
  m_s.append(nDepth, '\t');
}

void JsonText::BeforeValue() {
  if (m_bPendingOpen) {
    if (m_bPendingAfterKey) NewLine(m_stack.size() - 1);
    m_s += m_cPendingOpen;
    m_bPendingOpen = false;
  }
  if (m_bAfterKey) {
    m_bAfterKey = false;
    return;
  }
  if (m_stack.empty()) return;
  Open& top = m_stack.back();
  if (top.any) m_s += ',';
  top.any = true;
  NewLine(m_stack.size());
}

void JsonText::OpenContainer(char cOpen, char cClose) {
  const bool bAfterKey = m_bAfterKey;
  BeforeValue();
  // A member's container starts on a line of its own; an element's on the line BeforeValue began.
  m_bPendingAfterKey = bAfterKey;
  m_stack.push_back({cClose, false});
  m_bPendingOpen = true;
  m_cPendingOpen = cOpen;
}

void JsonText::CloseContainer() {
  if (m_stack.empty()) return;
  if (m_bPendingOpen) {
    m_s += m_cPendingOpen;
    m_bPendingOpen = false;
  } else {
    NewLine(m_stack.size() - 1);
  }
  m_s += m_stack.back().close;
  m_stack.pop_back();
}

void JsonText::BeginObject() { OpenContainer('{', '}'); }
void JsonText::EndObject() { CloseContainer(); }
void JsonText::BeginArray() { OpenContainer('[', ']'); }
void JsonText::EndArray() { CloseContainer(); }

void JsonText::Key(const char* pszKey) {
  if (m_bPendingOpen) {
    if (m_bPendingAfterKey) NewLine(m_stack.size() - 1);
    m_s += m_cPendingOpen;
    m_bPendingOpen = false;
  }
  if (m_stack.empty()) return;
  Open& top = m_stack.back();
  if (top.any) m_s += ',';
  top.any = true;
  NewLine(m_stack.size());
  AppendJsonQuoted(m_s, pszKey, strlen(pszKey));
  m_s += " : ";
  m_bAfterKey = true;
}

void JsonText::String(const char* p, size_t n) {
  BeforeValue();
  AppendJsonQuoted(m_s, p, n);
}

void JsonText::Int(int64_t n) {
  BeforeValue();
  char sz[24];
  m_s.append(sz, std::to_chars(sz, sz + sizeof(sz), n).ptr - sz);
}

void JsonText::UInt(uint64_t n) {
  BeforeValue();
  char sz[24];
  m_s.append(sz, std::to_chars(sz, sz + sizeof(sz), n).ptr - sz);
}

void JsonText::Double(double d) {
  BeforeValue();
  if (!std::isfinite(d)) {
    m_s += std::isnan(d) ? "null" : (d < 0 ? "-1e+9999" : "1e+9999");
    return;
  }
  char sz[40];
  int n = snprintf(sz, sizeof(sz), "%.17g", d);
  std::string s(sz, n > 0 ? (size_t)n : 0);
  // A decimal comma of the locale reads as a point; a whole number keeps the mark of a real.
  for (char& c : s)
    if (c == ',') c = '.';
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  m_s += s;
}

void JsonText::Null() {
  BeforeValue();
  m_s += "null";
}
