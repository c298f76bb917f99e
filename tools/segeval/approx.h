// A stand-in for the engine's lattice and best path (one atom per character, digit and letter runs
// closed), to judge the data while the pipeline is not there. Same scoring formula as the engine.
#pragma once
#include <string>

// Loads the core dictionary, unigram and bigram from <root>/Data; false when a file is missing.
bool ApproxLoad(const std::string& strRoot);
// The words of a UTF-8 line, one blank between them.
std::string ApproxSegment(const std::string& strLine);
