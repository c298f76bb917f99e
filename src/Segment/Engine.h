// The segmentation engine's process-wide entry points.
#pragma once
#include <string>

// 1 when the engine runs (started now or already running), 0 on failure.
int EngineInit(const char* pszDataFolder, int nEncodingCode);
bool EngineExit();
// Imports a field/user dictionary word list; returns its count.
int EngineImportFieldDict(const char* pszPath, int nMode);
