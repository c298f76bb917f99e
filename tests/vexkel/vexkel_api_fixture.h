// A library started with "FilterCheck" on and a keyword list imported through the exports.
#pragma once
#include <json/json.h>
#include <unzip.h>

#include <sstream>
#include <string>
#include <vector>

#include "../api/api_support.h"
#include "../docx/word_fixture.h"
#include "foundation/LastError.h"
#include "LumarikAPI.h"

namespace vxapi {

inline const char* kConfig =
    "{\"PunctionCheck\": \"off\", \"FormatCheck\": \"off\", \"FilterCheck\": \"on\"}";

// Terms with the pinyin flag and one complex rule.
inline const char* kKeywords =
    "人工智能 ai 6 1\n"
    "中国 place 4 1\n"
    "合同+违约 contract 5\n";

inline Json::Value Parse(const std::string& s) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string strErr;
  std::istringstream in(s);
  if (!s.empty()) Json::parseFromStream(b, in, &v, &strErr);
  return v;
}

// The "1.5.2" records of a result JSON.
inline std::vector<Json::Value> KeywordRecords(const std::string& strJson) {
  std::vector<Json::Value> v;
  const Json::Value root = Parse(strJson);
  for (const Json::Value& e : root["Errors"])
    if (e["errorno"].asString() == "1.5.2") v.push_back(e);
  return v;
}

inline std::string DocxWith(const std::string& strDir, const std::string& strName,
                            const std::vector<std::string>& vParas) {
  std::string strBody;
  for (const std::string& p : vParas) strBody += word_test::P(p);
  return word_test::Pkg(strDir, strName,
                        {{"[Content_Types].xml", "<Types/>"},
                         {"word/document.xml", word_test::Document(strBody)},
                         {"word/styles.xml", word_test::Styles("")},
                         {"word/_rels/document.xml.rels", word_test::Rels("")}});
}

// One entry of a package, "" when absent.
inline std::string ReadZipEntry(const std::string& strZip, const std::string& strEntry) {
  unzFile zf = unzOpen64(strZip.c_str());
  if (!zf) return "";
  std::string strOut;
  if (unzLocateFile(zf, strEntry.c_str(), 0) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
    char buf[8192];
    int n;
    while ((n = unzReadCurrentFile(zf, buf, sizeof(buf))) > 0) strOut.append(buf, n);
    unzCloseCurrentFile(zf);
  }
  unzClose(zf);
  return strOut;
}

struct Library {
  std::string strRoot;
  bool bStarted = false;
  Library() {
    SetProgressOutput(false);
    api_test::DataRootOptions opt;
    opt.strConfig = kConfig;
    strRoot = api_test::MakeDataRoot(opt);
    bStarted = PRAXEL_Init(strRoot.c_str(), nullptr) == 1;
  }
  ~Library() { PRAXEL_Exit(); }
  int Import(const std::string& strText, int nOverwrite = 1) {
    const std::string p = strRoot + "/keywords_" + std::to_string(++nFiles) + ".txt";
    lumarik_test::WriteFile(p, strText);
    return PRAXEL_ImportFieldDict(p.c_str(), nOverwrite, 0);
  }
  int nFiles = 0;
};

}  // namespace vxapi
