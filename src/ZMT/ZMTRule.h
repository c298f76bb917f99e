// Knowledge rules: the text record and the compiled records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ZMT/RuleExpression.h"
#include "foundation/IntArray.h"

// ---- vocabularies ----
enum ZMTActionId {
  ZMT_ACTION_INSERT = 0,
  ZMT_ACTION_UPDATE = 1,
  ZMT_ACTION_DELETE = 2,
  ZMT_ACTION_EXTRACT = 3,
  ZMT_ACTION_CONVERT = 4,
  ZMT_ACTION_TABLEEXTRACT = 5,
  ZMT_ACTION_SECTIONEXTRACT = 6,
  ZMT_ACTION_PARAGRAPHEXTRACT = 7,
  ZMT_ACTION_TITLE_EXTRACT = 8,
  ZMT_ACTION_BETWEEN_EXTRACT = 9,
  ZMT_ACTION_UNIT_EXTRACT = 10,
  ZMT_ACTION_EMAIL_EXTRACT = 11,
  ZMT_ACTION_COUNTRY_EXTRACT = 12,
  ZMT_ACTION_FORMAT_EXTRACT = 13,
  ZMT_ACTION_GENERATE_TUPLE = 14,
  ZMT_ACTION_GENERATE_SINGLEKEY = 15,
  ZMT_ACTION_GENERATE_DATE = 16,
  ZMT_ACTION_COUNT = 17,  // kept names: 17 + the name's offset in the string table
};

enum ZMTFieldType {
  ZMT_FIELD_TEXT = 0,
  ZMT_FIELD_SINGLEROW = 1,
  ZMT_FIELD_ROWHEAD = 2,
  ZMT_FIELD_COLHEAD = 3,
  ZMT_FIELD_ROWCOLHEAD = 4,
  ZMT_FIELD_HEADER = 5,
  ZMT_FIELD_FOOTER = 6,
  ZMT_FIELD_TITLE = 7,
  ZMT_FIELD_TITLE1 = 8,
  ZMT_FIELD_TITLE2 = 9,
  ZMT_FIELD_TITLE3 = 10,
  ZMT_FIELD_COUNT = 11,  // attribute fields: 11 + the attribute id
};

extern const char* const g_aZMTActionNames[ZMT_ACTION_COUNT];
extern const char* const g_aZMTFieldNames[ZMT_FIELD_COUNT];

// Flag bytes of a kgset entry.
enum KgsetFlag {
  KGSET_ATTRIBUTE = 1,
  KGSET_SHOWNAME = 2,
  KGSET_HEAD = 3,
  KGSET_TAIL = 4,
  KGSET_RELATION = 5,
  KGSET_KEYWORD = 6,
  KGSET_ENTITY = 7,
  KGSET_FLAG_COUNT = 9,
};

struct KgsetEntry {
  std::string strName;
  uint8_t aFlags[KGSET_FLAG_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The text record of one rule.
struct ZMTRule {
  std::string strNo;
  RuleExpression expression;
  int32_t nAction = 0;          // 0..16, or ZMT_ACTION_COUNT for a kept name (see strActionName)
  std::string strActionName;    // the action as named; kept names stay text
  std::vector<std::string> vecArguments;
  std::vector<KgsetEntry> vecKgset;
  std::vector<std::string> vecKeyNames;
  std::string strField;
  int32_t nCredit = 0;
  int32_t nFlag = 1;
  std::string strName;
};

// ---- compiled records ----
struct Block {
  int32_t nStart = 0;  // range of word ids, or of -1 - attribute id in rules whose action is above 13
  int32_t nEnd = 0;
  int32_t nNegated = 0;
};

struct Grid {
  std::vector<Block> vecBlocks;
  IntRange repeats;
  IntRange gaps;
  int32_t nSFlag = 0;
};

struct KgsetRecord {
  int32_t nAttributeId = -1;
  uint8_t aFlags[KGSET_FLAG_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct Knowledge {
  int32_t nNo = 0;  // string-table offsets: nNo, nRuleText, nName
  std::vector<Grid> vecGrids;
  IntRange gridGaps;
  int32_t nRuleText = 0;
  int32_t nAction = 0;
  IntRange argumentIds;     // -1 - attribute id, or a string-table offset
  IntRange argumentValues;  // string-table offset, -1 when none
  std::vector<KgsetRecord> vecKgset;
  IntRange keyNames;        // -1 - attribute id
  int32_t nName = 0;
  int32_t nCredit = 0;
  int32_t nFlag = 1;
  int32_t nFieldType = 0;
};

struct IndexEntry {
  int32_t Knowledge_ID = -1;
  int32_t Grid_ID = -1;
  int32_t Block_ID = -1;
  int32_t Back_Word_Count = 0;
  IntRange SkipList;
};

// Ids of the built-in attributes, in this order.
enum ZMTBuiltinAttribute {
  ZMT_ATTR_SINGLE_DATE = 0,
  ZMT_ATTR_TABLENAME = 1,
  ZMT_ATTR_SUM = 2,
  ZMT_ATTR_COUNT = 3,
  ZMT_ATTR_MAX = 4,
  ZMT_ATTR_BUILTIN_COUNT = 5,
};
extern const char* const g_aZMTBuiltinAttributes[ZMT_ATTR_BUILTIN_COUNT];
