// Rule code -> message and scores ("Data/Error/ErrorMessage.dat"). Loaded at start-up, read-only while checks run.
#pragma once
#include <map>
#include <string>

struct ErrorScore {
  float each_score = 0;  // deducted per finding
  float max_score = 0;   // largest deduction for the code
};

class CErrorMsgTable {
 public:
  // Adds the entries of a table file: 1, or -1 (unreadable or damaged file; nothing is added then).
  int Load(const std::string& strPath);
  // The number of messages, or -1.
  int Save(const std::string& strPath) const;
  // Replaces the messages from a text file, sets the scores of the codes it lists; the number of messages, or -1.
  int Import(const std::string& strTextPath);
  // The message of a code; for an unknown code the "Wrong text id " text, which is also the last-error text.
  const char* GetMessage(const std::string& strCode) const;
  // The score per finding, the maximum in fMax; 0 and 0 for a code without scores.
  float GetScores(const std::string& strCode, float& fMax) const;
  // The table as a JSON array in code order; kept until the next call.
  const char* ToJson();

  const std::map<std::string, std::string>& Messages() const { return m_mapMessage; }
  const std::map<std::string, ErrorScore>& Scores() const { return m_mapScore; }

  // Longest code or message a table file may hold.
  static constexpr size_t kMaxTextLength = 1023;
  // The scrambling key of the table file (two digits and six capitals): every reader and writer uses this value.
  static constexpr char kScrambleKey[9] = "47QZMVKR";

 private:
  std::map<std::string, std::string> m_mapMessage;
  std::map<std::string, ErrorScore> m_mapScore;
};
