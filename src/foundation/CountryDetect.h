// Place-name hierarchy: place names (GBK) with a level (1 province, 2 prefecture city) and their
// parent places, loaded from "Data/location.*" when the switch CountryDetect is on.
#pragma once
#include <string>
#include <vector>

// Loads "location.pdat", ".wordlist", ".map" and ".ung" from <folder>/Data. Any failure is logged and
// frees all four (extraction then finds nothing); false then.
bool CountryDetect_Init(const char* pszFolder);
void CountryDetect_Exit();
// Pieces of a GBK text separated by "#": the level-1 and level-2 places each piece belongs to, each
// once, in the order first met. Both lists are emptied first; always true.
bool CountryDetect_Extract(const char* pszText, std::vector<std::string>& vLevel1,
                           std::vector<std::string>& vLevel2);
// Whether the hierarchy is loaded.
bool CountryDetect_IsLoaded();
