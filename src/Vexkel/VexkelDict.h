// The keyword dictionary set of one filter index: keywords with their classes and weights, the
// pinyin forms that lead back to keywords, and the complex rules.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/PDAT.h"
#include "foundation/StrTran.h"
#include "foundation/WordList.h"
#include "Segment/ModelFiles.h"
#include "Vexkel/ComplexFilter.h"

class CCodeTran;
class CPinyinConv;

// One loaded or imported state of a set; never changed once published, so a scan that holds it
// reads a consistent set while an import builds the next one.
struct VexkelDictData {
  std::unique_ptr<CPDAT> pKeyDict;
  std::unique_ptr<CWordList> pKeyWords;
  std::unique_ptr<CPOS> pKeyClasses;
  std::unique_ptr<CPDAT> pClassDict;
  std::unique_ptr<CWordList> pClassWords;
  std::unique_ptr<CStrTran> pPinyinTable;     // null when the set has none
  std::unique_ptr<CComplexFilter> pComplex;  // null when the set has none
};

// Converters the import needs, owned by the component.
struct VexkelImportTools {
  const CCodeTran* pCodeTran = nullptr;  // interface encoding -> GBK; null: lines are GBK
  const CPinyinConv* pPinyin = nullptr;  // null: no pinyin forms
};

class CVexkelDict {
 public:
  // strDataFolder: the component's data folder; the files lie in its "Vexkel" folder.
  CVexkelDict(const std::string& strDataFolder, int nFilterIndex);
  ~CVexkelDict();
  CVexkelDict(const CVexkelDict&) = delete;
  CVexkelDict& operator=(const CVexkelDict&) = delete;

  // 1, or 0 (the set is then empty).
  int Load(int nFilterIndex);
  // The number of keyword and rule lines taken; 0 on failure (the set unchanged).
  int Import(const std::string& strPath, bool bPinyinBoth, bool bOverwrite, const VexkelImportTools& tools);
  // The current state, pinned for as long as the caller holds it; null for an empty set.
  std::shared_ptr<const VexkelDictData> Pin() const;
  void Free();

  bool IsLoaded() const { return Pin() != nullptr; }
  const std::string& GetPrefix() const { return m_strPrefix; }

  static constexpr int kMaxClasses = 255;  // class ids are one byte, 255 meaning none

 private:
  std::string m_strFolder;
  std::string m_strPrefix;
  mutable std::mutex m_mtxData;  // guards the pointer only
  std::shared_ptr<const VexkelDictData> m_pData;
  std::mutex m_mtxImport;  // one import of a set at a time
};
