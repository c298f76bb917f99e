/*
 * Holds the steps that commands on a report type share. ParseTypeArgs sorts the arguments into a
 * TypeArgs, StartLibraryAt starts the library at the root found there, and ReadSource fetches a
 * text from a file or standard input.
 */
#include <fstream>
#include <iostream>
#include <iterator>

#include "Command.h"
#include "LumarikAPI.h"
#include <cstdio>

bool ReadSource(const std::string& strSource, std::string& strOut) {
  if (strSource.empty() || strSource == "-") {
    strOut.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  // Binary mode keeps the bytes, line ends included, as they are in the file.
  std::ifstream in(strSource, std::ios::binary);
  if (!in) return false;
  strOut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ParseTypeArgs(const char* pszCommand, const std::vector<std::string>& args, TypeArgs& out) {
  out = TypeArgs();
  out.strRoot = DefaultDataRoot();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.bHelp = true;
    } else if (a == "--type" && i + 1 < args.size()) {
      if (!ParseInt(args[++i], out.nType)) {
        fprintf(stderr, "lumarik %s: --type takes an integer\n", pszCommand);
        return false;
      }
      out.bType = true;
    } else if (a == "--root" && i + 1 < args.size()) {
      out.strRoot = args[++i];
    } else if (a == "--replace") {
      out.bReplace = true;
    } else {
      // Unknown options land in rest unreported, so the caller has to check what it finds there.
      out.rest.push_back(a);
    }
  }
  return true;
}

bool StartLibraryAt(const char* pszCommand, const std::string& strRoot) {
  if (PRAXEL_Init(strRoot.c_str(), nullptr) == 1) return true;
  const char* psz = PRAXEL_GetLastErrorMsg();
  fprintf(stderr, "lumarik %s: the library did not start from %s: %s\n", pszCommand, strRoot.c_str(), psz ? psz : "");
  // A failed start is shut down here; after false the caller only returns.
  PRAXEL_Exit();
  return false;
}
