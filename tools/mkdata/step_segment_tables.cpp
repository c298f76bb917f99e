// The character classes and the tag set of the segmentation engine: "charset.type" and the four
// POS maps (the TagSet file "Vorda.map", "Vorda_First.map", "PKU.map", "PKU_First.map"), all in the
// engine folder and all in the index order of data/segment/tagset.txt.
#include <cstdio>
#include <filesystem>

#include "Builder.h"
#include "Segment/ModelFiles.h"
#include "Segment/SegTables.h"

namespace fs = std::filesystem;

namespace {

bool SaveMap(const fs::path& path, const std::vector<TagSetRow>& vRows, std::string TagSetRow::*pName) {
  CPOSmap map;
  for (const TagSetRow& r : vRows) map.Add(r.*pName);
  CPOSmap check;
  if (!map.Save(path.string()) || !check.Load(path.string()) || check.GetCount() != (int)vRows.size()) {
    fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool BuildSegmentTables(const BuildContext& ctx) {
  const fs::path src = fs::path(ctx.strSrc) / "segment";
  const fs::path out = fs::path(ctx.strOut);
  std::error_code ec;
  fs::create_directories(out, ec);
  std::string strError;

  CCharset cs;
  if (!ReadCharsetTable((src / "charset.txt").string(), cs, strError)) {
    fprintf(stderr, "mkdata: %s\n", strError.c_str());
    return false;
  }
  if (!cs.Save((out / "charset.type").string())) {
    fprintf(stderr, "mkdata: cannot write %s\n", (out / "charset.type").c_str());
    return false;
  }

  std::vector<TagSetRow> vRows;
  if (!ReadTagSetTable((src / "tagset.txt").string(), vRows, strError)) {
    fprintf(stderr, "mkdata: %s\n", strError.c_str());
    return false;
  }
  return SaveMap(out / "Vorda.map", vRows, &TagSetRow::strTag) &&
         SaveMap(out / "Vorda_First.map", vRows, &TagSetRow::strFirst) &&
         SaveMap(out / "PKU.map", vRows, &TagSetRow::strPKU) &&
         SaveMap(out / "PKU_First.map", vRows, &TagSetRow::strPKUFirst);
}

}  // namespace

MKDATA_STEP(40, "segment-tables", BuildSegmentTables);
