/*
 * Turns a header into caption-and-value lines by walking the text-field table and inserting, after
 * their neighbouring fields, the values that are not plain text members. anyHeaderText tests these
 * same lines, so the two cannot disagree about which fields count.
 */
#include "inspection/job_header_lines.h"

#include <algorithm>

#include "inspection/job_words.h"

namespace korsi::job {

std::vector<HeaderLine> headerLines(const JobHeader& h) {
  std::vector<HeaderLine> lines;
  for (const HeaderTextField& field : kHeaderTextFields) {
    lines.push_back({field.caption, h.*field.member});
    // Fields are matched by pointer-to-member, so the extra lines follow object, coat and
    // inspector wherever the table puts those fields.
    if (field.member == &JobHeader::object) {
      lines.push_back({kSpaceCaption, h.space});
      lines.push_back({kStageCaption, h.stage ? stageName(*h.stage) : ""});
    } else if (field.member == &JobHeader::coat) {
      // An unset coat number gives an empty value, which reads as not given.
      lines.push_back({kCoatNumberCaption, h.coatNumber ? std::to_string(*h.coatNumber) : ""});
    } else if (field.member == &JobHeader::inspector) {
      lines.push_back({kCertificateCaption, h.inspectorCertificate});
    }
  }
  return lines;
}

bool anyHeaderText(const JobHeader& header) {
  const std::vector<HeaderLine> lines = headerLines(header);
  return std::any_of(lines.begin(), lines.end(), [](const HeaderLine& line) { return !line.value.empty(); });
}

const char* deviationState(const Deviation& deviation) { return deviation.closed ? "закрыто" : "открыто"; }

}  // namespace korsi::job
