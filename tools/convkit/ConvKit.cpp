#include "ConvKit.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "unzip.h"
#include "zip.h"

extern char** environ;

namespace convkit {

static std::string g_program = "converter";

void SetProgramName(const char* name) { g_program = name ? name : "converter"; }

void Fail(const std::string& msg) { std::fprintf(stderr, "%s: %s\n", g_program.c_str(), msg.c_str()); }

int CheckPathFolderArgs(int argc, char** argv, const char* flag, const char* usage, std::string& path,
                        std::string& folder) {
  if (argc != 4 || std::strcmp(argv[1], flag) != 0) {
    Fail(std::string("usage: ") + usage);
    return 2;
  }
  path = AbsPath(argv[2]);
  folder = AbsPath(argv[3]);
  if (!FileExists(path)) {
    Fail("cannot open file " + path);
    return 1;
  }
  if (!IsDir(folder)) {
    Fail("no such folder " + folder);
    return 1;
  }
  return 0;
}

// ---- files and paths ------------------------------------------------------

bool ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWhole(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool WriteReplace(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  if (!WriteWhole(tmp, data)) {
    unlink(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AbsPath(const std::string& path) {
  std::string p = path;
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string r;
  for (auto& s : parts) r += "/" + s;
  return r.empty() ? "/" : r;
}

std::string DirName(const std::string& path) {
  size_t k = path.find_last_of('/');
  if (k == std::string::npos) return ".";
  if (k == 0) return "/";
  return path.substr(0, k);
}

std::string BaseName(const std::string& path) {
  size_t k = path.find_last_of('/');
  return k == std::string::npos ? path : path.substr(k + 1);
}

std::string StemOf(const std::string& path) {
  std::string b = BaseName(path);
  size_t k = b.find_last_of('.');
  return (k == std::string::npos || k == 0) ? b : b.substr(0, k);
}

std::string ExtLower(const std::string& path) {
  std::string b = BaseName(path);
  size_t k = b.find_last_of('.');
  if (k == std::string::npos || k == 0) return "";
  std::string e = b.substr(k + 1);
  for (auto& c : e) c = (char)std::tolower((unsigned char)c);
  return e;
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

std::string MakeTempDir(const std::string& tag) {
  const char* t = std::getenv("TMPDIR");
  std::string base = (t && *t) ? t : "/tmp";
  std::string tmpl = base + "/" + tag + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return "";
  return std::string(buf.data());
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        RemoveTree(path + "/" + e->d_name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::string data;
  return ReadWhole(from, data) && WriteWhole(to, data);
}

// ---- child processes ------------------------------------------------------

int ChildTimeout(int defaultSeconds) {
  const char* v = std::getenv("LUMARIK_CONVERTER_TIMEOUT");
  if (v && *v) {
    int n = std::atoi(v);
    if (n > 0) return n;
  }
  return defaultSeconds;
}

RunResult RunChild(const std::vector<std::string>& argv, const std::string& cwd, int timeoutSeconds,
                   const std::string& stdoutPath, const std::vector<std::string>& extraEnv,
                   const std::string& stderrPath) {
  RunResult r;
  if (argv.empty()) return r;
  std::vector<char*> av;
  for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; e && *e; ++e) envStore.emplace_back(*e);
  for (auto& x : extraEnv) envStore.push_back(x);
  std::vector<char*> ev;
  for (auto& e : envStore) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutPath.empty())
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!stderrPath.empty())
    posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &all);
  posix_spawnattr_setpgroup(&at, 0);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, av[0], &fa, &at, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (rc != 0) {
    Fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    return r;
  }
  r.started = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  int sleepMs = 5;
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return r;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      r.timedOut = true;
      Fail(argv[0] + " ran longer than " + std::to_string(timeoutSeconds) + " s and was stopped");
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (sleepMs < 100) sleepMs *= 2;
  }
  // Helpers left behind in the child's group (LibreOffice's) go with it.
  kill(-pid, SIGKILL);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string FindProgram(const std::vector<std::string>& candidates) {
  for (auto& c : candidates)
    if (access(c.c_str(), X_OK) == 0) return c;
  return "";
}

// ---- packages -------------------------------------------------------------

ZipLimits ZipLimits::FromEnvironment() {
  ZipLimits l;
  if (const char* v = std::getenv("LUMARIK_UNZIP_MAX_ENTRIES"))
    if (std::strtoull(v, nullptr, 10) > 0) l.maxEntries = (size_t)std::strtoull(v, nullptr, 10);
  if (const char* v = std::getenv("LUMARIK_UNZIP_MAX_BYTES"))
    if (std::strtoull(v, nullptr, 10) > 0) l.maxTotal = std::strtoull(v, nullptr, 10);
  return l;
}

static bool SafeEntryName(const std::string& n) {
  if (n.empty() || n[0] == '/' || n.find('\\') != std::string::npos || n.find(':') != std::string::npos) return false;
  size_t i = 0;
  while (i <= n.size()) {
    size_t j = n.find('/', i);
    if (j == std::string::npos) j = n.size();
    if (n.compare(i, j - i, "..") == 0 && j - i == 2) return false;
    i = j + 1;
  }
  return true;
}

bool ReadZip(const std::string& path, ZipEntries& out, std::string& err, const ZipLimits& lim) {
  out.clear();
  unzFile z = unzOpen64(path.c_str());
  if (!z) {
    err = "cannot open package " + path;
    return false;
  }
  unz_global_info64 gi;
  if (unzGetGlobalInfo64(z, &gi) != UNZ_OK || gi.number_entry > lim.maxEntries) {
    unzClose(z);
    err = "package " + path + " has too many entries";
    return false;
  }
  uint64_t total = 0;
  int rc = unzGoToFirstFile(z);
  while (rc == UNZ_OK) {
    char name[4096];
    unz_file_info64 fi;
    if (unzGetCurrentFileInfo64(z, &fi, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      err = "damaged package " + path;
      unzClose(z);
      return false;
    }
    std::string n(name);
    if (!SafeEntryName(n)) {
      err = "package " + path + " holds a refused entry name: " + n;
      unzClose(z);
      return false;
    }
    if (!n.empty() && n.back() == '/') {
      rc = unzGoToNextFile(z);
      continue;
    }
    if (out.size() >= lim.maxEntries) {
      err = "package " + path + " has too many entries";
      unzClose(z);
      return false;
    }
    if (unzOpenCurrentFile(z) != UNZ_OK) {
      err = "damaged entry " + n + " in " + path;
      unzClose(z);
      return false;
    }
    std::string data;
    // One allocation of the size the entry claims (within the cap), not a doubling per read.
    const uint64_t claim = std::min<uint64_t>(fi.uncompressed_size, lim.maxTotal - total);
    if (claim <= (64u << 20)) data.reserve((size_t)claim);
    char buf[65536];
    int k;
    while ((k = unzReadCurrentFile(z, buf, sizeof buf)) > 0) {
      total += (uint64_t)k;
      if (total > lim.maxTotal) {
        unzCloseCurrentFile(z);
        unzClose(z);
        err = "package " + path + " unpacks to more than the size cap";
        return false;
      }
      data.append(buf, (size_t)k);
    }
    if (unzCloseCurrentFile(z) != UNZ_OK || k < 0) {
      unzClose(z);
      err = "damaged entry " + n + " in " + path;
      return false;
    }
    out.emplace_back(n, std::move(data));
    rc = unzGoToNextFile(z);
  }
  unzClose(z);
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    err = "damaged package " + path;
    return false;
  }
  if (out.empty()) {
    err = "empty package " + path;
    return false;
  }
  return true;
}

bool WriteZip(const std::string& path, const ZipEntries& entries, std::string& err) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) {
    err = "cannot write " + path;
    return false;
  }
  bool ok = true;
  for (auto& e : entries) {
    zip_fileinfo zi;
    std::memset(&zi, 0, sizeof zi);
    zi.tmz_date.tm_year = 2020;
    zi.tmz_date.tm_mday = 1;
    bool store = e.first == "mimetype";
    if (zipOpenNewFileInZip64(z, e.first.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
                              store ? 0 : 6, e.second.size() >= 0xffffffffull) != ZIP_OK ||
        zipWriteInFileInZip(z, e.second.data(), (unsigned)e.second.size()) != ZIP_OK ||
        zipCloseFileInZip(z) != ZIP_OK) {
      ok = false;
      break;
    }
  }
  if (zipClose(z, nullptr) != ZIP_OK) ok = false;
  if (!ok) {
    err = "cannot write " + path;
    unlink(path.c_str());
  }
  return ok;
}

const std::string* FindEntry(const ZipEntries& e, const std::string& name) {
  for (auto& x : e)
    if (x.first == name) return &x.second;
  return nullptr;
}

void SetEntry(ZipEntries& e, const std::string& name, const std::string& data) {
  for (auto& x : e)
    if (x.first == name) {
      x.second = data;
      return;
    }
  e.emplace_back(name, data);
}

// ---- the source marker ----------------------------------------------------

const char* const kSourceProperty = "LumarikSource";

static const char* kCustomType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
static const char* kCustomRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

void AddSourceMarker(ZipEntries& e, const std::string& sourceName) {
  std::string prop = std::string("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"PID\" name=\"") +
                     kSourceProperty + "\"><vt:lpwstr>" + XmlEscape(sourceName) + "</vt:lpwstr></property>";
  const std::string* cur = FindEntry(e, "docProps/custom.xml");
  std::string custom;
  if (cur && cur->find("</Properties>") != std::string::npos) {
    custom = *cur;
    // Drop an older marker, then take the next free pid.
    std::string key = std::string("name=\"") + kSourceProperty + "\"";
    size_t k = custom.find(key);
    if (k != std::string::npos) {
      size_t s = custom.rfind("<property", k);
      size_t t = custom.find("</property>", k);
      if (s != std::string::npos && t != std::string::npos) custom.erase(s, t + 11 - s);
    }
    int maxPid = 1;
    for (size_t p = custom.find("pid=\""); p != std::string::npos; p = custom.find("pid=\"", p + 5))
      maxPid = std::max(maxPid, std::atoi(custom.c_str() + p + 5));
    prop.replace(prop.find("PID"), 3, std::to_string(maxPid + 1));
    custom.insert(custom.rfind("</Properties>"), prop);
  } else {
    prop.replace(prop.find("PID"), 3, "2");
    custom =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
        prop + "</Properties>";
  }
  SetEntry(e, "docProps/custom.xml", custom);
  if (const std::string* ct = FindEntry(e, "[Content_Types].xml")) {
    if (ct->find("/docProps/custom.xml") == std::string::npos) {
      std::string s = *ct;
      size_t k = s.rfind("</Types>");
      if (k != std::string::npos) {
        s.insert(k, std::string("<Override PartName=\"/docProps/custom.xml\" ContentType=\"") + kCustomType + "\"/>");
        SetEntry(e, "[Content_Types].xml", s);
      }
    }
  }
  if (const std::string* rels = FindEntry(e, "_rels/.rels")) {
    if (rels->find(kCustomRel) == std::string::npos) {
      std::string s = *rels;
      size_t k = s.rfind("</Relationships>");
      if (k != std::string::npos) {
        s.insert(k, std::string("<Relationship Id=\"rIdLumarikSource\" Type=\"") + kCustomRel +
                        "\" Target=\"docProps/custom.xml\"/>");
        SetEntry(e, "_rels/.rels", s);
      }
    }
  }
}

std::string ReadSourceMarker(const ZipEntries& e) {
  const std::string* c = FindEntry(e, "docProps/custom.xml");
  if (!c) return "";
  size_t k = c->find(std::string("name=\"") + kSourceProperty + "\"");
  if (k == std::string::npos) return "";
  size_t end = c->find("</property>", k);
  size_t v = c->find("<vt:lpwstr>", k);
  if (v == std::string::npos || (end != std::string::npos && v > end)) return "";
  v += 11;
  size_t w = c->find("</vt:lpwstr>", v);
  if (w == std::string::npos) return "";
  return XmlUnescape(c->substr(v, w - v));
}

bool MayWriteConverted(const std::string& docxPath, const std::string& sourceName, std::string& err) {
  struct stat st;
  if (lstat(docxPath.c_str(), &st) != 0) return true;
  ZipEntries e;
  std::string zerr;
  if (S_ISREG(st.st_mode) && ReadZip(docxPath, e, zerr) && ReadSourceMarker(e) == sourceName) return true;
  err = docxPath + " already exists and is not an earlier conversion of " + sourceName + "; it is left unchanged";
  return false;
}

bool StampAndPlace(const std::string& tmpPath, const std::string& docxPath, const std::string& sourceName,
                   std::string& err) {
  ZipEntries e;
  if (!ReadZip(tmpPath, e, err)) return false;
  AddSourceMarker(e, sourceName);
  std::string staged = docxPath + ".part" + std::to_string(getpid());
  if (!WriteZip(staged, e, err)) return false;
  if (std::rename(staged.c_str(), docxPath.c_str()) != 0) {
    err = "cannot write " + docxPath + ": " + std::strerror(errno);
    unlink(staged.c_str());
    return false;
  }
  return true;
}

// ---- text -----------------------------------------------------------------

std::string XmlEscape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      default:
        // Control characters are not allowed in XML 1.0.
        if ((unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        r += c;
    }
  }
  return r;
}

std::string XmlEscapeText(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else if ((unsigned char)c >= 0x20 || c == '\t' || c == '\n' || c == '\r') r += c;
  }
  return r;
}

std::string XmlUnescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      r += s[i];
      continue;
    }
    size_t e = s.find(';', i);
    if (e == std::string::npos || e - i > 10) {
      r += s[i];
      continue;
    }
    std::string ent = s.substr(i + 1, e - i - 1);
    if (ent == "amp") r += '&';
    else if (ent == "lt") r += '<';
    else if (ent == "gt") r += '>';
    else if (ent == "quot") r += '"';
    else if (ent == "apos") r += '\'';
    else if (!ent.empty() && ent[0] == '#') {
      uint32_t cp = (ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')) ? std::strtoul(ent.c_str() + 2, nullptr, 16)
                                                                         : std::strtoul(ent.c_str() + 1, nullptr, 10);
      AppendUtf8(r, cp);
    } else {
      r += s.substr(i, e - i + 1);
    }
    i = e;
  }
  return r;
}

uint32_t NextCodePoint(const std::string& s, size_t& i) {
  unsigned char c = (unsigned char)s[i];
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (n == 0) {
    ++i;
    return c;
  }
  if (n < 0 || i + (size_t)n >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = c & (0x3f >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char d = (unsigned char)s[i + k];
    if ((d & 0xc0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3f);
  }
  i += (size_t)n + 1;
  return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xc0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += (char)(0xe0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3f));
    out += (char)(0x80 | (cp & 0x3f));
  } else if (cp < 0x110000) {
    out += (char)(0xf0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3f));
    out += (char)(0x80 | ((cp >> 6) & 0x3f));
    out += (char)(0x80 | (cp & 0x3f));
  }
}

std::string Utf8ToGbkHtml(const std::string& s) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out;
  out.reserve(s.size());
  if (cd == (iconv_t)-1) return s;
  size_t i = 0;
  while (i < s.size()) {
    // ASCII runs pass straight through.
    if ((unsigned char)s[i] < 0x80) {
      out += s[i++];
      continue;
    }
    size_t start = i;
    uint32_t cp = NextCodePoint(s, i);
    std::string one;
    AppendUtf8(one, cp);
    char* in = &one[0];
    size_t inLeft = one.size();
    char buf[8];
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (cp != 0xFFFD && iconv(cd, &in, &inLeft, &o, &oLeft) != (size_t)-1 && inLeft == 0) {
      out.append(buf, sizeof buf - oLeft);
    } else {
      out += "&#" + std::to_string(cp) + ";";
    }
    (void)start;
  }
  iconv_close(cd);
  return out;
}

// ---- LibreOffice ----------------------------------------------------------

namespace {

// A LibreOffice profile of this user's, kept between conversions: a new profile costs its creation
// and a restart of soffice.bin on every conversion. Each slot is held with a lock for the length of
// one conversion, so two running conversions never share a profile; the lock goes with the process.
struct ProfileSlot {
  int fd = -1;
  std::string dir;  // empty: no kept profile, use a fresh one
  ProfileSlot() {
    const char* t = std::getenv("TMPDIR");
    std::string base = std::string((t && *t) ? t : "/tmp") + "/lumarik-lo-" + std::to_string(getuid());
    mkdir(base.c_str(), 0700);
    struct stat st;
    // Only a folder of our own that nobody else may enter.
    if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
      return;
    const int kSlots = 64;
    for (int pass = 0; pass < 2 && fd < 0; ++pass) {
      for (int i = 0; i < kSlots && fd < 0; ++i) {
        // The second pass waits for one slot, when all of them are busy.
        int k = pass == 0 ? i : (int)(getpid() % kSlots);
        std::string lock = base + "/slot" + std::to_string(k) + ".lock";
        int f = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (f < 0) continue;
        if (flock(f, pass == 0 ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) {
          fd = f;
          dir = base + "/slot" + std::to_string(k);
        } else {
          close(f);
        }
        if (pass == 1) break;
      }
    }
    if (fd < 0) return;
    mkdir(dir.c_str(), 0700);
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) dir.clear();
  }
  ~ProfileSlot() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string LibreOfficeConvert(const std::string& input, const std::string& format, const std::string& outDir,
                               std::string& err) {
  std::string soffice = FindProgram({"/usr/lib/libreoffice/program/soffice", "/usr/bin/soffice",
                                     "/usr/bin/libreoffice", "/opt/libreoffice/program/soffice"});
  if (soffice.empty()) {
    err = "LibreOffice is not installed (package libreoffice-writer-nogui)";
    return "";
  }
  std::string profile = MakeTempDir("lumarik-lo");
  if (profile.empty()) {
    err = "cannot make a temporary folder";
    return "";
  }
  ProfileSlot slot;
  const std::string user = slot.dir.empty() ? JoinPath(profile, "user") : JoinPath(slot.dir, "user");
  const std::string home = slot.dir.empty() ? profile : slot.dir;
  // LibreOffice picks the output name from the input's; a copy under a plain name
  // keeps odd characters and a leading "-" away from its command line.
  std::string work = JoinPath(profile, "in");
  mkdir(work.c_str(), 0700);
  std::string ext = ExtLower(input);
  std::string plain = JoinPath(work, "source." + ext);
  if (!CopyFile(input, plain)) {
    RemoveTree(profile);
    err = "cannot read " + input;
    return "";
  }
  std::string out = JoinPath(profile, "out");
  mkdir(out.c_str(), 0700);
  std::vector<std::string> argv = {soffice,
                                   "-env:UserInstallation=file://" + user,
                                   "--headless",
                                   "--invisible",
                                   "--norestore",
                                   "--nologo",
                                   "--nolockcheck",
                                   "--nodefault",
                                   "--convert-to",
                                   format,
                                   "--outdir",
                                   out,
                                   plain};
  // LibreOffice talks on stderr even when it succeeds; its words are passed on only on failure.
  std::string log = JoinPath(profile, "stderr.txt");
  RunResult rr = RunChild(argv, work, ChildTimeout(300), "", {"HOME=" + home}, log);
  std::string produced = JoinPath(out, "source." + format.substr(0, format.find(':')));
  if (!rr.started || rr.timedOut || !FileExists(produced)) {
    std::string said;
    ReadWhole(log, said);
    if (said.size() > 2000) said.resize(2000);
    RemoveTree(profile);
    if (!slot.dir.empty()) RemoveTree(user);  // a failed run may have left the kept profile damaged
    err = "LibreOffice could not convert " + input + " to " + format;
    if (!said.empty()) err += " (" + said + ")";
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    return "";
  }
  std::string dest = JoinPath(outDir, BaseName(produced));
  bool ok = CopyFile(produced, dest);
  RemoveTree(profile);
  if (!ok) {
    err = "cannot write " + dest;
    return "";
  }
  return dest;
}

}  // namespace convkit
