// lumarik seg [--pos] [--records] [--root DATA_ROOT] [--] [TEXT|-]: segments a text with the library's CVorda.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "CVorda.h"
#include "Command.h"
#include "LumarikAPI.h"

namespace {

void Usage(FILE* fp) {
  fprintf(fp,
          "usage: lumarik seg [--pos] [--records] [--root DATA_ROOT] [--] [TEXT|-]\n"
          "Segments TEXT (UTF-8; \"-\" or nothing reads standard input) and prints the words separated by\n"
          "blanks, with their POS tags with --pos. --records prints one word record per line instead:\n"
          "offset, byte length, word, POS name, POS index, word id, word kind and weight.\n"
          "DATA_ROOT is the folder that holds \"Data\" (default %s).\n"
          "Exit status: 0 done, 1 the library did not start, 2 bad usage or a text holding a NUL byte.\n",
          DefaultDataRoot().c_str());
}

int CmdSeg(const std::vector<std::string>& args) {
  bool bPOS = false, bRecords = false, bText = false;
  std::string strRoot = DefaultDataRoot(), strText;
  bool bOptions = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Ends the options, so that a text starting with '-' can be given: seg -- --pos segments the
    // word "--pos".
    if (bOptions && a == "--") {
      bOptions = false;
    } else if (!bOptions && !bText) {
      bText = true;
      strText = a;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return EXIT_OK;
    } else if (a == "--pos") {
      bPOS = true;
    } else if (a == "--records") {
      bRecords = true;
    } else if (a == "--root" && i + 1 < args.size()) {
      strRoot = args[++i];
    } else if (!bText && (a == "-" || a.empty() || a[0] != '-')) {
      bText = true;
      if (a != "-") strText = a;
      else
        strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      fprintf(stderr, "lumarik seg: unexpected argument '%s'\n", a.c_str());
      Usage(stderr);
      return EXIT_USAGE;
    }
  }
  if (!bText) strText.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // The library takes NUL-terminated texts: a NUL would end the text there without a word.
  const size_t nNul = strText.find('\0');
  if (nNul != std::string::npos) {
    fprintf(stderr, "lumarik seg: the text holds a NUL byte at offset %zu; a text cannot contain NUL\n", nNul);
    return EXIT_USAGE;
  }

  if (PRAXEL_Init(strRoot.c_str(), nullptr) != 1) {
    const char* pszError = PRAXEL_GetLastErrorMsg();
    fprintf(stderr, "lumarik seg: the library did not start from %s: %s\n", strRoot.c_str(),
            pszError ? pszError : "");
    PRAXEL_Exit();
    return EXIT_FAIL;
  }
  int nStatus = EXIT_OK;
  {
    // The block ends the life of vorda before PRAXEL_Exit runs, so its destructor still finds the
    // library started. Moving the object out of the block would reverse that order.
    CVorda vorda;
    if (bRecords) {
      int nCount = 0;
      const result_t* p = vorda.ParagraphProcessA(strText.c_str(), &nCount, true);
      // No records are a failure only when there was a text to segment; an empty text may give
      // null and still ends with 0.
      if (!p && nCount == 0 && !strText.empty()) nStatus = EXIT_FAIL;
      for (int i = 0; p && i < nCount; ++i) {
        const result_t& r = p[i];
        std::string strWord;
        // A record is cut out only if it lies inside the text; otherwise its word prints empty and
        // the other fields still show. The cast makes the sum size_t, so large int values cannot
        // overflow in it. With offset 3 and length 6 the text must have at least 9 bytes.
        if (r.offset >= 0 && r.byteLength >= 0 && (size_t)r.offset + r.byteLength <= strText.size())
          strWord = strText.substr(r.offset, r.byteLength);
        // Tabs separate the fields and a line break ends the record, so either inside a word would
        // break the output. One byte replaces one byte, so the printed length still fits the word.
        for (char& c : strWord)
          if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        printf("%d\t%d\t%s\t%s\t%d\t%d\t%d\t%d\n", r.offset, r.byteLength, strWord.c_str(), r.posName, r.posIndex,
               r.wordId, r.wordKind, r.wordWeight);
      }
    } else {
      const char* pszOut = vorda.ParagraphProcess(strText.c_str(), bPOS ? 1 : 0);
      printf("%s\n", pszOut ? pszOut : "");
    }
  }
  PRAXEL_Exit();
  return nStatus;
}

}  // namespace

LUMARIK_COMMAND("seg", "segment a text and print its words, tags or word records", CmdSeg);
