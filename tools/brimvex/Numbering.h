// Automatic list numbering of a Word package rendered as the text a reader sees.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>

namespace brimvex {

class XmlDoc;

struct NumLevel {
  bool defined = false;
  int start = 1;
  std::string fmt = "decimal";
  std::string text;
  bool legal = false;
  int restart = -1;  // -1: after any higher level; 0: never; n: after level n-1 (0-based)
  std::string suffix = "tab";
  std::string pStyle;
};

struct AbstractNum {
  std::array<NumLevel, 9> lvl;
  std::string numStyleLink;  // follows the style's numbering
  std::string styleLink;
};

struct NumInstance {
  int abstractId = -1;
  std::array<int, 9> startOverride{{-1, -1, -1, -1, -1, -1, -1, -1, -1}};
  std::array<NumLevel, 9> lvlOverride;  // defined only where the instance replaces a level
};

// Formats one number in a Word number format ("decimal", "chineseCounting", ...).
std::string FormatNumber(int n, const std::string& fmt);

class Numbering {
 public:
  void Load(XmlDoc* doc);
  // Advances the counters for a paragraph of list numId at level ilvl and
  // returns its rendered label followed by its suffix ("" when none).
  std::string Next(int numId, int ilvl);
  // The level whose pStyle is the given style, or -1.
  int LevelOfStyle(int numId, const std::string& styleId) const;
  bool Has(int numId) const { return m_num.count(numId) != 0; }
  // Resolves a style-linked abstract numbering to the instance it points at.
  void SetStyleNumIds(const std::map<std::string, int>& styleNum) { m_styleNum = styleNum; }

 private:
  const AbstractNum* AbstractOf(int numId, int* absId) const;
  NumLevel LevelOf(int numId, int ilvl) const;

  std::map<int, AbstractNum> m_abs;
  std::map<int, NumInstance> m_num;
  std::map<std::string, int> m_styleNum;
  struct Counter {
    std::array<int, 9> val{};
    std::array<bool, 9> used{};
  };
  std::map<int, Counter> m_counter;  // by abstract numbering: instances share it
  std::set<int> m_seenNum;
};

}  // namespace brimvex
