/*
 * Turns a report's HTML into pages of positioned lines and table rows, then draws them on a
 * printer or PDF. HtmlReader builds paragraphs and tables in a deque and hands each one, as it
 * closes, to measure(), which fixes column widths, line breaks and heights. Paginator then records
 * what goes where on each page, as pointers into the blocks, so nothing may move or be measured
 * again afterwards. Impl::show turns those records into text, shading and rules for painting and
 * for texts(). Lengths are dots at kDotsPerInch until the painter is scaled to the device.
 */
#include "ReportLayout.h"

#include "ReportProgress.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QTextLayout>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

namespace plankora::reports {

namespace {

// An inch holds 72 points or 96 CSS pixels, so 12 pt and 16 px come to the same number of dots.
constexpr double kDotsPerPt = kDotsPerInch / 72.0;
constexpr double kDotsPerPx = kDotsPerInch / 96.0;
// The body text of every document.
constexpr double kBodyPoints = 9;
// Paragraphs are set apart by twelve pixels above and below, as HTML sets them.
constexpr double kParagraphMargin = 12 * kDotsPerPx;
// A table no taller than this share of a page is kept on one page.
constexpr double kKeepWholeShare = 0.25;
// A row taller than a page starts on a new page when less than this share
// of the page is left.
constexpr double kBreakRowMinShare = 0.1;

QString fontFamily() { return QStringLiteral("DejaVu Sans"); }

// ---------------------------------------------------------------------------
// Fonts, each measured once.

class FontBook {
public:
    struct Font {
        Font(double points, bool bold)
            : points(points), bold(bold), font(make(points, bold)), metrics(font), ascent(metrics.ascent()),
              height(metrics.height()) {}
        static QFont make(double points, bool bold) {
            QFont f(fontFamily());
            // The size is set in whole dots rather than points, so it doesn't depend on the
            // resolution of the device painted on. The floor of 1 is needed because Qt refuses a
            // pixel size of zero or less.
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kDotsPerPt))));
            f.setBold(bold);
            return f;
        }
        // Declared in the order they are built: metrics needs font, ascent and height need
        // metrics. C++ initialises members in this order whatever the constructor's list says, so
        // they must not be shuffled.
        double points;
        bool bold;
        QFont font;
        QFontMetricsF metrics;
        double ascent;
        double height;
        QHash<QString, double> widths;
    };

    // Finds the font by exact size and weight, or adds it at the end. Fonts are never removed, so
    // an index stays valid for the life of the book, and runs carry it instead of a font.
    int index(double points, bool bold) {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i]->points == points && fonts_[i]->bold == bold)
                return static_cast<int>(i);
        fonts_.push_back(std::make_unique<Font>(points, bold));
        return static_cast<int>(fonts_.size() - 1);
    }
    const Font& operator[](int i) const { return *fonts_[static_cast<size_t>(i)]; }
    // Measures a text once per font; when it comes back, a hash lookup answers. The index must
    // come from index().
    double width(int i, const QString& text) {
        Font& f = *fonts_[static_cast<size_t>(i)];
        const auto it = f.widths.constFind(text);
        if (it != f.widths.constEnd())
            return *it;
        const double w = f.metrics.horizontalAdvance(text);
        f.widths.insert(text, w);
        return w;
    }

private:
    // Each Font sits in its own allocation, so a reference from operator[] survives when a later
    // index() call grows the vector.
    std::vector<std::unique_ptr<Font>> fonts_;
};

// The glyphs of the texts painted, each text set once; a font's glyphs
// belong to the thread that made them, so the book is filled by the thread
// that paints.
class GlyphBook {
public:
    void clear() {
        raw_.clear();
        runs_.clear();
    }
    // The text's glyphs in the font; none when the font lacks one of them
    // (the painter then finds another font).
    const std::optional<QGlyphRun>& glyphs(const QFont& font, int index, const QString& text) {
        // Both vectors grow in step, one slot per font index, so the raw font and its runs are
        // found under the same number.
        if (raw_.size() <= static_cast<size_t>(index)) {
            raw_.resize(static_cast<size_t>(index) + 1);
            runs_.resize(static_cast<size_t>(index) + 1);
        }
        // The reference returned points into this hash and may go stale at the next insertion, so
        // a caller uses it before asking for another text.
        auto& runs = runs_[static_cast<size_t>(index)];
        const auto it = runs.constFind(text);
        if (it != runs.constEnd())
            return *it;
        QRawFont& raw = raw_[static_cast<size_t>(index)];
        if (!raw.isValid())
            raw = QRawFont::fromFont(font);
        // One glyph per UTF-16 unit is expected. A surrogate pair gives fewer glyphs than units,
        // and glyph 0 stands for a character the font lacks; either way the text is remembered as
        // having no run, so the test isn't repeated.
        const QList<quint32> indexes = raw.glyphIndexesForString(text);
        if (!raw.isValid() || indexes.size() != text.size() || indexes.contains(0))
            return *runs.insert(text, std::nullopt);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);
        QList<QPointF> positions;
        positions.reserve(advances.size());
        // Positions start at the origin and add up the kerned advances: advances of 5, 6 and 4
        // give x of 0, 5 and 11.
        QPointF at;
        for (const QPointF& advance : advances) {
            positions.append(at);
            at += advance;
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        return *runs.insert(text, run);
    }

private:
    std::vector<QRawFont> raw_;
    std::vector<QHash<QString, std::optional<QGlyphRun>>> runs_;
};

// ---------------------------------------------------------------------------
// A list that keeps its first member in place: most cells hold one line of
// one run, and a long report has hundreds of thousands of them.

template <typename T>
class Few {
public:
    // Steps by index rather than by pointer, because the first member and the rest don't lie side
    // by side in memory.
    template <typename Owner, typename Value>
    class Iterator {
    public:
        Iterator(Owner* owner, size_t i) : owner_(owner), i_(i) {}
        Value& operator*() const { return (*owner_)[i_]; }
        Value* operator->() const { return &(*owner_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        Owner* owner_;
        size_t i_;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Index 0 is the member held in place and index i is rest_[i - 1]. The index isn't checked.
    T& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
    const T& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
    T& front() { return first_; }
    const T& front() const { return first_; }
    // Needs a member: with size_ at 0 the index would wrap round.
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    // The vector allocates only from the second member on, so a list of one costs no allocation of
    // its own.
    void push_back(T value) {
        if (size_ == 0)
            first_ = std::move(value);
        else
            rest_.push_back(std::move(value));
        ++size_;
    }
    // Needs at least one member. The first place is reset to T{} so that what it held is released
    // at once.
    void pop_back() {
        if (size_ > 1)
            rest_.pop_back();
        else
            first_ = T{};
        --size_;
    }
    void clear() {
        first_ = T{};
        rest_.clear();
        size_ = 0;
    }
    Iterator<Few, T> begin() { return {this, 0}; }
    Iterator<Few, T> end() { return {this, size_}; }
    Iterator<const Few, const T> begin() const { return {this, 0}; }
    Iterator<const Few, const T> end() const { return {this, size_}; }

private:
    // Exists even when the list is empty, so T must be default-constructible.
    T first_{};
    std::vector<T> rest_;
    size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Text as the HTML gives it and as it is set in lines.

struct Run {
    QString text;
    int font = 0;
};

// Lines broken by the HTML (<br/>), each with the font it began in (the
// height of an empty line).
struct HardLine {
    Few<Run> runs;
    int font = 0;
};

// White space that HTML collapses; the non-breaking blank is not.
bool isCollapsible(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f');
}

// Filled by append() and lineBreak() while the HTML is read, then trimmed by finish(). Until then
// a line may still end in a blank, because it isn't known yet whether more text follows.
struct Inline {
    Few<HardLine> lines;

    // Appends text, white space collapsed as HTML does (the non-breaking
    // blank is kept); no line begins with a blank.
    void append(const QString& text, int font) {
        if (lines.empty())
            lines.push_back({{}, font});
        HardLine& line = lines.back();
        // A blank counts as already there at the start of a line and after a run that ends in one,
        // so white space collapses across runs too: "a " followed by a bold " b" comes out as "a "
        // and "b".
        bool afterBlank = line.runs.empty() || line.runs.back().text.endsWith(QLatin1Char(' '));
        QString out;
        out.reserve(text.size());
        for (const QChar c : text) {
            if (isCollapsible(c)) {
                if (!afterBlank)
                    out += QLatin1Char(' ');
                afterBlank = true;
            } else {
                out += c;
                afterBlank = false;
            }
        }
        // White space that collapsed to nothing adds no run, so a line without text keeps its runs
        // empty; layOut relies on that to give it the height of an empty line.
        if (out.isEmpty())
            return;
        if (!line.runs.empty() && line.runs.back().font == font)
            line.runs.back().text += out;
        else
            line.runs.push_back({out, font});
    }
    // On content without a line yet, the break first makes the empty line it ends, so a leading
    // break leaves a blank line above the text.
    void lineBreak(int font) {
        if (lines.empty())
            lines.push_back({{}, font});
        lines.push_back({{}, font});
    }
    // No line ends in a blank.
    void finish() {
        for (HardLine& line : lines) {
            // Works back from the end: a last run of blanks alone is dropped and the one before it
            // is trimmed in turn. The line itself stays, even with no run left.
            while (!line.runs.empty()) {
                QString& t = line.runs.back().text;
                while (t.endsWith(QLatin1Char(' ')))
                    t.chop(1);
                if (!t.isEmpty())
                    break;
                line.runs.pop_back();
            }
        }
    }
    bool empty() const { return lines.empty(); }
    // Nothing but blanks, printed or not.
    bool blank() const {
        // isSpace() also covers the non-breaking blank, so a paragraph holding just that is blank
        // and yet has a line and a height.
        for (const HardLine& line : lines)
            for (const Run& r : line.runs)
                for (const QChar c : r.text)
                    if (!c.isSpace())
                        return false;
        return true;
    }
    // The text with the mark after it, in the font of its last run.
    Inline withMark(const QString& mark) const {
        // The mark goes into a copy, since the original is what the page with the first part
        // shows.
        Inline out = *this;
        if (out.lines.empty())
            out.lines.push_back({});
        HardLine& last = out.lines.back();
        const int font = last.runs.empty() ? last.font : last.runs.back().font;
        if (last.runs.empty())
            last.runs.push_back({mark, font});
        else
            last.runs.back().text += QLatin1Char(' ') + mark;
        return out;
    }
};

struct VisualRun {
    QString text;
    int font = 0;
    // Measured from the left of the line, before the line is aligned in its room.
    double x = 0;
};

// A line as set: its runs stand on one baseline, which lies ascent below the top. A blank line has
// no runs but still has a height.
struct VisualLine {
    Few<VisualRun> runs;
    double width = 0;
    double height = 0;
    double ascent = 0;
};

using Lines = Few<VisualLine>;

// Adds up the lines from first up to but not including last; an empty range gives 0.
double heightOf(const Lines& lines, size_t first, size_t last) {
    double h = 0;
    for (size_t i = first; i < last; ++i)
        h += lines[i].height;
    return h;
}

// The width of a hard line set on one line.
double naturalWidth(const HardLine& line, FontBook& fonts) {
    double w = 0;
    for (const Run& r : line.runs)
        w += fonts.width(r.font, r.text);
    return w;
}

// Hard lines stand under one another, so the widest of them is the width the text needs to stay
// unwrapped.
double naturalWidth(const Inline& in, FontBook& fonts) {
    double w = 0;
    for (const HardLine& line : in.lines)
        w = std::max(w, naturalWidth(line, fonts));
    return w;
}

// Sets a hard line wider than the room in lines, broken where the text may
// break (a length, whose blanks do not break, stays whole where it can).
void wrap(const HardLine& line, double width, FontBook& fonts, Lines& out) {
    // The runs are joined into one text so that a word isn't torn where the font changes. The
    // formats carry each run's font, and spans remember where each run lies, so that the finished
    // lines can be cut back into runs.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::vector<std::pair<qsizetype, qsizetype>> spans;  // of each run in the text
    for (const Run& r : line.runs) {
        QTextCharFormat f;
        f.setFont(fonts[r.font].font);
        formats.append({static_cast<int>(text.size()), static_cast<int>(r.text.size()), f});
        spans.emplace_back(text.size(), text.size() + r.text.size());
        text += r.text;
    }
    // Needs at least one run, which layOut makes sure of before it calls.
    QTextLayout layout(text, fonts[line.runs.front().font].font);
    QTextOption option;
    // Breaks between words where it can, and inside a word when the word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    // Each line must be given its width before the next is created, as that decides where the next
    // one begins.
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
        l.setLineWidth(width);
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine l = layout.lineAt(i);
        VisualLine v;
        v.height = l.height();
        v.ascent = l.ascent();
        v.width = l.naturalTextWidth();
        const qsizetype start = l.textStart(), end = start + l.textLength();
        for (size_t r = 0; r < spans.size(); ++r) {
            // The overlap of the line with the run. With runs at 0-6 and 6-12, a line covering 4-9
            // gives the pieces 4-6 and 6-9; a run that doesn't reach into the line gives s >= e.
            const qsizetype s = std::max(start, spans[r].first), e = std::min(end, spans[r].second);
            if (s >= e)
                continue;
            QString piece = text.mid(s, e - s);
            // Blanks at the end of a piece print nothing. Each x comes from the layout, so
            // dropping them moves no other run.
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            if (!piece.isEmpty())
                v.runs.push_back({piece, line.runs[r].font, l.cursorToX(static_cast<int>(s))});
        }
        out.push_back(std::move(v));
    }
}

// Sets each hard line on its own. An empty one takes the height of its font, one that fits is
// placed from remembered widths, and QTextLayout is called only where a line must break.
Lines layOut(const Inline& in, double width, FontBook& fonts) {
    Lines out;
    for (const HardLine& line : in.lines) {
        if (line.runs.empty()) {
            out.push_back({{}, 0, fonts[line.font].height, fonts[line.font].ascent});
            continue;
        }
        double x = 0;
        VisualLine v;
        // Runs are placed one after another. The line takes the greatest height and the greatest
        // ascent of their fonts, so that runs of different sizes can share a baseline.
        for (const Run& r : line.runs) {
            v.runs.push_back({r.text, r.font, x});
            x += fonts.width(r.font, r.text);
            v.height = std::max(v.height, fonts[r.font].height);
            v.ascent = std::max(v.ascent, fonts[r.font].ascent);
        }
        // A hair of room for the sum of the runs' widths.
        if (x <= width + 0.5) {
            v.width = x;
            out.push_back(std::move(v));
        } else {
            // A column narrower than its padding leaves a room of zero or less; one dot is the
            // least the layout is given.
            wrap(line, std::max(width, 1.0), fonts, out);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The blocks of a document.

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// content is filled by the reader, lines and height by measure(). The Paginator reads blank and
// lines to decide whether the paragraph shows and whether it heads a table.
struct Paragraph {
    Inline content;
    double marginTop = kParagraphMargin;
    double marginBottom = kParagraphMargin;
    bool breakBefore = false;
    HAlign align = HAlign::Left;
    bool blank = true;
    Lines lines;
    double height = 0;
};

struct Cell {
    Inline content;
    // Together with span an index into Table::columnX: the cell reaches from columnX[column] to
    // columnX[column + span].
    int column = 0;
    int span = 1;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    // 0 when the HTML gives no percentage. Only cells of span 1 have a say in the column widths.
    double widthPercent = 0;
    // Invalid until the HTML names a colour, and an invalid colour isn't painted.
    QColor background;
    Lines lines;
    double contentHeight = 0;
};

struct Row {
    std::vector<Cell> cells;
    QColor background;
    bool header = false;
    // The tallest cell with its padding and rule. The parts of a row broken over pages are placed
    // with heights of their own instead.
    double height = 0;
};

struct Table {
    double widthPercent = 0;  // 0: as wide as its content
    double border = 0;        // the width of its rules, 0 for none
    QColor borderColor = Qt::black;
    double padding = kDotsPerPx;
    std::vector<Row> rows;
    size_t headerRows = 0;
    std::vector<double> columnX;  // the left of each column, and the right of the last
    double height = 0;
    double headerHeight = 0;
};

using Block = std::variant<Paragraph, Table>;

// The room for a cell's text: its columns less the padding and the rule.
double innerWidth(const Table& t, const Cell& c) {
    // The counterpart of the 2 * padding + border that measure() adds to a natural width: a column
    // of 100 with padding 4 and border 1 leaves 91. It can be zero or less in a very narrow
    // column, and columnX must be filled first.
    return t.columnX[static_cast<size_t>(c.column + c.span)] - t.columnX[static_cast<size_t>(c.column)] - 2 * t.padding - t.border;
}

// ---------------------------------------------------------------------------
// Reading the templates' HTML.

struct Style {
    double points = kBodyPoints;
    bool bold = false;
};

std::map<QString, QString> styleDeclarations(const QString& style) {
    // Names and values are lowercased so that they compare directly. A later declaration of the
    // same name replaces the earlier one.
    std::map<QString, QString> out;
    for (const QString& part : style.split(QLatin1Char(';'))) {
        const int colon = part.indexOf(QLatin1Char(':'));
        // Skips a part with no colon or no name before it, such as the empty part after a closing
        // semicolon.
        if (colon > 0)
            out[part.left(colon).trimmed().toLower()] = part.mid(colon + 1).trimmed().toLower();
    }
    return out;
}

// A CSS length in dots; pt, px or a bare number of pixels.
std::optional<double> cssLength(const QString& value) {
    QString v = value.trimmed();
    double unit = kDotsPerPx;
    if (v.endsWith(QLatin1String("pt"))) {
        unit = kDotsPerPt;
        v.chop(2);
    } else if (v.endsWith(QLatin1String("px"))) {
        v.chop(2);
    }
    bool ok = false;
    const double n = v.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(n * unit) : std::nullopt;
}

void applyStyle(Style& style, const QString& css) {
    const auto d = styleDeclarations(css);
    // The length goes through dots back to points: 16px becomes 12 points. A size that can't be
    // read leaves the inherited one.
    if (const auto it = d.find(QStringLiteral("font-size")); it != d.end())
        if (const auto dots = cssLength(it->second))
            style.points = *dots / kDotsPerPt;
    if (const auto it = d.find(QStringLiteral("font-weight")); it != d.end()) {
        // A weight may be a number, bold from 600 up, or a word. Any word other than bold and
        // bolder, normal included, turns bold off.
        bool numeric = false;
        const int weight = it->second.toInt(&numeric);
        style.bold = numeric ? weight >= 600 : (it->second == QLatin1String("bold") || it->second == QLatin1String("bolder"));
    }
}

// A missing or unknown value gives the caller's default, which differs between heading cells and
// plain ones.
HAlign hAlign(const QString& value, HAlign otherwise) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("center") || v == QLatin1String("middle"))
        return HAlign::Center;
    if (v == QLatin1String("right"))
        return HAlign::Right;
    if (v == QLatin1String("left"))
        return HAlign::Left;
    return otherwise;
}

VAlign vAlign(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("middle") || v == QLatin1String("center"))
        return VAlign::Middle;
    if (v == QLatin1String("bottom"))
        return VAlign::Bottom;
    return VAlign::Top;
}

// Only percentages count: a width of 120 without the sign gives 0, which stands for no width, as
// unreadable text does. 150% is cut to 100.
double percent(const QString& value) {
    QString v = value.trimmed();
    if (!v.endsWith(QLatin1Char('%')))
        return 0;
    v.chop(1);
    return std::clamp(v.toDouble(), 0.0, 100.0);
}

// Decodes in one pass and never reads its own output again, so an escaped ampersand followed by
// "lt;" stays as that text and doesn't turn into a less-than sign.
QString decodeEntities(QStringView raw) {
    if (!raw.contains(QLatin1Char('&')))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('&')) {
            out += raw[i];
            continue;
        }
        const qsizetype semi = raw.indexOf(QLatin1Char(';'), i + 1);
        // A semicolon more than ten characters on is taken to belong to the text, and the
        // ampersand is kept as it stands.
        if (semi < 0 || semi - i > 10) {
            out += raw[i];
            continue;
        }
        const QStringView name = raw.mid(i + 1, semi - i - 1);
        QString decoded;
        if (name == u"nbsp")
            decoded = QChar(QChar::Nbsp);
        else if (name == u"amp")
            decoded = QStringLiteral("&");
        else if (name == u"lt")
            decoded = QStringLiteral("<");
        else if (name == u"gt")
            decoded = QStringLiteral(">");
        else if (name == u"quot")
            decoded = QStringLiteral("\"");
        else if (name == u"apos")
            decoded = QStringLiteral("'");
        else if (name.startsWith(u'#')) {
            // Decimal and hexadecimal references: #65 and #x41 both give A. Zero and numbers past
            // the end of Unicode stay undecoded.
            bool ok = false;
            const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                       : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t c = code;
                decoded = QString::fromUcs4(&c, 1);
            }
        }
        // Still null when the name wasn't recognised. Just the ampersand is put out and the scan
        // goes on behind it, so the text comes through unchanged.
        if (decoded.isNull()) {
            out += raw[i];
            continue;
        }
        out += decoded;
        // Leaves i on the semicolon, which the loop's increment then steps over.
        i = semi;
    }
    return out;
}

// Reads the HTML in one pass without building a tree. Open styles lie on a stack, and text goes
// where target_ points, a paragraph or a cell. At most one of paragraph_ and table_ is open at a
// time, so the blocks come out in reading order. They go into a deque, where a block handed to
// closed_ keeps its address while others are added.
class HtmlReader {
public:
    // `closed` is called with every block as it ends, and how far the text
    // has been read.
    using Closed = std::function<void(Block&, qsizetype)>;
    HtmlReader(FontBook& fonts, std::deque<Block>& blocks, Closed closed)
        : fonts_(fonts), blocks_(blocks), closed_(std::move(closed)) {}

    void read(const QString& html) {
        const qsizetype n = html.size();
        qsizetype i = 0;
        while (i < n) {
            // The position closed_ is given for a block that ends in this round.
            at_ = i;
            const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
            const qsizetype textEnd = lt < 0 ? n : lt;
            if (textEnd > i)
                text(decodeEntities(QStringView(html).mid(i, textEnd - i)));
            if (lt < 0)
                break;
            // Looked for before tags, as a comment may hold a > of its own. One that never ends
            // takes the rest of the text with it.
            if (QStringView(html).mid(lt, 4) == u"<!--") {
                const qsizetype end = html.indexOf(QStringLiteral("-->"), lt + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const qsizetype gt = html.indexOf(QLatin1Char('>'), lt + 1);
            // A < with no > after it is kept as text, not taken for a tag.
            if (gt < 0) {
                text(decodeEntities(QStringView(html).mid(lt)));
                break;
            }
            tag(QStringView(html).mid(lt + 1, gt - lt - 1));
            i = gt + 1;
        }
        // Ends what the HTML left open, so that a last table or paragraph without its end tag
        // still reaches closed_.
        closeTable();
        closeParagraph();
    }

private:
    // Few and short: kept in order, looked up by name.
    using Attributes = std::vector<std::pair<QStringView, QString>>;

    // Splits what stands between < and > into a name and attributes. The keys are views into the
    // HTML and hold only while read() runs; the values are strings of their own, as their entities
    // are decoded.
    void tag(QStringView inside) {
        if (inside.startsWith(u'!') || inside.startsWith(u'?'))
            return;
        const bool closing = inside.startsWith(u'/');
        if (closing)
            inside = inside.mid(1);
        qsizetype p = 0;
        // A slash ends the name as a blank does, so br and br/ are the same tag.
        while (p < inside.size() && !inside[p].isSpace() && inside[p] != u'/')
            ++p;
        const QString name = inside.left(p).toString().toLower();
        if (closing) {
            endTag(name);
            return;
        }
        Attributes attributes;
        while (p < inside.size()) {
            while (p < inside.size() && (inside[p].isSpace() || inside[p] == u'/'))
                ++p;
            const qsizetype keyStart = p;
            while (p < inside.size() && !inside[p].isSpace() && inside[p] != u'=' && inside[p] != u'/')
                ++p;
            const QStringView key = inside.mid(keyStart, p - keyStart);
            while (p < inside.size() && inside[p].isSpace())
                ++p;
            QString value;
            if (p < inside.size() && inside[p] == u'=') {
                ++p;
                while (p < inside.size() && inside[p].isSpace())
                    ++p;
                if (p < inside.size() && (inside[p] == u'"' || inside[p] == u'\'')) {
                    const QChar quote = inside[p];
                    // A quote that is never closed takes the rest of the tag. p may then stand one
                    // past the end, which the loop conditions allow for.
                    const qsizetype end = inside.indexOf(quote, p + 1);
                    const qsizetype stop = end < 0 ? inside.size() : end;
                    value = decodeEntities(inside.mid(p + 1, stop - p - 1));
                    p = stop + 1;
                } else {
                    const qsizetype valueStart = p;
                    // Without quotes the value runs to the next blank, slashes included.
                    while (p < inside.size() && !inside[p].isSpace())
                        ++p;
                    value = decodeEntities(inside.mid(valueStart, p - valueStart));
                }
            }
            if (!key.isEmpty())
                attributes.emplace_back(key, value);
        }
        startTag(name, attributes);
    }

    // Gives a null string for a missing attribute, which the parsers of the values take for no
    // value. Of two with the same name the first wins.
    static QString attribute(const Attributes& a, const char* key) {
        for (const auto& [name, value] : a)
            if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return value;
        return QString();
    }

    // Each open element keeps a full style with all it inherits, so the innermost one is the whole
    // answer, and taking it off restores the style outside it.
    Style style() const { return open_.empty() ? Style{} : open_.back().second; }
    int font() { const Style s = style(); return fonts_.index(s.points, s.bold); }
    void push(const QString& name, const Style& s) { open_.emplace_back(name, s); }
    // Closes the element and every one opened inside it.
    void popTo(const QString& name) {
        // Searches from the innermost outward. A name that isn't open changes nothing.
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].first == name) {
                open_.resize(i);
                return;
            }
        }
    }

    void startTag(const QString& name, const Attributes& a) {
        if (name == QLatin1String("br")) {
            if (target_)
                target_->lineBreak(font());
        } else if (name == QLatin1String("b") || name == QLatin1String("strong")) {
            Style s = style();
            s.bold = true;
            push(name, s);
        } else if (name == QLatin1String("span") || name == QLatin1String("font")) {
            Style s = style();
            applyStyle(s, attribute(a, "style"));
            push(name, s);
        } else if (name == QLatin1String("p") || name == QLatin1String("div")) {
            if (cell_) {
                // Paragraphs inside a cell: lines of it.
                if (!cell_->content.empty())
                    cell_->content.lineBreak(font());
                return;
            }
            // Paragraphs don't nest, so one still open ends here. So does an open table, as this
            // paragraph isn't in a cell of it.
            closeParagraph();
            closeTable();
            paragraph_.emplace();
            Style s = style();
            const auto css = styleDeclarations(attribute(a, "style"));
            applyStyle(s, attribute(a, "style"));
            // A div has no margins by default; the ones its style names are read after this and
            // win.
            if (name == QLatin1String("div"))
                paragraph_->marginTop = paragraph_->marginBottom = 0;
            if (const auto it = css.find(QStringLiteral("margin-top")); it != css.end())
                paragraph_->marginTop = cssLength(it->second).value_or(paragraph_->marginTop);
            if (const auto it = css.find(QStringLiteral("margin-bottom")); it != css.end())
                paragraph_->marginBottom = cssLength(it->second).value_or(paragraph_->marginBottom);
            if (const auto it = css.find(QStringLiteral("page-break-before")); it != css.end())
                paragraph_->breakBefore = it->second == QLatin1String("always") || it->second == QLatin1String("page");
            paragraph_->align = hAlign(attribute(a, "align"), HAlign::Left);
            push(name, s);
            target_ = &paragraph_->content;
        } else if (name == QLatin1String("table")) {
            closeParagraph();
            if (table_) {
                // A table in a table: its text joins the cell's.
                ++nestedTables_;
                return;
            }
            table_.emplace();
            table_->widthPercent = percent(attribute(a, "width"));
            const auto css = styleDeclarations(attribute(a, "style"));
            // The attribute only says whether there are rules: border 3 still gives rules of one
            // pixel.
            if (attribute(a, "border").toDouble() > 0)
                table_->border = kDotsPerPx;
            if (const auto it = css.find(QStringLiteral("border-color")); it != css.end() && QColor::isValidColorName(it->second))
                table_->borderColor = QColor::fromString(it->second);
            // Without cellpadding the table keeps its one pixel; a value that isn't a number
            // counts as 0.
            const QString padding = attribute(a, "cellpadding");
            if (!padding.isEmpty())
                table_->padding = padding.toDouble() * kDotsPerPx;
        } else if (!table_ || nestedTables_ > 0) {
            // The tags below build the table's own rows and cells, so they are passed over outside
            // a table and inside a nested one, whose text still reaches the outer cell through
            // target_.
            return;
        } else if (name == QLatin1String("thead")) {
            inHead_ = true;
        } else if (name == QLatin1String("tbody") || name == QLatin1String("tfoot")) {
            inHead_ = false;
        } else if (name == QLatin1String("tr")) {
            // A row whose end tag was left out ends where the next begins.
            closeRow();
            row_.emplace();
            row_->header = inHead_;
            row_->cells.reserve(cellsPerRow_);
            const QString bg = attribute(a, "bgcolor");
            if (QColor::isValidColorName(bg))
                row_->background = QColor::fromString(bg);
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            // Ends the cell before, so that cell_ and target_ don't point into the vector when
            // push_back below may move its cells.
            closeCell();
            if (!row_) {
                row_.emplace();
                row_->header = inHead_;
            }
            const bool th = name == QLatin1String("th");
            Cell c;
            // The column is the sum of the spans before it in the row: spans of 1, 3 and 1 start
            // at columns 0, 1 and 4. A missing or unreadable colspan counts as 1.
            c.column = column_;
            c.span = std::max(1, attribute(a, "colspan").toInt());
            column_ += c.span;
            c.align = hAlign(attribute(a, "align"), th ? HAlign::Center : HAlign::Left);
            c.valign = vAlign(attribute(a, "valign"));
            c.widthPercent = percent(attribute(a, "width"));
            const QString bg = attribute(a, "bgcolor");
            if (QColor::isValidColorName(bg))
                c.background = QColor::fromString(bg);
            row_->cells.push_back(std::move(c));
            cell_ = &row_->cells.back();
            // Stays true while the row has had th cells alone. closeRow reads it and sets it back
            // for the next row.
            cellIsHeader_ = cellIsHeader_ && th;
            Style s = style();
            // Bold comes before the cell's own style is applied, so a th with font-weight normal
            // isn't bold.
            s.bold = s.bold || th;
            applyStyle(s, attribute(a, "style"));
            push(name, s);
            target_ = &cell_->content;
            // The cell's own font for an empty cell's line.
            cell_->content.lines.push_back({{}, font()});
        }
    }

    void endTag(const QString& name) {
        if (name == QLatin1String("p") || name == QLatin1String("div")) {
            if (!cell_)
                closeParagraph();
        } else if (name == QLatin1String("b") || name == QLatin1String("strong") || name == QLatin1String("span") ||
                   name == QLatin1String("font")) {
            popTo(name);
        } else if (name == QLatin1String("table")) {
            // Pairs with the count in startTag, so that the end of a nested table doesn't close
            // the outer one.
            if (nestedTables_ > 0)
                --nestedTables_;
            else
                closeTable();
        } else if (!table_ || nestedTables_ > 0) {
            return;
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            closeCell();
        } else if (name == QLatin1String("tr")) {
            closeRow();
        } else if (name == QLatin1String("thead")) {
            inHead_ = false;
        }
    }

    void text(const QString& t) {
        if (target_) {
            target_->append(t, font());
            return;
        }
        if (table_)
            return;  // white space between rows and cells
        // The non-breaking blank isn't collapsible, so one standing alone opens a paragraph, while
        // line ends between blocks don't.
        bool printable = false;
        for (const QChar c : t)
            printable = printable || !isCollapsible(c);
        if (!printable)
            return;
        // Text outside any paragraph is one of its own.
        paragraph_.emplace();
        paragraph_->marginTop = paragraph_->marginBottom = 0;
        // Pushed under the name p so that closeParagraph finds it on the stack.
        push(QStringLiteral("p"), style());
        target_ = &paragraph_->content;
        target_->append(t, font());
    }

    void closeParagraph() {
        if (!paragraph_)
            return;
        // The paragraph lies on the stack under one of these two names. Taking it off also drops
        // inline elements left open inside it.
        popTo(QStringLiteral("p"));
        popTo(QStringLiteral("div"));
        paragraph_->content.finish();
        paragraph_->blank = paragraph_->content.blank();
        blocks_.emplace_back(std::move(*paragraph_));
        paragraph_.reset();
        target_ = nullptr;
        // Called last, when paragraph_ and target_ are clear and the block has its final place in
        // the deque.
        closed_(blocks_.back(), at_);
    }

    void closeCell() {
        if (!cell_)
            return;
        popTo(QStringLiteral("td"));
        popTo(QStringLiteral("th"));
        cell_->content.finish();
        cell_ = nullptr;
        target_ = nullptr;
    }

    void closeRow() {
        closeCell();
        if (!row_)
            return;
        // Leading rows of headings alone repeat on every page like a thead.
        if (!row_->header && table_->headerRows == table_->rows.size() && cellIsHeader_ && !row_->cells.empty())
            row_->header = true;
        // Counts only while each row so far was a header. Two header rows, a body row and another
        // header row give 2: at the fourth, headerRows is 2 but the table already has 3 rows.
        if (row_->header && table_->headerRows == table_->rows.size())
            ++table_->headerRows;
        cellsPerRow_ = std::max<size_t>(row_->cells.size(), 1);
        table_->rows.push_back(std::move(*row_));
        row_.reset();
        column_ = 0;
        cellIsHeader_ = true;
    }

    void closeTable() {
        if (!table_)
            return;
        // Comes before the table is moved away, as closeRow adds the last row to table_.
        closeRow();
        blocks_.emplace_back(std::move(*table_));
        table_.reset();
        inHead_ = false;
        closed_(blocks_.back(), at_);
    }

    FontBook& fonts_;
    std::deque<Block>& blocks_;
    Closed closed_;
    qsizetype at_ = 0;
    size_t cellsPerRow_ = 1;  // as the row before had: room made at once
    // The open elements, innermost last, each with the style that holds inside it.
    std::vector<std::pair<QString, Style>> open_;
    std::optional<Paragraph> paragraph_;
    std::optional<Table> table_;
    std::optional<Row> row_;
    // Points into row_, and target_ into that cell or into paragraph_. Each is cleared when its
    // owner closes, so that no text goes into something already handed on.
    Cell* cell_ = nullptr;
    Inline* target_ = nullptr;
    bool inHead_ = false;
    bool cellIsHeader_ = true;
    // The next free column of the row being read.
    int column_ = 0;
    int nestedTables_ = 0;
};

// ---------------------------------------------------------------------------
// Measuring.

void measure(Paragraph& p, double width, FontBook& fonts) {
    p.lines = layOut(p.content, width, fonts);
    p.height = heightOf(p.lines, 0, p.lines.size());
}

// Fixes the column widths from the cells, then sets each cell in its width to get the row heights.
// Runs once per table: at the end it drops the content of cells past column 0, and a second run
// would find them empty.
void measure(Table& t, double areaWidth, FontBook& fonts) {
    int columns = 0;
    for (const Row& r : t.rows)
        for (const Cell& c : r.cells)
            columns = std::max(columns, c.column + c.span);
    // One edge more than there are columns, so that columnX[column + span] exists for the last
    // cell too.
    t.columnX.assign(static_cast<size_t>(columns) + 1, 0);
    if (columns == 0)
        return;
    const double pad = t.padding;
    // For each column, the largest percentage and the widest unwrapped text among its cells. Cells
    // over several columns have no say and must fit in what the others give.
    std::vector<double> given(static_cast<size_t>(columns), 0), natural(static_cast<size_t>(columns), 0);
    for (const Row& r : t.rows)
        for (const Cell& c : r.cells)
            if (c.span == 1) {
                given[static_cast<size_t>(c.column)] = std::max(given[static_cast<size_t>(c.column)], c.widthPercent);
                natural[static_cast<size_t>(c.column)] =
                    std::max(natural[static_cast<size_t>(c.column)], naturalWidth(c.content, fonts) + 2 * pad + t.border);
            }
    std::vector<double> widths(static_cast<size_t>(columns), 0);
    if (t.widthPercent <= 0) {
        // As wide as the content, a given share at least, the page at most.
        double total = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            // On an area of 1000, natural widths of 200 and 300 with 30% given to the first come
            // to 300 and 300.
            widths[c] = std::max(natural[c], areaWidth * given[c] / 100);
            total += widths[c];
        }
        // Columns too wide for the page shrink in proportion: 900 and 600 on an area of 1000
        // become 600 and 400, and their text wraps.
        if (total > areaWidth)
            for (double& w : widths)
                w *= areaWidth / total;
    } else {
        const double width = areaWidth * t.widthPercent / 100;
        double sumGiven = 0, sumNatural = 0;
        int free = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            sumGiven += given[c];
            if (given[c] <= 0) {
                ++free;
                sumNatural += natural[c];
            }
        }
        // With a share for each column, the shares count relative to their sum and fill the table:
        // 30% and 50% of a table of 800 give 300 and 500.
        if (free == 0) {
            for (size_t c = 0; c < widths.size(); ++c)
                widths[c] = width * given[c] / sumGiven;
        } else {
            // The columns without a width share what the others leave, by
            // their content; they keep a fifth of the table at least.
            const double scale = std::min(1.0, 0.8 * 100 / std::max(sumGiven, 1e-9));
            // In a table of 900 with shares of 60% and 60% and one column without, the shares add
            // up to 120, so scale is 80 / 120. The two take 360 each, and 180, a fifth, is left
            // for the third.
            double rest = width;
            for (size_t c = 0; c < widths.size(); ++c)
                if (given[c] > 0) {
                    widths[c] = width * given[c] / 100 * scale;
                    rest -= widths[c];
                }
            // A column in which no cell stands alone has a natural width of 0. When that goes for
            // all the free columns, the rest is divided evenly.
            for (size_t c = 0; c < widths.size(); ++c)
                if (given[c] <= 0)
                    widths[c] = sumNatural > 0 ? rest * natural[c] / sumNatural : rest / free;
        }
    }
    for (size_t c = 0; c < widths.size(); ++c)
        t.columnX[c + 1] = t.columnX[c] + widths[c];

    t.height = t.headerHeight = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        Row& row = t.rows[r];
        row.height = 0;
        for (Cell& c : row.cells) {
            c.lines = layOut(c.content, innerWidth(t, c), fonts);
            c.contentHeight = heightOf(c.lines, 0, c.lines.size());
            // The same padding and rule that show() leaves around the text. If one changes, the
            // other must follow, or text runs over the row's edge.
            row.height = std::max(row.height, c.contentHeight + 2 * pad + t.border);
        }
        t.height += row.height;
        if (r < t.headerRows)
            t.headerHeight += row.height;
    }
    // Only the first cell of a row is set again (marked as continued); the
    // others' text now lives in their lines.
    for (Row& row : t.rows)
        for (Cell& c : row.cells)
            if (c.column > 0)
                c.content = Inline{};
}

// ---------------------------------------------------------------------------
// Pages.

// The lines of a cell a row shows: all of them, or part of a row broken
// over pages.
struct CellLines {
    // Null when the cell shows nothing on this page; its shading and rules are drawn all the same.
    const Lines* lines = nullptr;
    size_t first = 0, last = 0;
};

// What a page shows, in the order it was laid out: lines of a paragraph,
// or a row of a table (its cells, shading and rules made when it is drawn).
struct Placed {
    // An item is either a paragraph's lines or a table's row; show() tells them apart by whether
    // row is set.
    const Lines* lines = nullptr;  // a paragraph's
    size_t first = 0, last = 0;
    HAlign align = HAlign::Left;
    const Table* table = nullptr;  // a row's
    const Row* row = nullptr;
    // An index into Impl::parts rather than a pointer, because that vector may move its members as
    // it grows.
    int parts = -1;        // a broken row's lines, else all of each cell's
    bool topRule = true;   // not when the row above has drawn it
    // Measured from the top left of the body, below the heading. left and room serve paragraphs
    // alone, as rows take theirs from columnX.
    double left = 0, room = 0, top = 0, height = 0;
};

struct Page {
    std::vector<Placed> items;
};

// The slack is never taken as negative: a line wider than its room starts at the left edge and
// runs over on the right, whatever its alignment.
double alignedX(HAlign align, double left, double room, double width) {
    switch (align) {
    case HAlign::Center:
        return left + std::max(0.0, (room - width) / 2);
    case HAlign::Right:
        return left + std::max(0.0, room - width);
    case HAlign::Left:
        break;
    }
    return left;
}

}  // namespace

// Holds all that the constructor works out. The pages point into blocks, continuedHeadings and
// extraLines, which are deques so that adding to them moves nothing already placed. Moving a
// PagedReport moves just the pointer to this, so those addresses stay good.
struct PagedReport::Impl {
    QSizeF area;
    FontBook fonts;
    std::deque<Block> blocks;
    // What the pages show beyond the blocks: headings marked as continued,
    // cells repeated with the mark.
    std::deque<Paragraph> continuedHeadings;
    std::deque<Lines> extraLines;
    std::vector<std::vector<CellLines>> parts;  // of rows broken over pages
    std::vector<Page> pages;
    // Filled while painting, hence mutable although painting is const. One report must therefore
    // be painted by one thread at a time.
    mutable GlyphBook glyphs;

    // The dealer's heading and the title, the foot.
    Lines heading;
    Lines title;
    double titleLeft = 0, titleWidth = 0;
    double headingHeight = 0;
    double footHeight = 0;
    int footFont = 0;
    QString printed;
    double rule = 0;  // where the heading's rule lies
    // What a page has for its items. layOutHeading sets it, and the Paginator breaks pages by it.
    double bodyHeight = 0;

    void layOutHeading(const RenderedReport& report);
    void paginate(ReportProgress* progress);

    // What an item shows: text(line, top left of it) for each line, and
    // for a row fill(rectangle, colour) and rule(line, colour).
    template <typename Text, typename Fill, typename Rule>
    void show(const Placed& item, Text&& text, Fill&& fill, Rule&& rule) const {
        // Walks down the lines and hands out those with text; an empty line only moves top on.
        const auto lines = [&](const Lines& ls, size_t first, size_t last, double left, double room, HAlign align, double top) {
            for (size_t i = first; i < last; ++i) {
                const VisualLine& line = ls[i];
                if (!line.runs.empty())
                    text(line, QPointF(alignedX(align, left, room, line.width), top));
                top += line.height;
            }
        };
        if (!item.row) {
            lines(*item.lines, item.first, item.last, item.left, item.room, item.align, item.top);
            return;
        }
        const Table& t = *item.table;
        const Row& row = *item.row;
        const double pad = t.padding, top = item.top, height = item.height;
        const QRectF rowRect(t.columnX.front(), top, t.columnX.back() - t.columnX.front(), height);
        // The row's shading comes before the cells', so that a cell's own colour lies over it.
        if (row.background.isValid())
            fill(rowRect, row.background);
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const Cell& c = row.cells[i];
            const double left = t.columnX[static_cast<size_t>(c.column)];
            const double right = t.columnX[static_cast<size_t>(c.column + c.span)];
            if (c.background.isValid())
                fill(QRectF(left, top, right - left, height), c.background);
            if (t.border > 0)
                rule(QLineF(left, top, left, top + height), t.borderColor);
            // A broken row takes this page's lines from parts, in the same order as row.cells; a
            // whole row shows each cell in full.
            const CellLines part = item.parts >= 0 ? parts[static_cast<size_t>(item.parts)][i] : CellLines{&c.lines, 0, c.lines.size()};
            if (!part.lines)
                continue;
            const double content = heightOf(*part.lines, part.first, part.last);
            // The height inside padding and rule. In a row 40 high with padding 4 and border 2
            // this is 30, so content 10 high set in the middle starts 4 + 1 + 10 = 15 below the
            // row's top.
            const double inner = height - 2 * pad - t.border;
            double y = top + pad + t.border / 2;
            if (c.valign == VAlign::Middle)
                y += std::max(0.0, (inner - content) / 2);
            else if (c.valign == VAlign::Bottom)
                y += std::max(0.0, inner - content);
            lines(*part.lines, part.first, part.last, left + pad + t.border / 2, innerWidth(t, c), c.align, y);
        }
        // Each cell has drawn its left edge. The row adds its bottom, its right and, where the row
        // above hasn't drawn it, its top.
        if (t.border > 0) {
            if (item.topRule)
                rule(QLineF(rowRect.topLeft(), rowRect.topRight()), t.borderColor);
            rule(QLineF(rowRect.bottomLeft(), rowRect.bottomRight()), t.borderColor);
            rule(QLineF(rowRect.topRight(), rowRect.bottomRight()), t.borderColor);
        }
    }
};

namespace {

// Goes through the measured blocks once, with y_ as the next free height on the current page.
// used_ says whether that page holds anything yet; asking it before opening a page keeps something
// that fits on no page from leaving empty ones behind.
class Paginator {
public:
    explicit Paginator(PagedReport::Impl& d) : d_(d), height_(d.bodyHeight), width_(d.area.width()) {}

    void run(ReportProgress* progress) {
        newPage();
        const auto& blocks = d_.blocks;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (progress && i % 64 == 0)
                progress->step(static_cast<int>(i));
            if (const auto* p = std::get_if<Paragraph>(&blocks[i])) {
                // A paragraph with text directly before a table is its heading. It is kept
                // together with the table's start and repeated with the mark on the pages the
                // table goes on to.
                const Table* next = i + 1 < blocks.size() ? std::get_if<Table>(&blocks[i + 1]) : nullptr;
                const bool heading = next && !p->blank && !p->lines.empty();
                placeParagraph(*p, heading ? next : nullptr);
                heading_ = heading ? p : nullptr;
            } else {
                // Taken and cleared at once, so that a second table right after this one doesn't
                // inherit the heading.
                const Paragraph* heading = std::exchange(heading_, nullptr);
                placeTable(std::get<Table>(blocks[i]), heading);
            }
        }
        // A page left with nothing on it at the end goes.
        if (d_.pages.size() > 1 && !used_)
            d_.pages.pop_back();
    }

private:
    Page& page() { return d_.pages.back(); }
    void newPage() {
        d_.pages.emplace_back();
        y_ = 0;
        used_ = false;
        marginBelow_ = 0;
        // Forgotten here so that the first row on the new page draws its top rule.
        ruled_ = nullptr;
    }
    // Margins collapse to the larger of the two: 12 below and 20 above give 20. At the top of a
    // page there is no gap.
    double gap(double marginTop) const { return used_ ? std::max(marginBelow_, marginTop) : 0; }

    // Keeps a pointer to the lines, so they must belong to a block or to one of the Impl's deques,
    // never to a local.
    void placeLines(const Lines& lines, size_t first, size_t last, double left, double room, HAlign align, double top) {
        Placed p;
        p.lines = &lines;
        p.first = first;
        p.last = last;
        p.align = align;
        p.left = left;
        p.room = room;
        p.top = top;
        page().items.push_back(p);
    }

    // What a table needs beside its heading: its header rows and first
    // row, or all of it when it is short.
    double keepHeight(const Table& t) const {
        // On a page of 1000, a table of 240 needs all its height, while one with a header of 40
        // and a first row of 600 needs 40 + 250. The cap keeps a very tall first row from asking
        // for more than a page may have.
        if (t.height <= height_ * kKeepWholeShare || t.headerRows >= t.rows.size())
            return t.height;
        return t.headerHeight + std::min(t.rows[t.headerRows].height, height_ * kKeepWholeShare);
    }

    void placeParagraph(const Paragraph& p, const Table* before) {
        // On a page that is still empty the break is already met, and another would leave that
        // page bare.
        if (p.breakBefore && used_)
            newPage();
        // A blank paragraph only sets things apart, so at the top of a page it is left out.
        if (p.lines.empty() || (p.blank && !used_))
            return;
        double above = gap(p.marginTop);
        // Asks for room for the heading and the start of its table together. When it is lacking
        // both move to the next page, and placeTable needn't ask again.
        if (before && used_ && y_ + above + p.height + p.marginBottom + keepHeight(*before) > height_) {
            newPage();
            above = 0;
        }
        y_ += above;
        for (size_t i = 0; i < p.lines.size(); ++i) {
            // The paragraph flows over pages line by line. A line taller than a page is still
            // placed once the page is empty.
            if (used_ && y_ + p.lines[i].height > height_)
                newPage();
            placeLines(p.lines, i, i + 1, 0, width_, p.align, y_);
            y_ += p.lines[i].height;
            used_ = true;
        }
        marginBelow_ = p.marginBottom;
    }

    // Makes the marked copy the first time and hands out the same one for each further page. It is
    // keyed by the heading's address, which holds because the blocks don't move.
    const Paragraph& continued(const Paragraph& heading) {
        const auto it = continued_.find(&heading);
        if (it != continued_.end())
            return *it->second;
        Paragraph copy;
        copy.content = heading.content.withMark(QString::fromLatin1(kContinuedMark));
        copy.marginTop = heading.marginTop;
        copy.marginBottom = heading.marginBottom;
        copy.align = heading.align;
        copy.blank = false;
        // Set anew, since the mark may make the text wrap onto another line.
        measure(copy, width_, d_.fonts);
        d_.continuedHeadings.push_back(std::move(copy));
        continued_[&heading] = &d_.continuedHeadings.back();
        return d_.continuedHeadings.back();
    }

    // The room a continued table takes at the top of a page before its rows.
    double continuedTop(const Table& t, const Paragraph* heading) {
        // Must add up to what continueTable places, as placeTable judges by it whether a row fits
        // on the page after.
        return (heading ? continued(*heading).height + heading->marginBottom : 0) + t.headerHeight;
    }

    // A new page on which the table goes on: its heading marked, its
    // header rows.
    void continueTable(const Table& t, const Paragraph* heading) {
        newPage();
        if (heading) {
            const Paragraph& h = continued(*heading);
            placeLines(h.lines, 0, h.lines.size(), 0, width_, h.align, y_);
            y_ += h.height + h.marginBottom;
            used_ = true;
        }
        placeHeader(t);
    }

    void placeHeader(const Table& t) {
        for (size_t r = 0; r < t.headerRows; ++r) {
            placeRow(t, t.rows[r], y_, t.rows[r].height, nullptr);
            y_ += t.rows[r].height;
        }
        used_ = used_ || t.headerRows > 0;
    }

    void placeRow(const Table& t, const Row& row, double top, double height, const std::vector<CellLines>* parts) {
        Placed p;
        p.table = &t;
        p.row = &row;
        p.top = top;
        p.height = height;
        // The caller's vector lasts for one part of the row only, so the Impl keeps a copy.
        if (parts) {
            p.parts = static_cast<int>(d_.parts.size());
            d_.parts.push_back(*parts);
        }
        // A row right under another of its table shares that one's bottom
        // rule: drawn twice it would print darker.
        p.topRule = ruled_ != &t || std::abs(ruledAt_ - top) > 1e-6;
        ruled_ = &t;
        ruledAt_ = top + height;
        page().items.push_back(p);
    }

    void placeTable(const Table& t, const Paragraph* heading) {
        if (t.rows.empty())
            return;
        // After its heading the table was seen to fit.
        const double above = gap(0);
        // Tables have no margin of their own, so above is what the paragraph before left.
        if (!heading && used_ && y_ + above + keepHeight(t) > height_) {
            newPage();
        } else {
            y_ += above;
        }
        placeHeader(t);
        for (size_t r = t.headerRows; r < t.rows.size(); ++r) {
            const Row& row = t.rows[r];
            if (y_ + row.height > height_) {
                // The row goes whole to the next page if it fits there under the repeated heading
                // and header: with a page of 1000 and 100 taken by those, up to a height of 900. A
                // taller row is broken.
                if (row.height <= height_ - continuedTop(t, heading)) {
                    continueTable(t, heading);
                } else {
                    breakRow(t, row, heading);
                    continue;
                }
            }
            placeRow(t, row, y_, row.height, nullptr);
            y_ += row.height;
            used_ = true;
        }
        // Nothing is owed below a table, so the next block's own top margin makes the gap.
        marginBelow_ = 0;
    }

    // A row taller than a page: as many lines of each cell as the page has
    // room for, the rest on the next pages under the cells that name it.
    void breakRow(const Table& t, const Row& row, const Paragraph* heading) {
        const double pad = 2 * t.padding + t.border;
        // Starts on a new page when less than a tenth of the page, or less than three body lines
        // with padding, is left here. An empty page is used in any case.
        if (used_ && height_ - y_ < std::max(height_ * kBreakRowMinShare, pad + 3 * d_.fonts[0].height))
            continueTable(t, heading);
        const size_t n = row.cells.size();
        // What each cell still has to show; now, in the loop, is what it shows on the current
        // page.
        std::vector<CellLines> rest(n);
        for (size_t i = 0; i < n; ++i)
            rest[i] = {&row.cells[i].lines, 0, row.cells[i].lines.size()};
        const Lines* marked = nullptr;
        for (int guard = 0; guard < 10000; ++guard) {
            const double room = height_ - y_ - pad;
            std::vector<CellLines> now(n);
            double tallest = 0;
            bool any = false;
            for (size_t i = 0; i < n; ++i) {
                CellLines& r = rest[i];
                // Starts with no lines and takes them from the front while they fit: with a room
                // of 70 and lines of 20, three go on this page and the fourth waits.
                now[i] = {r.lines, r.first, r.first};
                double h = 0;
                while (r.lines && now[i].last < r.last && h + (*r.lines)[now[i].last].height <= room)
                    h += (*r.lines)[now[i].last++].height;
                // A line taller than any page goes where it is.
                if (r.lines && now[i].last == r.first && r.first < r.last && (*r.lines)[r.first].height > room)
                    h += (*r.lines)[now[i].last++].height;
                any = any || now[i].last > now[i].first;
                tallest = std::max(tallest, h);
            }
            if (!any) {
                // Not one line fits: one goes all the same.
                for (size_t i = 0; i < n && !any; ++i)
                    if (rest[i].lines && rest[i].first < rest[i].last) {
                        tallest = (*rest[i].lines)[now[i].last++].height;
                        any = true;
                    }
            }
            // The part is as high as its tallest cell needs, which may be less than the page has
            // left.
            placeRow(t, row, y_, tallest + pad, &now);
            y_ += tallest + pad;
            used_ = true;
            // Becomes the first cell with lines left over; staying at n means the row is done.
            size_t running = n;
            for (size_t i = 0; i < n; ++i) {
                rest[i].first = now[i].last;
                if (running == n && rest[i].lines && rest[i].first < rest[i].last)
                    running = i;
            }
            if (running == n)
                return;
            continueTable(t, heading);
            // The cells before the first that runs on name the row again,
            // the first of them marked; those after it that ended stay empty.
            for (size_t i = 0; i < running; ++i) {
                const Lines* whole = &row.cells[i].lines;
                if (i == 0) {
                    // Laid out once per row and shared by all its further pages. The first cell's
                    // content is still there because measure() keeps it for column 0.
                    if (!marked) {
                        const Cell& c = row.cells[0];
                        d_.extraLines.push_back(layOut(c.content.withMark(QString::fromLatin1(kContinuedMark)), innerWidth(t, c), d_.fonts));
                        marked = &d_.extraLines.back();
                    }
                    whole = marked;
                }
                // A naming cell taller than the room is not repeated.
                rest[i] = heightOf(*whole, 0, whole->size()) <= height_ - y_ - pad ? CellLines{whole, 0, whole->size()} : CellLines{};
            }
            for (size_t i = running + 1; i < n; ++i)
                if (rest[i].lines && rest[i].first >= rest[i].last)
                    rest[i] = {};
        }
    }

    PagedReport::Impl& d_;
    const double height_;
    const double width_;
    double y_ = 0;
    bool used_ = false;
    // The bottom margin of the last block, not yet spent: gap() weighs it against the next top
    // margin.
    double marginBelow_ = 0;
    // The paragraph just placed, when the next block is the table it heads.
    const Paragraph* heading_ = nullptr;
    // The table of the row ruled last, and where its bottom rule lies.
    const Table* ruled_ = nullptr;
    double ruledAt_ = 0;
    std::unordered_map<const Paragraph*, const Paragraph*> continued_;
};

// Makes content of a bare string: tags and entities stay as they are, though white space still
// collapses. An empty string gives one empty line, which keeps its height.
Inline plainText(const QString& text, int font) {
    Inline in;
    in.lines.push_back({{}, font});
    in.append(text, font);
    in.finish();
    return in;
}

}  // namespace

// Sets bodyHeight, so it must run before paginate().
void PagedReport::Impl::layOutHeading(const RenderedReport& report) {
    const int body = fonts.index(kBodyPoints, false);
    const int titleFont = fonts.index(15, true);
    footFont = fonts.index(8, false);
    const double gap = fonts[body].height * 0.8;

    // The extra dot keeps a title that fits on one line; one wider than 45% of the area wraps at
    // that width.
    titleWidth = std::min(fonts.width(titleFont, report.title) + 1, area.width() * 0.45);
    titleLeft = area.width() - titleWidth;
    const double headingWidth = area.width() - titleWidth - gap * 2;
    // A long name first takes a smaller size, down to that of the address,
    // before it wraps.
    double companyPoints = 12;
    // Goes down by half points from 12 to 9 at the least. Half points are exact in binary, so the
    // comparison with kBodyPoints ends on 9 precisely.
    if (!report.heading.isEmpty())
        while (companyPoints > kBodyPoints && fonts.width(fonts.index(companyPoints, true), report.heading.front()) > headingWidth)
            companyPoints -= 0.5;
    heading.clear();
    for (int i = 0; i < report.heading.size(); ++i) {
        const int f = i == 0 ? fonts.index(companyPoints, true) : body;
        for (const VisualLine& line : layOut(plainText(report.heading[i], f), headingWidth, fonts))
            heading.push_back(line);
    }
    title = layOut(plainText(report.title, titleFont), titleWidth, fonts);
    headingHeight = std::max(heightOf(heading, 0, heading.size()), heightOf(title, 0, title.size())) + gap;
    // Puts the rule in the middle of the gap below the heading.
    rule = headingHeight - gap / 2;
    footHeight = fonts[footFont].height + gap;
    printed = QStringLiteral("Printed %1").arg(report.printedOn);
    // A quarter of the area is the least the body gets, however tall the heading, so that the
    // Paginator has a height above zero to work with.
    bodyHeight = std::max(area.height() - headingHeight - footHeight, area.height() * 0.25);
}

void PagedReport::Impl::paginate(ReportProgress* progress) {
    Paginator(*this).run(progress);
}

PagedReport::PagedReport(const RenderedReport& report, const QSizeF& area, ReportProgress* progress) : d_(std::make_unique<Impl>()) {
    d_->area = area;
    // Must stay the first call to the book: it gives the body font index 0, which breakRow uses.
    d_->fonts.index(kBodyPoints, false);
    d_->layOutHeading(report);
    // Each block is measured as soon as it is read.
    const double width = area.width();
    // Progress counts in int, so the position in a longer text is reported as the greatest int at
    // most.
    const int length = static_cast<int>(std::min<qsizetype>(report.html.size(), std::numeric_limits<int>::max()));
    if (progress)
        progress->stage(QStringLiteral("Laying out the pages..."), length);
    size_t count = 0;
    // Measuring in the callback lets a table drop its cells' content before the next block is
    // read, so that it isn't kept beside the laid out lines for the whole report.
    HtmlReader(d_->fonts, d_->blocks, [&](Block& block, qsizetype at) {
        std::visit([&](auto& b) { measure(b, width, d_->fonts); }, block);
        if (progress && ++count % 64 == 0)
            progress->step(static_cast<int>(std::min<qsizetype>(at, length)));
    }).read(report.html);
    if (progress)
        progress->stage(QStringLiteral("Laying out the pages..."), static_cast<int>(d_->blocks.size()));
    // Comes last, as the pages point into blocks that must be complete and measured.
    d_->paginate(progress);
}

// Defined here, with the moves, because the unique_ptr needs the full Impl to destroy it.
PagedReport::~PagedReport() = default;
PagedReport::PagedReport(PagedReport&&) noexcept = default;
PagedReport& PagedReport::operator=(PagedReport&&) noexcept = default;

int PagedReport::pageCount() const { return static_cast<int>(d_->pages.size()); }

QSizeF PagedReport::area() const { return d_->area; }

double PagedReport::bodyHeight() const { return d_->bodyHeight; }

// Lists the body's text alone, placed from the top of the body; heading, title and foot aren't
// among the items. It goes through the same show() as the painter, so the places are those
// painted.
std::vector<PagedReport::PlacedText> PagedReport::texts() const {
    std::vector<PlacedText> out;
    for (size_t p = 0; p < d_->pages.size(); ++p) {
        for (const Placed& item : d_->pages[p].items) {
            d_->show(
                item,
                [&](const VisualLine& line, QPointF origin) {
                    QString text;
                    for (const VisualRun& r : line.runs)
                        text += r.text;
                    out.push_back({static_cast<int>(p), QRectF(origin, QSizeF(line.width, line.height)), text});
                },
                [](const QRectF&, const QColor&) {}, [](const QLineF&, const QColor&) {});
        }
    }
    return out;
}

// Draws in dots of kDotsPerInch, so the painter must already be scaled to its device. index counts
// from 0 and must be below pageCount().
void PagedReport::paintPage(QPainter& p, int index) const {
    const Impl& d = *d_;
    const Page& page = d.pages[static_cast<size_t>(index)];
    int current = -1;
    const auto drawLine = [&](const VisualLine& line, QPointF origin) {
        for (const VisualRun& r : line.runs) {
            // The ascent is the line's, not the run's own, which puts runs of different sizes on
            // one baseline.
            const QPointF baseline(origin.x() + r.x, origin.y() + line.ascent);
            // Draws the remembered glyphs where there are some; otherwise drawText lets Qt look
            // for the missing characters in another font.
            if (const auto& glyphs = d.glyphs.glyphs(d.fonts[r.font].font, r.font, r.text)) {
                p.drawGlyphRun(baseline, *glyphs);
                continue;
            }
            if (r.font != current) {
                p.setFont(d.fonts[r.font].font);
                current = r.font;
            }
            p.drawText(baseline, r.text);
        }
    };
    p.setPen(Qt::black);

    // Heading: the dealer on the left, the report's title on the right.
    double y = 0;
    for (const VisualLine& line : d.heading) {
        drawLine(line, QPointF(0, y));
        y += line.height;
    }
    y = 0;
    for (const VisualLine& line : d.title) {
        drawLine(line, QPointF(alignedX(HAlign::Right, d.titleLeft, d.titleWidth, line.width), y));
        y += line.height;
    }
    p.setPen(QPen(Qt::black, std::max(kDotsPerPx, kDotsPerInch / 150.0)));
    p.drawLine(QPointF(0, d.rule), QPointF(d.area.width(), d.rule));
    p.setPen(Qt::black);

    // The body, below the heading: the shading, the text over it, the rules
    // over both, one stroke per colour.
    p.save();
    // Items are placed from the top of the body, so the painter is moved there until restore().
    p.translate(0, d.headingHeight);
    const auto none = [](const auto&, const auto&) {};
    for (const Placed& item : page.items)
        d.show(item, none, [&](const QRectF& rect, const QColor& color) { p.fillRect(rect, color); }, none);
    std::vector<std::pair<QRgb, std::vector<QLineF>>> rules;
    for (const Placed& item : page.items)
        d.show(item, drawLine, none, [&](const QLineF& line, const QColor& color) {
            // Grouped by colour, so that tables ruled alike end up in one drawLines call.
            auto it = std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.first == color.rgb(); });
            if (it == rules.end())
                it = rules.insert(rules.end(), {color.rgb(), {}});
            it->second.push_back(line);
        });
    for (const auto& [color, lines] : rules) {
        p.setPen(QPen(QColor(color), kDotsPerPx));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    p.restore();

    // The foot: the date printed and the page.
    const auto& foot = d.fonts[d.footFont];
    p.setPen(Qt::black);
    // restore() has brought back the font from before the body, so the foot sets its own.
    p.setFont(foot.font);
    current = d.footFont;
    // Puts the foot's line right at the bottom edge of the area.
    const double baseline = d.area.height() - foot.height + foot.ascent;
    p.drawText(QPointF(0, baseline), d.printed);
    const QString pageText = QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount());
    p.drawText(QPointF(d.area.width() - foot.metrics.horizontalAdvance(pageText), baseline), pageText);
}

namespace {

// Qt's PDF writer (a printer's too) takes buffers of some ten megabytes for
// every page it compresses and gives them back at once. With the
// allocator's default thresholds each page maps them anew and faults them
// in, which costs more than drawing the page; memory given back stays with
// the process instead.
void keepWriterBuffers() {
    // The settings hold for the whole process, so they are made once, however many reports are
    // printed.
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks below 32 MiB then come from the heap instead of a mapping each, and up to 64 MiB
        // left free at its top stay with the process for the next page.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
}

}  // namespace

void PagedReport::paint(QPrinter& printer, ReportProgress* progress) const { paintPages(printer, printer.resolution(), progress); }

void PagedReport::paint(QPdfWriter& writer, ReportProgress* progress) const { paintPages(writer, writer.resolution(), progress); }

// A device that can't start, turn a page or finish is reported by an exception, so a normal return
// means that the painter ended without an error.
void PagedReport::paintPages(QPagedPaintDevice& device, int resolution, ReportProgress* progress) const {
    keepWriterBuffers();
    // An earlier painting may have run on another thread, whose raw fonts can't be used on this
    // one.
    d_->glyphs.clear();
    QPainter p;
    if (!p.begin(&device))
        throw std::runtime_error("The printer could not start the report.");
    const double scale = resolution / kDotsPerInch;
    const int pages = pageCount();
    if (progress)
        progress->stage(QStringLiteral("Printing page %1 of %2..."), pages);
    for (int page = 0; page < pages; ++page) {
        if (progress) {
            // A step may throw. The painter is ended before the exception goes on, as it is when a
            // new page fails.
            try {
                progress->step(page + 1);
            } catch (...) {
                p.end();
                throw;
            }
        }
        // begin() has already opened the first page, so a new one is asked for from the second on.
        if (page > 0 && !device.newPage()) {
            p.end();
            throw std::runtime_error("The printer could not start a new page.");
        }
        // The scale is undone after each page, or it would multiply from page to page.
        p.save();
        p.scale(scale, scale);
        paintPage(p, page);
        p.restore();
    }
    // The writer's last part (the fonts, the index of the document's parts)
    // is written now.
    if (progress)
        progress->stage(QStringLiteral("Finishing the document..."));
    if (!p.end())
        throw std::runtime_error("The printer could not finish the report.");
}

// Brings the paint rectangle from the printer's pixels to the layout's dots, the reverse of the
// scale in paintPages: 9000 pixels at 1200 per inch are 7.5 inches, so 7.5 * kDotsPerInch.
QSizeF paintArea(const QPrinter& printer) {
    const double resolution = printer.resolution();
    return QSizeF(printer.pageLayout().paintRectPixels(static_cast<int>(resolution)).size()) * (kDotsPerInch / resolution);
}

}  // namespace plankora::reports
