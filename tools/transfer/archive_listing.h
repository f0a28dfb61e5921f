#pragma once
// korsi7-transfer archive list's output: one line of tab-separated fields per
// job under a header line, or with --json an object with the array of jobs
// and whether more follow. The server's texts are shown safely
// (company_archive/shown_text.h): a control character never reaches the
// terminal as itself, a line feed never makes a line.

#include <string>
#include <vector>

#include "company_archive/archive_browse.h"

namespace korsi::transfer {

std::string listingText(const std::vector<company::ListedJob>& jobs);
std::string listingJson(const company::JobList& list);

}  // namespace korsi::transfer
