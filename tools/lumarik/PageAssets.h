// The style sheets and scripts of the result pages ("css/...", "js/..." from Data/html), copied into
// the folder that holds the pages so a browser shows marks, hints and navigation.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

// Copies ROOT/Data/html into DIR (made when missing); false with a message when it cannot.
inline bool CopyPageAssets(const std::string& strRoot, const std::string& strDir, std::string& strError) {
  namespace fs = std::filesystem;
  fs::path src = fs::path(strRoot) / "Data" / "html";
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    strError = src.string() + " is no folder";
    return false;
  }
  if (!fs::is_directory(strDir, ec)) {
    fs::create_directories(strDir, ec);
    if (ec || !fs::is_directory(strDir, ec)) {
      strError = strDir + " is no folder";
      return false;
    }
  }
  fs::copy(src, strDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    strError = "cannot copy " + src.string() + ": " + ec.message();
    return false;
  }
  return true;
}
