/*
 * Gives the reports their page, their font and the conversion from millimetres to device dots.
 * reportPageLayout and setUpReportPage set A4 portrait with 10 mm margins, and wrappedLines breaks
 * text by its measured width. PageCanvas keeps the painter, the dots per millimetre of its device
 * and the printable height. Its drawing calls take millimetres relative to a band, convert them
 * through x and y, and draw in black; drawUnderlinedTexts combines drawBoxText and drawUnderline
 * for table rows.
 */
#include "ui/report/page_canvas.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace korsi::report {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kPageMarginMm = 10.0;
// 0.15 mm, the width of every underline.
constexpr double kLineWidthMm = 0.15;
// Rounding of the device's dots must not drop a line that fits exactly.
constexpr double kFitSlackDots = 0.5;

// The text as one paragraph: breaks the user put in it stay line breaks.
QString oneParagraph(const QString& text) {
  QString out = text;
  // CRLF is replaced first so that it becomes one separator rather than two.
  out.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  out.replace(QLatin1Char('\n'), QChar::LineSeparator);
  out.replace(QLatin1Char('\r'), QChar::LineSeparator);
  return out;
}

}  // namespace

QPageLayout reportPageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                     QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm), QPageLayout::Millimeter);
}

bool setUpReportPage(QPagedPaintDevice& device) { return device.setPageLayout(reportPageLayout()); }

QStringList wrappedLines(const QString& text, const QFont& font, QPaintDevice* device, double widthDots) {
  const QFontMetricsF metrics(font, device);
  QStringList lines;
  QString line;
  // Splits on spaces only and drops empty parts, so runs of spaces collapse into one and other
  // whitespace stays inside words.
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A word moves to a new line only when the current line already holds one, so a word wider
    // than the width still gets a line of its own. If "a b" fits but "a b c" does not, "a b" is
    // emitted and "c" starts the next line.
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > widthDots) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

QFont reportFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(points);
  // Outlines as designed, not fitted to a screen's pixels: the same widths
  // on paper, in the preview and in a PDF.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

PageCanvas::PageCanvas(QPainter& painter)
    : painter_(painter),
      dotsPerMmX_(painter.device()->logicalDpiX() / kMillimetresPerInch),
      dotsPerMmY_(painter.device()->logicalDpiY() / kMillimetresPerInch),
      printableHeight_(painter.device()->height() / dotsPerMmY_) {
  // On a paged device, the height of the layout's paint rect inside the margins replaces the full
  // device height; A4 with 10 mm margins gives 297 − 20 = 277 mm.
  if (auto* paged = dynamic_cast<QPagedPaintDevice*>(painter.device())) {
    printableHeight_ = paged->pageLayout().paintRect(QPageLayout::Millimeter).height();
  }
}

void PageCanvas::drawBoxText(double bandTop, const Box& box, const QString& text, const QFont& font) {
  // Empty text draws nothing, but drawUnderlinedTexts still draws its line.
  if (text.isEmpty()) return;
  QTextLayout layout(oneParagraph(text), font, painter_.device());
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  // The slack lets a line whose bottom lands a fraction of a dot below the box still count as
  // fitting.
  const double height = y(box.height) + kFitSlackDots;
  int fitting = 0;
  double lineTop = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(x(box.width));
    line.setPosition(QPointF(0, lineTop));
    lineTop += line.height();
    // Line tops only grow, so the lines that fit are always the first ones, and that prefix is
    // what gets drawn.
    if (lineTop <= height) ++fitting;
  }
  layout.endLayout();
  painter_.setPen(Qt::black);
  const QPointF origin(x(box.left), y(bandTop + box.top));
  for (int i = 0; i < fitting; ++i) layout.lineAt(i).draw(&painter_, origin);
}

void PageCanvas::drawLabel(double bandTop, double left, double top, const QString& text, const QFont& font) {
  QTextLayout layout(text, font, painter_.device());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Only one line is created and no width is set on it.
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout.endLayout();
  painter_.setPen(Qt::black);
  layout.draw(&painter_, QPointF(x(left), y(bandTop + top)));
}

void PageCanvas::drawUnderline(double bandTop, const Box& box) {
  // At least one dot wide, so the thin line still shows on a low-resolution device.
  painter_.setPen(QPen(Qt::black, std::max(1.0, y(kLineWidthMm)), Qt::SolidLine, Qt::FlatCap));
  const double bottom = y(bandTop + box.top + box.height);
  painter_.drawLine(QPointF(x(box.left), bottom), QPointF(x(box.left + box.width), bottom));
}

void PageCanvas::drawUnderlinedTexts(double bandTop, std::span<const Box> boxes, std::span<const QString> texts,
                                     const QFont& font) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Boxes beyond the last text get only their underline.
    if (i < texts.size()) drawBoxText(bandTop, boxes[i], texts[i], font);
    drawUnderline(bandTop, boxes[i]);
  }
}

}  // namespace korsi::report
