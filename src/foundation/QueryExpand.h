// Related-word dictionaries: the similar-word dictionary "expand" and the spelling-error dictionary
// "SpellError". Words are kept as the word-group files write them (UTF-8 in the shipped data).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CPDAT;
class CWordList;
class CIDMaps;

// Loads at construction; a failed load leaves it usable but empty. Expand and IsRelated take no lock:
// imports and loads never run while checks do.
class CQueryExpand {
 public:
  // strName empty: "expand". The files are <folder>/<name>.pdat, .wordlist and .map.
  explicit CQueryExpand(const std::string& strFolder, const std::string& strName = "");
  ~CQueryExpand();
  CQueryExpand(const CQueryExpand&) = delete;
  CQueryExpand& operator=(const CQueryExpand&) = delete;

  // True when all three files were read and agree with each other.
  bool Load();
  bool IsLoaded() const { return m_bLoaded; }
  // The related words of the word (vector cleared first); 0 with the vector untouched when the
  // dictionary is not loaded or does not know the word.
  int Expand(const char* pszWord, std::vector<std::string>& vOut) const;
  bool IsRelated(const char* pszWord, const char* pszOther) const;
  // Rebuilds the files from word-group texts (either path may be null): synonym lines relate the head
  // word and every other word both ways, related-word lines from the head word only. Also writes the
  // head words to "<stem>_userdict.txt" with the tag "srclist". The number of relations, 0 on failure.
  // The dictionary in memory keeps its contents until loaded again.
  int Import(const char* pszSynonymPath, const char* pszRelatedPath);
  // Writes the three files (and their ".export" dumps) for the pairs; 1, or 0 with the old files kept.
  int Rebuild(const std::vector<std::pair<std::string, std::string>>& vPairs);
  // The folder, the separator and the name; "_userdict.txt" appended names the import's word list.
  std::string GetPathStem() const;
  const std::string& GetPathStem(std::string& strOut) const;

 private:
  std::string m_strFolder;
  std::string m_strName;
  std::string m_strPdatPath;
  std::string m_strWordListPath;
  std::string m_strMapPath;
  std::unique_ptr<CPDAT> m_pDict;
  std::unique_ptr<CWordList> m_pWords;
  std::unique_ptr<CIDMaps> m_pMap;
  bool m_bLoaded = false;
  std::mutex m_mtx;  // loading and destruction
};

// Character n-gram overlap of text1 found in text2 (n = 1..4, characters compared without ASCII case),
// plus 1 / (characters of text2); 0 when text2 is empty.
float NgramSimilarity(const char* pszText1, const char* pszText2, bool bUtf8);
