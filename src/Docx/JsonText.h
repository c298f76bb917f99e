// JSON text written straight into a string, in the layout of jsoncpp's default stream writer
// (tab indents, " : ", one array element per line, non-ASCII as \u escapes), so that large
// results need no value tree. jsoncpp writes object members in byte order of their keys: the
// caller adds them in that order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class JsonText {
 public:
  JsonText() { m_s.reserve(4096); }

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next value belongs to this member of the open object.
  void Key(const char* pszKey);
  void String(const std::string& s) { String(s.data(), s.size()); }
  void String(const char* p, size_t n);
  void Int(int64_t n);
  void UInt(uint64_t n);
  void Double(double d);
  void Null();

  // Member shorthands.
  void Member(const char* k, const std::string& v) { Key(k), String(v); }
  void MemberInt(const char* k, int64_t v) { Key(k), Int(v); }
  void MemberUInt(const char* k, uint64_t v) { Key(k), UInt(v); }

  std::string& Text() { return m_s; }

 private:
  // A container opened with no element yet: it becomes "[]" or "{}" if none follows.
  struct Open {
    char close;
    bool any;
  };
  void BeforeValue();
  void OpenContainer(char cOpen, char cClose);
  void CloseContainer();
  void NewLine(size_t nDepth);

  std::string m_s;
  std::vector<Open> m_stack;
  bool m_bAfterKey = false;
  bool m_bPendingOpen = false;  // the last container's bracket is not written yet
  char m_cPendingOpen = 0;
  bool m_bPendingAfterKey = false;
};

// A string value as jsoncpp quotes it (appended).
void AppendJsonQuoted(std::string& out, const char* p, size_t n);
