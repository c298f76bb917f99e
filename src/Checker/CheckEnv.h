// What a worker needs from the process: the switches and the shared components. The interface layer owns
// them, builds them at start-up and hands a copy of this to every worker it makes; the pointers stay valid
// until shut-down, which deletes every worker first.
#pragma once
#include <string>

class CZMTManager;
class CDocFormatChecker;
class CFontSizeTable;
class CErrorMsgTable;
class CQueryExpand;

struct CheckEnv {
  bool bPunctionCheck = true;
  bool bFormatCheck = true;
  bool bOCR = false;
  bool bFilterCheck = false;
  bool bSpellCheck = false;
  bool bCountryDetect = false;
  std::string strSpellCheckIP;
  std::string strDataFolder;  // the folder that holds "Data"
  CZMTManager* pZMTManager = nullptr;
  CDocFormatChecker* pDocFormatChecker = nullptr;
  const CFontSizeTable* pFontSizeTable = nullptr;
  const CErrorMsgTable* pErrorMsgTable = nullptr;
  CQueryExpand* pSimilarWordDict = nullptr;
  CQueryExpand* pSpellErrorDict = nullptr;
  void (*pfnKnowledgeLog)(const std::string& strLine) = nullptr;  // one line of the knowledge log
};
