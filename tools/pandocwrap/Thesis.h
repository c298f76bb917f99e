// The thesis parts that pandoc's LaTeX reader loses or leaves without a heading: the abstracts
// go to metadata, the acknowledgements and similar environments keep no title,
// \bibliography prints nothing without citation processing, and the values a thesis class
// prints on its cover and under its abstracts are dropped with the class's commands.
#pragma once

#include <functional>
#include <string>

// Reads a bibliography database named in the document ("ref/refs" or "refs.bib"); false (after
// saying why on stderr) when it may not or cannot be read.
using BibReader = std::function<bool(const std::string& name, std::string& text)>;

// Rewrites the merged TeX text so that pandoc sees plain headings and text: each such
// environment gets a chapter heading of its own, \bibliography and \printbibliography become a
// numbered reference list from the .bib entries (in citation order), and \cite reads "[n]". The
// cover values and keywords a thesis class takes as keys (\thusetup{author = ...}) or commands
// (\supervisor{...}) become cover lines at the start of the body and a keyword line under each
// abstract (Cover.h). Verbatim text is left alone. False with `err` set when the result would grow too large.
bool PrepareThesis(const std::string& tex, const BibReader& read, std::string& out, std::string& err);
