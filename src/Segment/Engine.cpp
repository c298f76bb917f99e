// Placeholder until the segmentation engine lands.
#include "Engine.h"

int EngineInit(const char*, int) { return 1; }
bool EngineExit() { return true; }
int EngineImportFieldDict(const char*, int) { return 0; }
