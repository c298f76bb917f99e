// The segmentation engine's process-wide entry points.
#pragma once
#include <string>

class CTrie;
class CVorda;

// 1 when the engine runs (started now or already running), 0 on failure. The data folder holds
// the "Data" folder; the encoding code is the callers' text encoding (-1 detect, 0 GBK, 1 UTF-8,
// 2 to 4 other translator modes).
int EngineInit(const char* pszDataFolder, int nEncodingCode);
// True when the engine was running and is now stopped.
bool EngineExit();
bool EngineIsRunning();
// The encoding code of the running engine's callers (0 before the first start-up).
int EngineEncodingCode();
// The output text of a pooled instance, registered in the process-wide returned-text registry.
const char* EngineParagraphProcess(const char* pszText, int nPOSTagged);
// A claimed instance from the pool; release it with SetAvailable(true).
CVorda* AcquirePooledInstance();

// User dictionary: 1 new word, 2 already there, -1 empty line, 0 engine not running.
int EngineAddUserWord(const char* pszLine);
// The word's number, or -1.
int EngineDeleteUserWord(const char* pszWord);
// 0 when the line's word is already a user word, else the result of adding it.
int AddUserWordIfAbsent(const char* pszLine);
bool EngineSaveUserDict();
// Makes the trie (owned from now on) the engine's user dictionary.
void SetUserDict(CTrie* pTrie);
// Rebuilds the field dictionary from a word list (lines "word tag"); the number of lines imported,
// 0 on failure. nMode non-zero drops the previous entries instead of carrying them over.
int EngineImportFieldDict(const char* pszPath, int nMode);
