#pragma once
// The job's header and deviations as the printed reports and the window
// name them, in Russian: one caption and value per field, where the job
// belongs following the object, the coat's number the coat and the
// certificate the inspector.

#include <string>
#include <vector>

#include "inspection/inspection_job.h"

namespace korsi::job {

inline constexpr const char* kSpaceCaption = "Часть объекта:";
inline constexpr const char* kStageCaption = "Этап работ:";
inline constexpr const char* kCoatNumberCaption = "Номер слоя:";
inline constexpr const char* kCertificateCaption = "Сертификат инспектора:";

struct HeaderLine {
  const char* caption;
  std::string value;  // empty: not given
};
// Every field of the header that holds text, in the window's order.
std::vector<HeaderLine> headerLines(const JobHeader& header);

// Whether any of those fields is given: a header of nothing but the rule and
// limits has nothing a person wrote.
bool anyHeaderText(const JobHeader& header);

// "открыто" or "закрыто".
const char* deviationState(const Deviation& deviation);

}  // namespace korsi::job
