// The keyword pass of a check: every paragraph is scanned for shape and sound variants of the
// keywords, and each variant found becomes a correction record at its place in the paragraph.
#pragma once
#include <string>
#include <vector>

#include "Checker/CheckResults.h"
#include "Vexkel/VexkelWorker.h"

struct ParaInfo;

// One "1.5.2" record per variant hit whose place lies in the paragraph's text: the old text is the
// paragraph's own bytes there, the new text the keyword. Hits that cannot be placed give nothing.
void KeywordHitsToRecords(const ParaInfo& para, const std::string& strParaText,
                          const std::vector<VexkelRuleHit>& vHits, std::vector<CheckRecord>& vOut);
