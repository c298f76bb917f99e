// Stand-ins for the components that are not built yet: the rule manager and rule-engine component, the keyword
// scanner, the related-word dictionaries, and the place-name data.
// Each answers as that component does when it holds nothing; start-up steps succeed without
// work. The rule-engine start-up already runs the real segmentation engine.
// Every stand-in is replaced by its component; the interface here is the one the exports call.
#pragma once
#include <string>

#include "ZMT/ZMTManager.h"

// ---- Keyword scanner: the real component ----
#include "Vexkel/Vexkel.h"

// ---- Format checker and template store: the real classes ----
#include "Checker/DocFormatChecker.h"

// ---- Related-word dictionaries and place names: the real components ----
#include "foundation/CountryDetect.h"
#include "foundation/QueryExpand.h"
