// Unzipping a Word package into its work folder. Every entry must land under the folder; the
// number of entries and the bytes written are capped, a refused entry refuses the package.
#include <sys/stat.h>
#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Docx/DocxXml.h"

namespace {

std::mutex g_mtxLimits;
DocxUnzipLimits g_limits;

bool MakeDirs(const std::string& strPath) {
  if (strPath.empty()) return true;
  std::string cur;
  size_t pos = 0;
  while (pos <= strPath.size()) {
    size_t next = strPath.find('/', pos);
    if (next == std::string::npos) next = strPath.size();
    cur = strPath.substr(0, next);
    pos = next + 1;
    if (cur.empty()) continue;
    struct stat st {};
    if (stat(cur.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The entry's path inside the folder, or false when it could leave it.
bool SafeEntryPath(const std::string& strName, std::string& strRel) {
  std::string name = strName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t next = name.find('/', pos);
    if (next == std::string::npos) next = name.size();
    std::string part = name.substr(pos, next - pos);
    if (part == "..") return false;
    pos = next + 1;
  }
  strRel = name;
  return true;
}

}  // namespace

DocxUnzipLimits GetDocxUnzipLimits() {
  std::lock_guard<std::mutex> lock(g_mtxLimits);
  return g_limits;
}

void SetDocxUnzipLimits(const DocxUnzipLimits& limits) {
  std::lock_guard<std::mutex> lock(g_mtxLimits);
  g_limits = limits;
}

int ExtractDocxPackage(const std::string& strPackage, const std::string& strFolder, std::string& strReason) {
  const DocxUnzipLimits limits = GetDocxUnzipLimits();
  unzFile zf = unzOpen64(strPackage.c_str());
  if (zf == nullptr) {
    strReason = "cannot open the package";
    return -2;
  }
  unz_global_info64 gi {};
  if (unzGetGlobalInfo64(zf, &gi) != UNZ_OK || gi.number_entry == 0) {
    unzClose(zf);
    strReason = "the package has no item";
    return -2;
  }
  if (gi.number_entry > limits.nMaxEntries) {
    unzClose(zf);
    strReason = "too many items (" + std::to_string(gi.number_entry) + ")";
    return -2;
  }
  if (!MakeDirs(strFolder)) {
    unzClose(zf);
    strReason = "cannot create the work folder";
    return -2;
  }
  uint64_t total = 0;
  uint64_t count = 0;
  std::vector<char> buf(64 * 1024);
  int rc = unzGoToFirstFile(zf);
  while (rc == UNZ_OK) {
    if (++count > limits.nMaxEntries) {
      strReason = "too many items";
      unzClose(zf);
      return -2;
    }
    unz_file_info64 info {};
    char name[4096];
    if (unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
      strReason = "unreadable item";
      unzClose(zf);
      return -2;
    }
    std::string rel;
    if (!SafeEntryPath(name, rel)) {
      strReason = std::string("refused item ") + name + " (its name leads out of the package)";
      unzClose(zf);
      return -2;
    }
    // A Unix zip keeps the file mode in the high half of the external attributes.
    if (((info.external_fa >> 16) & 0170000) == 0120000) {
      strReason = std::string("refused item ") + name + " (a symbolic link)";
      unzClose(zf);
      return -2;
    }
    if (info.uncompressed_size > limits.nMaxTotalBytes - total) {
      strReason = std::string("item too large ") + name;
      unzClose(zf);
      return -2;
    }
    std::string target = strFolder + "/" + rel;
    if (rel.back() == '/') {
      if (!MakeDirs(target.substr(0, target.size() - 1))) {
        strReason = "cannot create folder " + rel;
        unzClose(zf);
        return -2;
      }
    } else {
      size_t slash = target.rfind('/');
      if (!MakeDirs(target.substr(0, slash))) {
        strReason = "cannot create folder for " + rel;
        unzClose(zf);
        return -2;
      }
      if (unzOpenCurrentFile(zf) != UNZ_OK) {
        strReason = "cannot read item " + rel;
        unzClose(zf);
        return -2;
      }
      FILE* fp = std::fopen(target.c_str(), "wb");
      if (fp == nullptr) {
        unzCloseCurrentFile(zf);
        unzClose(zf);
        strReason = "cannot write " + target;
        return -2;
      }
      bool ok = true;
      for (;;) {
        int n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
          ok = false;
          strReason = "damaged item " + rel;
          break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // The declared size is not trusted: the bytes written count.
        if (total > limits.nMaxTotalBytes) {
          ok = false;
          strReason = "package too large";
          break;
        }
        if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), fp) != static_cast<size_t>(n)) {
          ok = false;
          strReason = "cannot write " + target;
          break;
        }
      }
      std::fclose(fp);
      if (unzCloseCurrentFile(zf) != UNZ_OK && ok) {
        ok = false;
        strReason = "damaged item " + rel;
      }
      if (!ok) {
        std::remove(target.c_str());
        unzClose(zf);
        return -2;
      }
    }
    rc = unzGoToNextFile(zf);
  }
  unzClose(zf);
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    strReason = "damaged package";
    return -2;
  }
  return 1;
}
