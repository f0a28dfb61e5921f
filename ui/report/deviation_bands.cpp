/*
 * Lays out the job's deviations as report bands, each a height in millimetres and a callback that
 * draws it at a given top. There is one heading band, then, when there are deviations, a captions
 * band and one band per deviation whose height follows its tallest wrapped cell. Texts are wrapped
 * by their measured width on the report's device, so the wraps match what is printed. Each
 * callback captures copies of its texts, fonts and line lists, so the bands can be drawn after
 * this function has returned.
 */
#include "ui/report/deviation_bands.h"

#include <QPaintDevice>
#include <QStringList>
#include <algorithm>
#include <array>

#include "inspection/job_header_lines.h"
#include "ui/report/page_canvas.h"

namespace korsi::report {

namespace {

// Vertical step between wrapped lines, in millimetres.
constexpr double kLine = 4.2;  // one line of 8.5-point text
// Number, area, what was found, what was done, state.
constexpr std::array<Box, 5> kBoxes{{{0.0, 0.3, 10.0, 4.5},
                                     {10.0, 0.3, 35.0, 4.5},
                                     {45.0, 0.3, 65.0, 4.5},
                                     {110.0, 0.3, 62.0, 4.5},
                                     {172.0, 0.3, 18.0, 4.5}}};

// The text in lines no wider than the column, with a gap of 3 mm to the
// next; an empty cell is one empty line.
QStringList wrapped(const QString& text, const QFont& font, QPaintDevice& device, double widthMm) {
  // The column width less the 3 mm gap is converted to device dots, e.g. the 35 mm area column at
  // 300 dpi gives 32 × 300 / 25.4 ≈ 378 dots.
  QStringList lines = wrappedLines(text, font, &device, (widthMm - 3.0) * device.logicalDpiX() / 25.4);
  // The empty line makes every cell count as at least one line, so each row keeps a minimum
  // height.
  if (lines.isEmpty()) lines << QString();
  return lines;
}

}  // namespace

std::vector<Band> deviationBands(const std::vector<job::Deviation>& deviations, QPaintDevice& device) {
  const QFont heading = [] {
    QFont f = reportFont(10);
    f.setBold(true);
    return f;
  }();
  const QFont font = reportFont(8.5);
  QFont bold = font;
  bold.setBold(true);
  std::vector<Band> bands;
  // The count is the number of deviations, e.g. three give "Отступления: 3".
  const QString title = deviations.empty() ? QStringLiteral("Отступлений нет.")
                                           : QStringLiteral("Отступления: %1").arg(deviations.size());
  bands.push_back({8.0, [title, heading](PageCanvas& c, double top) { c.drawLabel(top, 0.0, 2.0, title, heading); }});
  // With no deviations only the heading band is returned, without captions.
  if (deviations.empty()) return bands;
  const std::array<QString, 5> captions{QStringLiteral("№"), QStringLiteral("Зона"), QStringLiteral("Что обнаружено"),
                                        QStringLiteral("Что сделано"), QStringLiteral("Состояние")};
  // The number and the state centred in their columns, the texts from their left edge.
  const auto centred = [](std::size_t column) { return column == 0 || column == kBoxes.size() - 1; };
  bands.push_back({5.0, [captions, bold, centred](PageCanvas& c, double top) {
                     for (std::size_t i = 0; i < captions.size(); ++i) {
                       if (centred(i)) {
                         c.drawBoxText(top, kBoxes[i], captions[i], bold);
                       } else {
                         c.drawLabel(top, kBoxes[i].left, kBoxes[i].top, captions[i], bold);
                       }
                     }
                     // The underline spans all 190 mm, the sum of the five column widths (10 + 35
                     // + 65 + 62 + 18).
                     c.drawUnderline(top, Box{0.0, 0.3, 190.0, 4.5});
                   }});
  for (const job::Deviation& d : deviations) {
    const std::array<QString, 5> cells{QString::number(d.number), QString::fromStdString(d.area),
                                       QString::fromStdString(d.found), QString::fromStdString(d.action),
                                       QString::fromUtf8(job::deviationState(d))};
    std::array<QStringList, 5> lines;
    // Starts at 1 so a row is never lower than one line.
    qsizetype most = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      lines[i] = wrapped(cells[i], font, device, kBoxes[i].width);
      most = std::max(most, lines[i].size());
    }
    // For example, an area wrapped to 3 lines while the other cells take 1 gives 4.2 × 3 + 1.5 =
    // 14.1 mm.
    const double height = kLine * static_cast<double>(most) + 1.5;
    bands.push_back({height, [lines, font, height, centred](PageCanvas& c, double top) {
                       for (std::size_t i = 0; i < lines.size(); ++i) {
                         for (qsizetype k = 0; k < lines[i].size(); ++k) {
                           // Line k of a cell sits 0.3 + 4.2 × k mm below the band's top, so the
                           // columns' lines stay level with one another.
                           const double down = 0.3 + kLine * static_cast<double>(k);
                           if (centred(i)) {
                             // Centred cells are drawn in a one-line box per line, so every
                             // wrapped line is centred on its own.
                             c.drawBoxText(top, Box{kBoxes[i].left, down, kBoxes[i].width, kLine}, lines[i][k], font);
                           } else {
                             c.drawLabel(top, kBoxes[i].left, down, lines[i][k], font);
                           }
                         }
                       }
                       c.drawUnderline(top, Box{0.0, 0.0, 190.0, height - 0.5});
                     }});
  }
  return bands;
}

}  // namespace korsi::report
