// A build without the company archive (configured with
// KORSI_WITH_COMPANY_ARCHIVE=OFF, no libpq) knows its commands only to say so.
#include "tools/transfer/archive_command.h"

#include "tools/transfer/transfer_options.h"

namespace korsi::transfer {

bool isArchiveCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args.front() == "publish" || args.front() == "archive");
}

std::string archiveHelpSummary() { return archiveHelpText(); }

std::string archiveHelpText() {
  return "publish and archive: the company archive on PostgreSQL is not in this build (it was made without\n"
         "libpq); use a build of korsi7-transfer with the company archive to publish jobs.\n";
}

int archiveCommand(const std::vector<std::string>&, std::FILE*, std::FILE* err) {
  std::fprintf(err, "%s: в этой сборке нет архива компании (она собрана без libpq)\n", kProgramName);
  return kExitUsage;
}

}  // namespace korsi::transfer
