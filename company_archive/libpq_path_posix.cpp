#include "company_archive/libpq_path.h"

namespace korsi::company {

// The C library takes the same bytes as the program: nothing to convert.
LibpqPath libpqPath(const std::string& utf8Path) { return {utf8Path, {}}; }

}  // namespace korsi::company
