#pragma once
// The job's deviations as the printed reports show them: a heading
// ("Отступления: 3", or "Отступлений нет."), the columns' captions and one
// band per deviation (number, area, what was found, what was done, open or
// closed), long texts wrapped within their column.

#include <vector>

#include "inspection/inspection_job.h"
#include "ui/report/band_pages.h"

class QPaintDevice;

namespace korsi::report {

// Bands 190 mm wide, measured on `device` (the report's).
std::vector<Band> deviationBands(const std::vector<job::Deviation>& deviations, QPaintDevice& device);

}  // namespace korsi::report
