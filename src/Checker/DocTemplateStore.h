// The layout templates: XML texts in "docTemplate.dat", found through an index of report type,
// organization, area and argument ("docTemplate.index" with the word dictionary "docTemplate.pdat"
// and word list "docTemplate.wordlist"). Old texts are dropped by compaction through
// "docTemplate2.dat". Every operation takes the store's lock, so template choice and queries may
// run from several checks at once; management still belongs outside checks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "Checker/DocTemplateStoreFormat.h"
#include "foundation/IntArray.h"
#include "foundation/StrPool.h"

class CPDAT;
class CWordList;

#pragma pack(push, 4)
struct TemplateIndexRecord {
  int32_t docType;  // report type; -1 deleted
  int32_t pad0;
  uint64_t offset;
  uint64_t length;
  int64_t time;
  uint32_t organization;
  uint32_t area;
  uint32_t argument;
  uint32_t pad1;
};
#pragma pack(pop)
static_assert(sizeof(TemplateIndexRecord) == 48, "template index record layout");

struct TemplateBucket {
  uint64_t count;
  int32_t start;
  int32_t end;
};
static_assert(sizeof(TemplateBucket) == 16, "template bucket layout");

struct TemplateEntry {
  int32_t docType = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  int64_t time = 0;
  std::string organization, area, argument;
};

// Report types that have buckets.
constexpr int kTemplateDocTypes = 20;

class CDocTemplateStore {
 public:
  // The time stamped on imported and edited templates; the data builder fixes it so that the
  // default Data folder is the same byte for byte on every build. 0 returns to the clock.
  static void SetFixedTime(int64_t nTime);
  // The folder holding the template files (created on the first save); loads at once.
  explicit CDocTemplateStore(const std::string& strFolder);
  ~CDocTemplateStore();
  CDocTemplateStore(const CDocTemplateStore&) = delete;
  CDocTemplateStore& operator=(const CDocTemplateStore&) = delete;

  // 1; -1 ".pdat", -2 ".wordlist", -3 ".dat" or ".index" unreadable (the store is then empty).
  int Load();
  // 1 written; 0 nothing changed; -1/-2/-3 the ".pdat"/".wordlist"/".index" could not be written.
  int Save();
  int FindTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                   const std::string& strArgument, bool bStrict);
  // Index found or -1 (template 0 used, or none at all: format left empty).
  int LoadBestTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                       const std::string& strArgument, CTemplateFormat& format);
  // JSON text of one template; empty for an invalid or deleted index.
  std::string GetTemplate(int nIndex);
  void LoadTemplateFormat(int nIndex, CTemplateFormat& format);
  std::string GetTemplateList(int nDocType, const std::string& strOrganization);
  int ImportTemplate(int nDocType, const std::string& strOrganization, const std::string& strArea,
                     const std::string& strArgument, const std::string& strSamplePath);
  int EditTemplate(int nIndex, int nDocType, const std::string& strOrganization, const std::string& strArea,
                   const std::string& strArgument, const std::string& strSamplePath);
  int DeleteTemplate(int nIndex);
  int CompactData();
  int GetCount();

  const std::string& Folder() const { return m_sPath; }
  // The template files exist but did not load: management and saves are refused so that they are
  // never replaced by an empty store, and checks go without a template.
  bool LoadFailed() const;

 private:
  int LoadLocked();
  int SaveLocked();
  int CompactLocked();
  int FindLocked(int nDocType, const std::string& strOrganization, const std::string& strArea,
                 const std::string& strArgument, bool bStrict) const;
  std::string GetTemplateLocked(int nIndex);
  bool ReadText(uint64_t nOffset, uint64_t nLength, std::string& strText);
  int WordId(const std::string& strWord) const;
  std::string WordOf(uint32_t nId) const;
  void BucketList(long long nBucket, std::vector<int>& vOut) const;
  void BuildEntries();
  bool OpenData();
  bool RefuseDocType(int nDocType) const;
  // A value that the dictionary could not give back as itself, or a store that failed to load.
  bool RefuseValues(const std::string& strOrganization, const std::string& strArea,
                    const std::string& strArgument) const;
  bool RefuseBroken() const;
  void ClearIndex();
  // A rewritten index waiting for its files to be renamed into place.
  struct Staged {
    std::unique_ptr<CPDAT> pDict;
    std::unique_ptr<CWordList> pList;
    std::vector<TemplateIndexRecord> vRecords;
    std::vector<TemplateBucket> vBuckets;
    CIntArray intArray;
  };
  // Writes the dictionary, word list and index of the live entries under temporary names (listed
  // for the rename); 1, or the code of the file that failed.
  int WriteIndexFiles(Staged& staged, std::vector<std::pair<std::string, std::string>>& vRenames);
  void TakeStaged(Staged& staged);
  bool AppendText(const std::string& strXml, TemplateEntry& e);
  std::string FilePath(const char* pszName) const;

  std::vector<TemplateEntry> m_vecEntry;
  bool m_bEntriesBuilt = false;
  std::vector<TemplateIndexRecord> m_pIndex;
  uint64_t m_nIndexCount = 0;
  FILE* m_fpData = nullptr;
  CStrPool m_strPool;
  CIntArray m_intArray;
  std::unique_ptr<CPDAT> m_pDict;
  std::unique_ptr<CWordList> m_pWordList;
  std::vector<TemplateBucket> m_pBucket;
  uint64_t m_nBucketCount = 0;
  std::string m_sPath;
  bool m_bChanged = false;
  bool m_bAppended = false;
  bool m_bLoadFailed = false;
  std::string m_sOutput;
  mutable std::recursive_mutex m_mutex;
};
