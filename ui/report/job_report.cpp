/*
 * Lays out the job report as a list of blocks, each with its height in millimetres, a drawing
 * closure and an optional page break, and draws them only afterwards. renderJobReport first
 * collects blocks for the header, the summary table, the job verdict and deviations, each area's
 * details and the signature lines. One pass then gives every block a page and a top, so the page
 * count is known. A second pass draws the blocks through PageCanvas, with a footer before each
 * page break and after the last block. The closures capture fonts, the job and the verdict by
 * reference, so they must run before the function returns.
 */
#include "ui/report/job_report.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "inspection/job_header_lines.h"
#include "inspection/sampling.h"
#include "inspection/wording.h"
#include "ui/report/deviation_bands.h"
#include "ui/report/inspection_record.h"
#include "ui/report/page_canvas.h"

namespace korsi::report {

namespace {

namespace in = korsi::inspection;

// The width of every band in millimetres; the summary columns and the criterion columns each add
// up to it (150 + 40 and 95 + 95).
constexpr double kWidth = 190.0;
constexpr double kLine = 5.0;
constexpr double kSmallLine = 4.2;
constexpr double kFooter = 8.0;  // kept free at the foot of every page for its number
// The 10 mm criterion cells plus 0.5 mm above and 0.5 mm below them.
constexpr double kCriterionHeight = 11.0;

// The model's strings are UTF-8 and are converted to QString before drawing.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
QString unitText(in::Unit unit) { return QString::fromUtf8(in::unitName(unit)); }

// A block of the report: drawn whole on one page.
struct Block {
  // The millimetres the block takes on its page. Pagination goes by this figure, not by what draw
  // paints, so anything painted below it lands on the next block.
  double height;
  // Called with the canvas, the painter and the block's top in millimetres from the top of the
  // printable area.
  std::function<void(PageCanvas&, QPainter&, double top)> draw;
  bool newPage = false;  // starts a page of its own
};

// The verdict's word for the summary table.
QString shortVerdict(const in::AreaVerdict& a) {
  // An area whose assessment gave no verdict has no judgement to read, so this is checked first.
  if (!a.assessment.ok()) return QStringLiteral("нет вердикта");
  switch (a.assessment.verdict.judgement) {
    case in::Judgement::Pass:
      return QStringLiteral("соответствует");
    case in::Judgement::Fail:
      return QStringLiteral("не соответствует");
    case in::Judgement::TooFewMeasurements:
      return QStringLiteral("недостаточно измерений");
    case in::Judgement::NotApplicable:
      break;
  }
  // NotApplicable, and any value the switch does not name, ends here.
  return QStringLiteral("не применяется");
}

// The instrument set-up in words, the same for every area. Given a verdict whose correction is
// above zero, it also says how much was subtracted from each reading, in that verdict's unit. The
// header passes null, so it shows no correction.
QString setUpText(const job::JobHeader& h, const in::Verdict* v) {
  QString setUp;
  switch (h.setUp) {
    case job::SetUp::None:
      setUp = QStringLiteral("без поправки на шероховатость");
      break;
    case job::SetUp::Fine:
      setUp = QStringLiteral("шероховатость мелкая (10 мкм)");
      break;
    case job::SetUp::Medium:
      setUp = QStringLiteral("шероховатость средняя (25 мкм)");
      break;
    case job::SetUp::Coarse:
      setUp = QStringLiteral("шероховатость грубая (40 мкм)");
      break;
    case job::SetUp::UnknownProfile:
      setUp = QStringLiteral("профиль неизвестен (25 мкм)");
      break;
    case job::SetUp::Measured:
      setUp = QStringLiteral("измеренная поправка");
      break;
  }
  if (v && v->correction > 0) {
    setUp += QStringLiteral("; из каждого замера вычтено %1 %2")
                 .arg(text(in::exactText(static_cast<double>(v->correction), v->unit)), unitText(v->unit));
  }
  return setUp;
}

}  // namespace

int renderJobReport(QPagedPaintDevice& device, const JobReport& report) {
  QPainter painter;
  if (!painter.begin(&device)) return 0;
  PageCanvas canvas(painter);
  // Dots per millimetre across the page, to turn kWidth into the device dots that wrappedLines
  // measures in.
  const double dotsPerMm = device.logicalDpiX() / 25.4;
  const QFont titleFont = reportFont(14);
  const QFont textFont = reportFont(10);
  QFont boldFont = textFont;
  boldFont.setBold(true);
  QFont headingFont = reportFont(12);
  headingFont.setBold(true);
  const QFont tableFont = reportFont(8.5);
  QFont tableBold = tableFont;
  tableBold.setBold(true);
  const QFont small = reportFont(7);
  const job::InspectionJob& jb = report.job;
  const job::JobHeader& h = jb.header;
  const in::JobVerdict& verdict = report.verdict;
  // Every unit other than mil is shown as micrometres.
  const in::Unit jobUnit = h.unit == job::JobUnit::Mil ? in::Unit::Mil : in::Unit::Micrometre;

  std::vector<Block> blocks;
  // Lines of text, wrapped to the width, as one block.
  // Printed in black, as the rest of the reports: verdicts stand in words.
  const auto paragraph = [&](const QString& line, const QFont& font, double lineHeight) {
    // An empty or blank text gives no lines, which leaves a 1 mm block that draws nothing.
    const QStringList lines = wrappedLines(line, font, &device, kWidth * dotsPerMm);
    // The height is one line height per wrapped line plus 1 mm: three lines at kLine take 3 × 5 +
    // 1 = 16 mm.
    blocks.push_back({lineHeight * static_cast<double>(lines.size()) + 1.0,
                      [lines, font, lineHeight](PageCanvas& c, QPainter&, double top) {
                        // The lines are captured by value because the local list is gone by the
                        // time the blocks are drawn.
                        for (int i = 0; i < lines.size(); ++i) c.drawLabel(top, 0.0, lineHeight * i, lines[i], font);
                      }});
  };

  // The header.
  blocks.push_back({10.0, [&](PageCanvas& c, QPainter&, double top) {
                      c.drawBoxText(top, Box{0.0, 0.0, kWidth, 8.0}, QString::fromUtf8(kJobReportTitle), titleFont);
                    }});
  for (const job::HeaderLine& line : job::headerLines(h)) {
    // An empty header field prints as a dash rather than a blank.
    const QString shown = line.value.empty() ? QStringLiteral("—") : text(line.value);
    const QString name = QString::fromUtf8(line.caption);
    blocks.push_back({kLine, [name, shown, &textFont](PageCanvas& c, QPainter&, double top) {
                        c.drawLabel(top, 0.0, 0.0, name, textFont);
                        // Values start 48 mm in, past the captions.
                        c.drawLabel(top, 48.0, 0.0, shown, textFont);
                      }});
  }
  paragraph(QStringLiteral("Настройка прибора: ") + setUpText(h, nullptr) + QStringLiteral("; единицы: ") +
                unitText(jobUnit),
            textFont, kLine);

  // The summary: one line per area.
  blocks.push_back({9.0, [&](PageCanvas& c, QPainter&, double top) {
                      c.drawLabel(top, 0.0, 3.0, QStringLiteral("Сводка по зонам"), headingFont);
                    }});
  const std::array<Box, 8> summaryBoxes{{{0.0, 0.3, 30.0, 4.5},
                                         {30.0, 0.3, 24.0, 4.5},
                                         {54.0, 0.3, 28.0, 4.5},
                                         {82.0, 0.3, 18.0, 4.5},
                                         {100.0, 0.3, 18.0, 4.5},
                                         {118.0, 0.3, 16.0, 4.5},
                                         {134.0, 0.3, 16.0, 4.5},
                                         {150.0, 0.3, 40.0, 4.5}}};
  const std::array<QString, 8> summaryCaptions{
      QStringLiteral("Зона"),      QStringLiteral("Номера"),   QStringLiteral("Правило"), QStringLiteral("Замеров"),
      QStringLiteral("Среднее"),   QStringLiteral("Наим."),    QStringLiteral("Наиб."),   QStringLiteral("Итог")};
  blocks.push_back({kLine, [&, summaryBoxes, summaryCaptions](PageCanvas& c, QPainter&, double top) {
                      c.drawUnderlinedTexts(top, summaryBoxes, summaryCaptions, tableBold);
                    }});
  for (std::size_t i = 0; i < jb.areas.size(); ++i) {
    const job::JobArea& area = jb.areas[i];
    // verdict.areas is read by the same index as jb.areas, so it must hold one entry per area, in
    // the same order.
    const in::AreaVerdict& a = verdict.areas[i];
    std::array<QString, 8> cells;
    cells[0] = text(area.name);
    cells[1] = text(job::rangesText(area.numbers));
    cells[2] = QString::fromUtf8(in::ruleName(a.entries.rule));
    cells[3] = QString::number(a.readings.size());
    // Without an assessment, the mean, smallest and largest cells stay empty; drawBoxText skips
    // them and only their underlines are drawn.
    if (a.assessment.ok()) {
      const in::Verdict& v = a.assessment.verdict;
      const std::vector<double> limits = in::limitPositions(v);
      // For SSPC rules the count also gets the number of spots, e.g. 15 readings in 3 spots give
      // "15 / 3 п.".
      if (v.sspc) cells[3] += QStringLiteral(" / %1 п.").arg(v.sspc->spotSums.size());
      const in::StatisticsTexts figures = in::statisticsTexts(v.statistics, v.unit, limits);
      cells[4] = text(figures.mean);
      cells[5] = text(figures.minimum);
      cells[6] = text(figures.maximum);
    }
    cells[7] = shortVerdict(a);
    blocks.push_back({kLine, [&, summaryBoxes, cells](PageCanvas& c, QPainter&, double top) {
                        // The seven figures are in the table font; the verdict word in the last
                        // column is in bold.
                        c.drawUnderlinedTexts(top, std::span(summaryBoxes).first(7), std::span(cells).first(7),
                                              tableFont);
                        c.drawUnderlinedTexts(top, std::span(summaryBoxes).last(1), std::span(cells).last(1),
                                              tableBold);
                      }});
  }
  // A 2 mm gap that draws nothing.
  blocks.push_back({2.0, [](PageCanvas&, QPainter&, double) {}});
  paragraph(QStringLiteral("Итог проверки: ") + text(verdict.summary) +
                QStringLiteral(" (толщины в %1)").arg(unitText(jobUnit)),
            boldFont, kLine);
  // What was found beside the thicknesses, and what was done about it.
  for (const Band& band : deviationBands(jb.deviations, device)) {
    // Each band is copied into its closure along with its own height, so it is paginated like any
    // other block.
    blocks.push_back({band.height, [band](PageCanvas& c, QPainter&, double top) { band.draw(c, top); }});
  }

  // Each area on pages of its own.
  const std::array<Box, 4> criterionBoxes{
      {{0.0, 0.5, 18.0, 10.0}, {18.0, 0.5, 52.0, 10.0}, {70.0, 0.5, 25.0, 10.0}, {95.0, 0.5, 95.0, 10.0}}};
  // Readings in four groups across: number, thickness, mark.
  constexpr int kGroups = 4;
  // 47.5 mm per group. The number, thickness and mark boxes take 14 + 22 + 8 = 44 mm of it, which
  // leaves a gap between groups.
  constexpr double kGroupWidth = kWidth / kGroups;
  for (std::size_t i = 0; i < jb.areas.size(); ++i) {
    const job::JobArea& area = jb.areas[i];
    const in::AreaVerdict& a = verdict.areas[i];
    const QString heading = QStringLiteral("Зона %1 «%2», замеры %3").arg(i + 1).arg(text(area.name),
                                                                              text(job::rangesText(area.numbers)));
    // The flag puts each area's heading at the top of a new page, unless the current page is still
    // empty.
    blocks.push_back({10.0,
                      [heading, &headingFont](PageCanvas& c, QPainter&, double top) {
                        c.drawLabel(top, 0.0, 2.0, heading, headingFont);
                      },
                      true});
    const in::Entries& e = a.entries;
    // Shows a limit given in the entries' unit: it is converted to nanometres and shown exactly,
    // with the unit. Gives "?" when the conversion yields nothing.
    const auto limit = [&](double value) {
      const auto nm = in::nanometresFrom(value, e.unit);
      return nm ? text(in::exactText(static_cast<double>(*nm), e.unit)) + QLatin1Char(' ') + unitText(e.unit)
                : QStringLiteral("?");
    };
    // An area with no verdict prints only its rule edition and the refusal, with no criteria,
    // histogram or readings.
    if (!a.assessment.ok()) {
      paragraph(QStringLiteral("Правило: ") + QString::fromUtf8(in::ruleEdition(e.rule)), textFont, kLine);
      paragraph(QStringLiteral("Нет вердикта: ") + text(a.assessment.refusal), boldFont, kLine);
      continue;
    }
    const in::Verdict& v = a.assessment.verdict;
    paragraph(QStringLiteral("Правило: ") + QString::fromUtf8(in::ruleEdition(v.rule)) +
                  (v.sspc ? QStringLiteral(" — ") + text(in::ruleTitle(v)) : QString()),
              textFont, kLine);
    // Under SspcPa2 the entered NDFT is printed as the minimum thickness.
    QString entries = (v.rule == in::Rule::SspcPa2 ? QStringLiteral("Минимальная толщина ")
                                                   : QStringLiteral("Номинальная толщина NDFT ")) +
                      limit(e.ndft) + QStringLiteral("; максимальная ") +
                      (e.maximum ? limit(*e.maximum) : QStringLiteral("не задана"));
    if (v.sspc) entries += QStringLiteral("; замеров в пятне %1").arg(v.sspc->spotSize);
    entries += QStringLiteral("; площадь ") +
               (area.surface ? text(in::surfaceText(*area.surface)) : QStringLiteral("не задана"));
    if (area.kind) entries += QStringLiteral(", поверхность ") + QString::fromUtf8(in::surfaceKindName(*area.kind));
    paragraph(entries, textFont, kLine);
    paragraph(QStringLiteral("Настройка прибора: ") + setUpText(h, &v), textFont, kLine);
    // The warning is left out where the rule does not apply.
    if (!v.maximum && v.judgement != in::Judgement::NotApplicable) {
      paragraph(QStringLiteral("Максимум не задан: толщина сверху не проверялась."), boldFont, kLine);
    }
    const in::Statistics& s = v.statistics;
    const in::StatisticsTexts figures = in::statisticsTexts(s, v.unit, in::limitPositions(v));
    QString statistics = QStringLiteral("Замеров %1; среднее %2; наименьший %3; наибольший %4")
                             .arg(s.count)
                             .arg(text(figures.mean) + QLatin1Char(' ') + unitText(v.unit),
                                  text(figures.minimum) + QLatin1Char(' ') + unitText(v.unit),
                                  text(figures.maximum) + QLatin1Char(' ') + unitText(v.unit));
    // The standard deviation is printed only when the statistics hold one.
    if (s.standardDeviation) {
      statistics += QStringLiteral("; ст. отклонение %1 %2").arg(text(figures.standardDeviation), unitText(v.unit));
    }
    paragraph(statistics, textFont, kLine);
    if (!v.sampling.empty()) paragraph(QStringLiteral("Выборка: ") + text(v.sampling), textFont, kLine);
    // One mean per spot, each formatted against the verdict's limits, all in one wrapped
    // paragraph.
    if (v.sspc && !v.sspc->spotSums.empty()) {
      QStringList spots;
      for (std::size_t k = 0; k < v.sspc->spotSums.size(); ++k) {
        spots << text(in::textBesideLimits(v.sspc->spotMean(k), v.unit, in::limitPositions(v)));
      }
      paragraph(QStringLiteral("Пятна (среднее каждого), %1: %2").arg(unitText(v.unit), spots.join(QStringLiteral("; "))),
                textFont, kLine);
    }
    const QString summary = text(v.summary);
    blocks.push_back({10.0, [summary, &boldFont](PageCanvas& c, QPainter&, double top) {
                        c.drawBoxText(top, Box{0.0, 2.0, kWidth, 6.0}, summary, boldFont);
                      }});
    if (!v.advice.empty()) paragraph(QStringLiteral("Указание: ") + text(v.advice), textFont, kLine);
    const std::array<QString, 4> captions{QStringLiteral("Критерий"), QStringLiteral("Требование"),
                                          QStringLiteral("Итог"), QStringLiteral("Данные")};
    // The caption row reuses the criterion columns with a 4.5 mm height, so its underline sits
    // just below the captions rather than 10 mm down.
    blocks.push_back({kLine, [criterionBoxes, captions, &tableBold](PageCanvas& c, QPainter&, double top) {
                        std::array<Box, 4> boxes = criterionBoxes;
                        for (Box& b : boxes) b.height = 4.5;
                        c.drawUnderlinedTexts(top, boxes, captions, tableBold);
                      }});
    for (const in::Criterion& k : v.criteria) {
      const std::array<QString, 4> cells{text(k.label), text(k.requirement),
                                         QString::fromUtf8(in::outcomeText(k.outcome)), text(k.figures)};
      // Each criterion row takes kCriterionHeight; drawBoxText cuts any text taller than its 10 mm
      // cell.
      blocks.push_back({kCriterionHeight, [criterionBoxes, cells, &tableFont](PageCanvas& c, QPainter&, double top) {
                          c.drawUnderlinedTexts(top, criterionBoxes, cells, tableFont);
                        }});
    }
    // A pointer into report.verdict, which outlives the drawing, instead of a copy of the verdict.
    const in::Verdict* shown = &v;
    // The histogram band plus 2 mm above and 2 mm below it: 62 + 4 = 66 mm.
    blocks.push_back({kRecordHistogramHeight + 4.0, [shown](PageCanvas& c, QPainter& p, double top) {
                        drawVerdictHistogram(p, c, top + 2.0, *shown);
                      }});

    // All the readings, those that fail by themselves marked.
    blocks.push_back({kLine + 2.0, [&, v = &v](PageCanvas& c, QPainter&, double top) {
                        c.drawLabel(top, 0.0, 1.5,
                                    QStringLiteral("Замеры зоны (%1; ✗ — не прошёл по отдельности, ! — ниже NDFT)")
                                        .arg(unitText(v->unit)),
                                    boldFont);
                      }});
    // a.readings holds indices into jb.readings, used for the reading numbers. The verdict's marks
    // and readings are read by the position k, so they must line up with a.readings.
    const std::vector<std::size_t>* held = &a.readings;
    // One block per four readings: ten readings give rows starting at 0, 4 and 8, and the last row
    // has two groups.
    for (std::size_t first = 0; first < held->size(); first += kGroups) {
      blocks.push_back({kSmallLine, [&, first, held, v = &v](PageCanvas& c, QPainter&, double top) {
                          for (std::size_t g = 0; g < kGroups && first + g < held->size(); ++g) {
                            const std::size_t k = first + g;
                            const double left = kGroupWidth * static_cast<double>(g);
                            QString mark;
                            switch (v->marks[k]) {
                              case in::ReadingMark::BelowMinimum:
                              case in::ReadingMark::AboveMaximum:
                                mark = QStringLiteral("✗");
                                break;
                              case in::ReadingMark::BelowNominal:
                                mark = QStringLiteral("!");
                                break;
                              case in::ReadingMark::Ok:
                                break;
                            }
                            const std::array<Box, 3> boxes{{{left, 0.2, 14.0, 3.8},
                                                            {left + 14.0, 0.2, 22.0, 3.8},
                                                            {left + 36.0, 0.2, 8.0, 3.8}}};
                            const std::array<QString, 3> cells{
                                QStringLiteral("№ %1").arg(jb.readings[(*held)[k]].num),
                                text(in::exactText(static_cast<double>(v->readings[k]), v->unit)), mark};
                            // Marked readings are in bold and the rest in the small font, so
                            // failures stand out without colour.
                            c.drawUnderlinedTexts(top, boxes, cells, mark.isEmpty() ? small : tableBold);
                          }
                        }});
    }
  }

  // The date and the signatures.
  blocks.push_back({32.0, [&](PageCanvas& c, QPainter&, double top) {
                      // A 32 mm block: the date at 6 mm, the signature and name underlines at 20.5
                      // mm, and their captions just below them.
                      c.drawLabel(top, 0.0, 6.0,
                                  QStringLiteral("Дата протокола: ") +
                                      report.madeAt.toString(QStringLiteral("dd.MM.yyyy H:mm")),
                                  textFont);
                      c.drawLabel(top, 0.0, 16.0, QStringLiteral("Контроль провёл:"), textFont);
                      c.drawUnderline(top, Box{35.0, 16.0, 60.0, 4.5});
                      c.drawUnderline(top, Box{105.0, 16.0, 85.0, 4.5});
                      c.drawBoxText(top, Box{35.0, 21.0, 60.0, 4.0}, QStringLiteral("подпись"), small);
                      c.drawBoxText(top, Box{105.0, 21.0, 85.0, 4.0}, QStringLiteral("фамилия, инициалы"), small);
                    }});

  // Pages first, so that each can say how many there are.
  const double usable = canvas.printableHeight() - kFooter;
  // A first pass gives every block a page and a top without drawing, so each footer can state the
  // total.
  std::vector<std::pair<int, double>> placed;  // page from 0, top
  int page = 0;
  double y = 0.0;
  for (const Block& b : blocks) {
    // A block moves to a new page only when the current page already holds something. So a block
    // that asks for its own page gets no blank page before it on an empty page. A block taller
    // than the usable height stays where it starts and runs past it. Example: usable is 277 − 8 =
    // 269 mm, so at y = 266 a 5 mm line would end at 271 and moves.
    if ((b.newPage && y > 0.0) || (y > 0.0 && y + b.height > usable)) {
      ++page;
      y = 0.0;
    }
    placed.emplace_back(page, y);
    y += b.height;
  }
  // Pages in placed count from 0, so the total is the last page plus one.
  const int pages = page + 1;
  int drawn = 0;
  const auto footer = [&](int number) {
    // The footer sits 5 mm above the foot of the printable area, inside the kFooter strip that
    // pagination keeps free.
    canvas.drawBoxText(canvas.printableHeight() - 5.0, Box{0.0, 0.0, kWidth, 4.5},
                       QStringLiteral("стр. %1 из %2").arg(number).arg(pages), reportFont(8));
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Blocks are drawn in order, so before a block on a later page the current page gets its
    // footer and the device starts a new page.
    while (drawn < placed[i].first) {
      footer(drawn + 1);
      // A failed page break stops the report, and 0 pages are reported.
      if (!device.newPage()) return 0;
      ++drawn;
    }
    blocks[i].draw(canvas, painter, placed[i].second);
  }
  // The last page's footer, since no page break follows it.
  footer(drawn + 1);
  // The page count is returned only if the painter finishes; otherwise 0.
  return painter.end() ? pages : 0;
}

}  // namespace korsi::report
