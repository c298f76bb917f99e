// The rule codes of the findings that the checker makes, one table. The texts are the keys of the
// error-message and score table (Data/ErrorMessage.dat, built from data/tables/ErrorMessage.txt) and
// the "errorno" of every result, so they never change once written.
#pragma once

#include "foundation/NumUtility.h"

namespace RuleCode {

// Template checks.
constexpr char kTemplateFont[] = "1.1.1";
constexpr char kTemplateFontSize[] = "1.1.2";
constexpr char kTemplateLineSpace[] = "1.1.3";
constexpr char kNumberingFormat[] = "1.1.4";

// Numbering of headings, captions, formulas and reference entries.
constexpr char kFigureNumbering[] = "1.3.1";
constexpr char kTableNumbering[] = "1.3.3";
constexpr char kHeadingNumbering[] = "1.3.5";
constexpr char kNumberingStyle[] = "1.3.6";
constexpr char kHeadingLevel[] = "1.3.7";
constexpr char kNumberMissing[] = "1.3.8";
constexpr char kLongHeading[] = "1.3.9";
constexpr char kChapterPart[] = "1.3.10";
constexpr char kLoneSubHeading[] = "1.3.11";
constexpr char kCaptionInContents[] = "1.3.12";
constexpr char kCaptionBeforeAppendix[] = "1.3.13";
constexpr char kFormulaNumbering[] = "1.3.14";
constexpr char kReferenceNumbering[] = "1.3.15";

// Corrections of a keyword scan.
constexpr char kKeywordCorrection[] = "1.5.2";

// Table of contents out of date.
constexpr char kContentsOutdated[] = "1.6";

// A required item or paper section is missing.
constexpr char kMissingItem[] = "12.1";

// Reference-list entries; every code of the family begins with kReferenceEntryFamily.
constexpr char kReferenceEntryFamily[] = "14.";
constexpr char kRefNoType[] = "14.1";
constexpr char kRefIncomplete[] = "14.2";
constexpr char kRefJournalIncomplete[] = "14.3";
constexpr char kRefYearMismatch[] = "14.4";
constexpr char kRefVolumeFormat[] = "14.5";
constexpr char kRefVolumeMissing[] = "14.6";
constexpr char kRefDate[] = "14.7";
constexpr char kRefYearInvalid[] = "14.8";
constexpr char kRefFullWidth[] = "14.9";

// Figures and tables without a caption.
constexpr char kFigureNoCaption[] = "99.6";
constexpr char kTableNoCaption[] = "99.7";

// The document-level block of the marks: its header text and its font.
constexpr char kDocumentBlockHeader[] = "100.1";
constexpr char kDocumentBlockFont[] = "100.2";

// The code of a fault that the numbering analysis found in a sequence item; null for none.
inline const char* OfNumFinding(NumFinding nFinding) {
  switch (nFinding) {
    case NUM_FINDING_STYLE: return kNumberingStyle;
    case NUM_FINDING_MISSING: return kNumberMissing;
    case NUM_FINDING_CHAPTER: return kChapterPart;
    default: return nullptr;
  }
}

}  // namespace RuleCode
