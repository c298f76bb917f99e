// The rule manager: one report processor per report type, the list of types in "ZMT_Manager.dat", and
// the rule-engine component that starts the segmentation engine and keeps the rule-set instances.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class CReportProcessor;
class CZMTRuleSet;

// ---- Rule manager ----
// Checks read the rules while holding a CRuleReader; rule management holds the same lock exclusively,
// so a change never frees dictionaries under a running check.
class CZMTManager {
 public:
  class CRuleReader {
   public:
    CReportProcessor* Get() const { return m_pProcessor; }
    explicit operator bool() const { return m_pProcessor != nullptr; }

   private:
    friend class CZMTManager;
    CRuleReader(std::shared_mutex& mtx, CReportProcessor* p) : m_lock(mtx), m_pProcessor(p) {}
    std::shared_lock<std::shared_mutex> m_lock;
    CReportProcessor* m_pProcessor;
  };

  explicit CZMTManager(const std::string& strRootFolder);
  ~CZMTManager();
  CZMTManager(const CZMTManager&) = delete;
  CZMTManager& operator=(const CZMTManager&) = delete;

  int Load();  // 1, or -1
  int Save();  // 1, or -1
  // The type's processor, or null with the message "Report Type=%d Processor not exists.". Its
  // rules may only be read while a CRuleReader is held.
  CReportProcessor* GetProcessor(int nReportType);
  // The type's processor held for reading (null inside when the type has none).
  CRuleReader ReadProcessor(int nReportType);
  // Another type's processor for a caller that already holds a CRuleReader (one hold covers every type);
  // null, without a message, when the type has none.
  CReportProcessor* FindHeld(int nReportType) const { return Find(nReportType); }
  // The CountryDetect switch handed to every rule set (the interface layer owns it).
  void SetCountryDetect(bool bOn);
  const std::string& GetDataFolder() const { return m_strDataFolder; }

  int ImportZMTRules(const std::string& strPath, bool bReplaceAll, int nReportType);
  int ImportZMTRulesFromMem(const std::string& strText, bool bReplaceAll, int nReportType);
  int AddAuditRuleXml(const std::string& strText, int nReportType);
  int AddZMTRule(const std::string& strJson, int nReportType);
  int AddAuditRule(const std::string& strJson, int nReportType);
  int DelZMTRule(int nIndex, int nReportType);
  int DelAuditRule(int nIndex, int nReportType);
  int EditZMTRule(int nIndex, const std::string& strJson, int nReportType);
  int EditAuditRule(int nIndex, const std::string& strJson, int nReportType);
  // Returned texts stay valid until the calling thread's next text from the manager.
  const char* GetZMTRuleInfo(int nIndex, int nReportType);
  const char* GetAuditRuleInfo(int nIndex, int nReportType);
  const char* GetZMTRuleListId(int nReportType);
  const char* GetAuditRuleListId(int nReportType);
  const char* GetZMTSysInfo();
  const char* GetAuditSysInfo(int nReportType);

 private:
  // Under the exclusive lock: the type's processor, made (loading the type's files when they exist)
  // and listed in "ZMT_Manager.dat" when new.
  CReportProcessor* FindOrCreate(int nReportType);
  CReportProcessor* Find(int nReportType) const;
  // The type's processor when it may be written, else null with the message.
  CReportProcessor* Writable(int nReportType);
  std::string ManagerFile() const;
  static const char* Returned(std::string strText);

  std::map<int, std::unique_ptr<CReportProcessor>> m_mapProcessor;
  std::string m_strDataFolder;
  std::string m_strSysInfo;
  bool m_bCountryDetect = false;
  mutable std::shared_mutex m_mtxRules;
};

// ---- Rule-engine component: starts and stops the segmentation engine, keeps the rule-set instances ----
int ZMT_Init(const char* pszFolder);  // 1, or -1
void ZMT_Exit();
int ZMT_NewInstance(int nId);         // the handle, or -1
int ZMT_DeleteInstance(int nHandle);  // 1, or 0
// The rule set of an instance, or null.
CZMTRuleSet* ZMT_GetInstance(int nHandle);
