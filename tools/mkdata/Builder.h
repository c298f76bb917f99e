// The data builder: every data area registers one step; main runs them in order of their rank.
#pragma once
#include <string>

struct BuildContext {
  std::string strSrc;  // the text sources (data/ of the source tree)
  std::string strOut;  // the Data folder being written
};

// A step returns true on success; on failure it prints why to stderr.
using BuildStep = bool (*)(const BuildContext& ctx);

struct BuildStepRegistrar {
  BuildStepRegistrar(int nRank, const char* pszName, BuildStep pfn);
};

#define MKDATA_STEP(rank, name, fn) \
  static BuildStepRegistrar s_registrar_##fn(rank, name, fn)
