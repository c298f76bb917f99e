// A small BibTeX reader and a GB/T 7714-like rendering of its entries, for the reference
// list of a TeX thesis (pandoc alone prints none without citation processing).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bib {

struct Entry {
  std::string type;  // lower case: article, book, ...
  std::string key;
  std::map<std::string, std::string> fields;  // lower-case names, values as TeX text
  std::string Field(const std::string& name) const;  // "" when absent
};

// The entries of a .bib text in file order. Text outside entries is ignored; an entry that is
// cut off or malformed is left out and counted in `bad`. At most `maxEntries` are returned.
std::vector<Entry> Parse(const std::string& text, size_t maxEntries, int& bad);

// TeX markup of a field value as plain UTF-8 text: braces dropped, accents, escaped characters,
// dashes and Greek letters of math read as characters, other commands dropped.
std::string Plain(const std::string& tex);

// The entry in the reference-list layout, without its number:
// "AUTHOR A, AUTHOR B. Title[J]. Journal, 2001, 3(2): 5-9."
std::string Format(const Entry& e);

// For author-year citations: the first author (with 等 / et al. when there are more) and the year.
std::string CiteAuthor(const Entry& e);
std::string CiteYear(const Entry& e);

}  // namespace bib
