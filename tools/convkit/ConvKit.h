// Shared helpers of the sibling converter programs: child processes, package
// reading and writing, the source marker of converted packages, GBK output.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace convkit {

// ---- messages -------------------------------------------------------------
void SetProgramName(const char* name);
void Fail(const std::string& msg);  // prints "<program>: msg" on stderr
// The command line "PROGRAM FLAG PATH FOLDER": 0 when it is well formed and PATH and FOLDER exist
// (both made absolute), else the exit status (2 bad usage, 1 missing file or folder) after saying why.
int CheckPathFolderArgs(int argc, char** argv, const char* flag, const char* usage, std::string& path,
                        std::string& folder);

// ---- files and paths ------------------------------------------------------
bool ReadWhole(const std::string& path, std::string& out);
bool WriteWhole(const std::string& path, const std::string& data);
// Writes beside the target under a temporary name, then renames over it.
bool WriteReplace(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);
bool IsDir(const std::string& path);
std::string AbsPath(const std::string& path);  // absolute, lexically normalised
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);
std::string StemOf(const std::string& path);      // name without its last extension
std::string ExtLower(const std::string& path);    // extension without dot, lower case
std::string JoinPath(const std::string& a, const std::string& b);
std::string MakeTempDir(const std::string& tag);  // under TMPDIR or /tmp
void RemoveTree(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to);

// ---- child processes ------------------------------------------------------
struct RunResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 when killed by a signal
};
// Seconds a child may run: LUMARIK_CONVERTER_TIMEOUT, else the given default.
int ChildTimeout(int defaultSeconds);
// Starts argv[0] (an absolute path) with the arguments apart, no shell, in its own
// process group and working folder; stdin is /dev/null, stdout goes to stdoutPath
// (or /dev/null when empty), stderr to stderrPath (inherited when empty). The whole group is killed on expiry.
RunResult RunChild(const std::vector<std::string>& argv, const std::string& cwd, int timeoutSeconds,
                   const std::string& stdoutPath = std::string(),
                   const std::vector<std::string>& extraEnv = {},
                   const std::string& stderrPath = std::string());
// First existing executable among the candidates, or "".
std::string FindProgram(const std::vector<std::string>& candidates);

// ---- packages -------------------------------------------------------------
// Caps of one package; LUMARIK_UNZIP_MAX_ENTRIES and LUMARIK_UNZIP_MAX_BYTES set them.
struct ZipLimits {
  size_t maxEntries = 20000;
  uint64_t maxTotal = 1024ull * 1024 * 1024;  // uncompressed bytes of all entries
  static ZipLimits FromEnvironment();
};
using ZipEntries = std::vector<std::pair<std::string, std::string>>;
// Reads every entry into memory; refuses absolute names, "..", backslashes and
// packages over the caps. Returns false with a message in err.
bool ReadZip(const std::string& path, ZipEntries& out, std::string& err,
             const ZipLimits& lim = ZipLimits::FromEnvironment());
bool WriteZip(const std::string& path, const ZipEntries& entries, std::string& err);
const std::string* FindEntry(const ZipEntries& e, const std::string& name);
void SetEntry(ZipEntries& e, const std::string& name, const std::string& data);

// ---- the source marker ----------------------------------------------------
// A converted package names its source file in the custom document property
// "LumarikSource" (docProps/custom.xml), so batch checks can skip it and a later
// conversion knows it may replace it.
extern const char* const kSourceProperty;
void AddSourceMarker(ZipEntries& e, const std::string& sourceName);
std::string ReadSourceMarker(const ZipEntries& e);
// True when no file lies at docxPath, or when it is a package whose marker names
// sourceName. Otherwise false with a message for stderr.
bool MayWriteConverted(const std::string& docxPath, const std::string& sourceName, std::string& err);
// Adds the marker to the package at tmpPath and moves it to docxPath.
bool StampAndPlace(const std::string& tmpPath, const std::string& docxPath, const std::string& sourceName,
                   std::string& err);

// ---- text -----------------------------------------------------------------
std::string XmlEscape(const std::string& s);
// Escapes only & < > (element content; quotes stay as they are, as Word writes them).
std::string XmlEscapeText(const std::string& s);
std::string XmlUnescape(const std::string& s);
// UTF-8 to GBK; characters GBK lacks become "&#N;".
std::string Utf8ToGbkHtml(const std::string& s);
// Decodes one UTF-8 code point at s[i], advancing i; invalid bytes give 0xFFFD.
uint32_t NextCodePoint(const std::string& s, size_t& i);
void AppendUtf8(std::string& out, uint32_t cp);

// ---- LibreOffice ----------------------------------------------------------
// Converts input to the format (e.g. "docx", "xlsx", "pptx") in outDir with a
// private profile. Returns the path of the output file or "" (message in err).
std::string LibreOfficeConvert(const std::string& input, const std::string& format, const std::string& outDir,
                               std::string& err);

}  // namespace convkit
