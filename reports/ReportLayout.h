#pragma once

// A rendered report laid out on pages and painted straight onto them, with
// no rich-text document in between, so that the work grows with the rows.
// The template's HTML is read once into paragraphs and tables; every cell is
// measured once (a line's height comes from its font, a text is wrapped only
// when it is wider than its column, widths are kept per font); pages are
// broken by arithmetic as the blocks come:
//   - a row that fits on a page is never broken: the table goes on at the
//     top of the next page under its header rows, after its heading repeated
//     and marked "(continued)";
//   - a row taller than a page is broken between two lines of text; the
//     second part repeats the cells to the left of the first cell that runs
//     on (what names the row: product, SKU, ...), the first one marked
//     "(continued)";
//   - a heading (a paragraph right before a table) is never left alone at
//     the foot of a page: it goes with the table's header rows and first
//     row, and a table of at most a quarter of a page goes whole;
//   - a blank paragraph that would open a page is left out.
// Every page carries the dealer's heading and the report's title at the top,
// the date printed and "Page n of m" at the foot.
//
// The HTML read is the templates' own: p, br, b, strong, span, table,
// thead, tbody, tr, th and td, with the attributes and styles they use
// (width, align, valign, colspan, bgcolor, border, cellpadding, font-size,
// font-weight, margin-top, margin-bottom, border-color, page-break-before).

#include "ReportRunner.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class QPrinter;

namespace plankora::reports {

class ReportProgress;

// The mark of a row or a heading that goes on from the page before.
inline constexpr const char* kContinuedMark = "(continued)";

// The unit of the layout on every device: dots of 1/1200 inch.
inline constexpr double kDotsPerInch = 1200;

class PagedReport {
public:
    // Lays the report out on pages whose paint area has this size in dots.
    // Raises ReportCancelled when the progress says the run was given up.
    PagedReport(const RenderedReport& report, const QSizeF& area, ReportProgress* progress = nullptr);
    ~PagedReport();
    PagedReport(PagedReport&&) noexcept;
    PagedReport& operator=(PagedReport&&) noexcept;

    int pageCount() const;
    // The paint area the pages were laid out for, in dots.
    QSizeF area() const;
    // The height of a page's body, between the heading and the foot.
    double bodyHeight() const;
    // Paints every page on the printer or the PDF writer (its paint area
    // should be the layout's; other resolutions are scaled to), and ends
    // the document. Raises when the device will not begin or finish it.
    void paint(QPrinter& printer, ReportProgress* progress = nullptr) const;
    void paint(QPdfWriter& writer, ReportProgress* progress = nullptr) const;

    // A line of text of the body as it lies on its page, in dots from the
    // top left of the page's body.
    struct PlacedText {
        int page = 0;
        QRectF box;
        QString text;
    };
    std::vector<PlacedText> texts() const;

    // The layout's data.
    struct Impl;

private:
    void paintPages(QPagedPaintDevice& device, int resolution, ReportProgress* progress) const;
    void paintPage(QPainter& painter, int page) const;

    std::unique_ptr<Impl> d_;
};

// The paint area of the printer's page in dots.
QSizeF paintArea(const QPrinter& printer);

}  // namespace plankora::reports
