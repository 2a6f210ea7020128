#include "ReportRunner.h"

#include "PageFlow.h"
#include "PreviewKeys.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"
#include "core/text/NumberRules.h"

#include <kainjow/mustache.hpp>

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace plankora::reports {

namespace mu = kainjow::mustache;

namespace {

// A value as the report prints it.
QString textOf(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    case QMetaType::Double:
    case QMetaType::Float:
        return singleText(v.toFloat());
    case QMetaType::QDate:
        return shortDateText(v.toDate());
    case QMetaType::QDateTime:
        return shortDateText(v.toDateTime().date());
    default:
        return v.toString();
    }
}

// A name Mustache can look up: letters, digits and "_".
std::string safeName(const QString& column) {
    QString s = column;
    for (QChar& c : s)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return s.toStdString();
}

// Text keeps its line breaks, tabs and runs of blanks.
std::string escapeText(const std::string& raw) {
    QString s = QString::fromStdString(raw).toHtmlEscaped();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    s.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    s.replace(QLatin1Char('\r'), QStringLiteral("<br/>"));
    // A run of blanks (a tab counts four) keeps its width and may break a
    // line only at its end, so that no line begins with blanks.
    static const QRegularExpression run(QStringLiteral("[ \t]*\t[ \t]*| {2,}"));
    QString out;
    qsizetype from = 0;
    for (auto it = run.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(s).mid(from, m.capturedStart() - from);
        qsizetype width = 0;
        for (const QChar c : m.capturedView())
            width += c == QLatin1Char('\t') ? 4 : 1;
        out += QStringLiteral("&nbsp;").repeated(width - 1) + QLatin1Char(' ');
        from = m.capturedEnd();
    }
    out += QStringView(s).mid(from);
    return out.toStdString();
}

int compareValues(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    const bool numeric = a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString;
    if (numeric && okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

struct Rows {
    QStringList columns;
    std::vector<QVariantList> rows;
};

// The canonical name of a work table of the print database; templates may
// name no other.
QString printTable(const QString& name, const QString& templateName) {
    for (const QString& known : schema::printTableNames())
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return known;
    throw TemplateError(QStringLiteral("%1: \"%2\" is no table of the print database").arg(templateName, name));
}

Rows readRows(db::Database& print, const QString& table) {
    Rows r;
    auto rs = print.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)), {},
                                  db::RecordsetType::Snapshot);
    r.columns = rs.fieldNames();
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        for (int i = 0; i < r.columns.size(); ++i)
            row << rs.value(i);
        r.rows.push_back(row);
    }
    return r;
}

int columnIndex(const Rows& r, const QString& column, const QString& where) {
    for (int i = 0; i < r.columns.size(); ++i)
        if (r.columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    throw TemplateError(QStringLiteral("%1: the table has no column \"%2\"").arg(where, column));
}

mu::data rowObject(const Rows& r, const QVariantList& row) {
    mu::data o{mu::data::type::object};
    for (int i = 0; i < r.columns.size(); ++i) {
        const QString text = printedText(textOf(row[i]));
        o.set(r.columns[i].toStdString(), text.toStdString());
        o.set(safeName(r.columns[i]), text.toStdString());
        // For sections that show only when a column holds something.
        const bool has = row[i].typeId() == QMetaType::Bool ? row[i].toBool() : !text.trimmed().isEmpty();
        o.set("has_" + safeName(r.columns[i]), has ? mu::data::type::bool_true : mu::data::type::bool_false);
    }
    return o;
}

}  // namespace

QString printedText(const QString& value) {
    // Blanks inside a length: after a number, a foot or inch mark or the
    // closing bracket of a piece count or a label, before a number or a
    // bracket; and between a number and its metric unit. The blank after a
    // fall's mark ("(R)", "(S)", "(W)") parts two shares of a fall, and a
    // line may break there.
    static const QRegularExpression insideLength(
        QStringLiteral(R"((?:(?<=[0-9'"])|(?<=\))(?<!\([RSW]\))) (?=[0-9(])|(?<=[0-9]) (?=(?:mm|cm|m|km)\b))"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = value;
    // Blanks and line ends around a value (the separator after the last of
    // a list of lengths) would print as a blank line at the end of a cell.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    text = text.mid(begin, end - begin);
    text.replace(insideLength, QString(QChar::Nbsp));
    return text;
}

RenderedReport renderReport(const ReportTemplate& tmpl, db::Database& print, const QString& title) {
    RenderedReport out;
    out.title = title.isEmpty() ? tmpl.title : title;
    out.landscape = tmpl.landscape;
    out.printedOn = shortDateText(QDate::currentDate());

    mu::data data{mu::data::type::object};
    data.set("title", out.title.toStdString());
    data.set("printed", out.printedOn.toStdString());

    // The dealer's heading.
    {
        const Rows info = readRows(print, QStringLiteral("OperatorInfo"));
        if (!info.rows.empty()) {
            data.set("company", rowObject(info, info.rows.front()));
            for (const QVariant& v : info.rows.front())
                if (!v.toString().trimmed().isEmpty())
                    out.heading << v.toString();
        }
    }

    // Every section's rows, read and sorted first; nested ones are then
    // hung under their parent's rows.
    struct Section {
        const DataSection* def;
        Rows rows;
        int group = -1;
        int link = -1;        // the link column of a nested section
        int parentLink = -1;  // the same column in the parent's rows
    };
    std::vector<Section> sections;
    for (const DataSection& def : tmpl.sections) {
        const QString where = QStringLiteral("%1, section %2").arg(tmpl.fileName, def.name);
        Section sec{&def, readRows(print, printTable(def.table, tmpl.fileName))};
        std::vector<std::pair<int, bool>> keys;
        for (const SortKey& k : def.sort)
            keys.emplace_back(columnIndex(sec.rows, k.column, where), k.descending);
        std::stable_sort(sec.rows.rows.begin(), sec.rows.rows.end(), [&](const QVariantList& a, const QVariantList& b) {
            for (const auto& [index, descending] : keys) {
                const int c = compareValues(a[index], b[index]);
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return false;
        });
        if (!def.group.isEmpty())
            sec.group = columnIndex(sec.rows, def.group, where);
        if (!def.parent.isEmpty()) {
            sec.link = columnIndex(sec.rows, def.link, where);
            for (const Section& parent : sections)
                if (parent.def->name.compare(def.parent, Qt::CaseInsensitive) == 0)
                    sec.parentLink = columnIndex(parent.rows, def.link, where);
        }
        sections.push_back(std::move(sec));
    }

    // The list of a section's rows (all, or those that match a parent row),
    // grouped where the template says so.
    std::function<mu::data(size_t, const QVariant*)> listOf;
    std::function<mu::data(size_t, const QVariantList&)> objectOf = [&](size_t index, const QVariantList& row) {
        mu::data o = rowObject(sections[index].rows, row);
        for (size_t child = 0; child < sections.size(); ++child) {
            if (sections[child].def->parent.compare(sections[index].def->name, Qt::CaseInsensitive) != 0)
                continue;
            mu::data list = listOf(child, &row[sections[child].parentLink]);
            const std::string name = sections[child].def->name.toStdString();
            o.set("has_" + safeName(sections[child].def->name), list.list_value().empty() ? mu::data::type::bool_false : mu::data::type::bool_true);
            o.set(name, list);
        }
        return o;
    };
    // Marks the members of a list being built (as objects) first and last.
    auto markEnds = [](std::vector<mu::data>& items) {
        mu::data list{mu::data::type::list};
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].set("is_first", i == 0 ? mu::data::type::bool_true : mu::data::type::bool_false);
            items[i].set("is_last", i + 1 == items.size() ? mu::data::type::bool_true : mu::data::type::bool_false);
            list.push_back(items[i]);
        }
        return list;
    };
    listOf = [&](size_t index, const QVariant* linkValue) {
        const Section& sec = sections[index];
        std::vector<const QVariantList*> rows;
        for (const QVariantList& row : sec.rows.rows)
            if (!linkValue || compareValues(row[sec.link], *linkValue) == 0)
                rows.push_back(&row);
        std::vector<mu::data> items;
        if (sec.group < 0) {
            for (const QVariantList* row : rows)
                items.push_back(objectOf(index, *row));
        } else {
            size_t i = 0;
            while (i < rows.size()) {
                mu::data group = objectOf(index, *rows[i]);
                std::vector<mu::data> members;
                size_t j = i;
                for (; j < rows.size() && compareValues((*rows[j])[sec.group], (*rows[i])[sec.group]) == 0; ++j)
                    members.push_back(objectOf(index, *rows[j]));
                group.set("rows", markEnds(members));
                group.set("count", std::to_string(j - i));
                items.push_back(std::move(group));
                i = j;
            }
        }
        return markEnds(items);
    };
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!sections[i].def->parent.isEmpty())
            continue;
        const QString& name = sections[i].def->name;
        data.set(name.toStdString(), listOf(i, nullptr));
        data.set("has_" + safeName(name), sections[i].rows.rows.empty() ? mu::data::type::bool_false : mu::data::type::bool_true);
        // A list worth a table only when it holds more than one row (a legend).
        data.set("several_" + safeName(name), sections[i].rows.rows.size() > 1 ? mu::data::type::bool_true : mu::data::type::bool_false);
        data.set(safeName(name) + "_count", std::to_string(sections[i].rows.rows.size()));
    }

    mu::mustache m(tmpl.body.toStdString());
    if (!m.is_valid())
        throw TemplateError(QStringLiteral("%1: %2").arg(tmpl.fileName, QString::fromStdString(m.error_message())));
    m.set_custom_escape(escapeText);
    out.html = QString::fromStdString(m.render(data));
    if (!m.is_valid())
        throw TemplateError(QStringLiteral("%1: %2").arg(tmpl.fileName, QString::fromStdString(m.error_message())));
    return out;
}

void paintReport(const RenderedReport& report, QPrinter& printer) {
    QPainter p;
    if (!p.begin(&printer))
        throw std::runtime_error("The printer could not start the report.");
    const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());

    QFont body(QStringLiteral("DejaVu Sans"), 9);
    QFont bold(body);
    bold.setBold(true);
    QFont companyFont(body);
    companyFont.setPointSizeF(12);
    companyFont.setBold(true);
    QFont titleFont(body);
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    QFont small(body);
    small.setPointSizeF(8);

    const QFontMetricsF lineMetrics(body, &printer);
    const QFontMetricsF smallMetrics(small, &printer);
    const double gap = lineMetrics.height() * 0.8;

    // Heading: the dealer on the left, whole, wrapped when the name or an
    // address line is longer than the room beside the report's title.
    const double titleWidth =
        std::min(QFontMetricsF(titleFont, &printer).horizontalAdvance(report.title) + 1, area.width() * 0.45);
    const double headingWidth = area.width() - titleWidth - gap * 2;
    struct HeadingLine {
        const QFont* font;
        QString text;
        double height;
    };
    // A long name first takes a smaller size, down to that of the address,
    // before it wraps.
    if (!report.heading.isEmpty()) {
        while (companyFont.pointSizeF() > body.pointSizeF() &&
               QFontMetricsF(companyFont, &printer).horizontalAdvance(report.heading.front()) > headingWidth)
            companyFont.setPointSizeF(companyFont.pointSizeF() - 0.5);
    }
    std::vector<HeadingLine> headingLines;
    double headingHeight = 0;
    for (int i = 0; i < report.heading.size(); ++i) {
        const QFont& f = i == 0 ? companyFont : body;
        const double h = QFontMetricsF(f, &printer)
                             .boundingRect(QRectF(0, 0, headingWidth, 1e9), Qt::AlignLeft | Qt::TextWordWrap, report.heading[i])
                             .height();
        headingLines.push_back({&f, report.heading[i], h});
        headingHeight += h;
    }
    const double titleHeight = QFontMetricsF(titleFont, &printer)
                                   .boundingRect(QRectF(0, 0, titleWidth, 1e9), Qt::AlignRight | Qt::TextWordWrap, report.title)
                                   .height();
    headingHeight = std::max(headingHeight, titleHeight) + gap;
    const double footerHeight = smallMetrics.height() + gap;
    const double bodyHeight = area.height() - headingHeight - footerHeight;

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDefaultFont(body);
    doc.setDocumentMargin(0);
    doc.setHtml(report.html);
    doc.setPageSize(QSizeF(area.width(), bodyHeight));
    keepRowsWhole(doc);
    const int pages = std::max(1, doc.pageCount());

    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            printer.newPage();
        // Heading: the dealer on the left, the report's title on the right.
        double y = 0;
        for (const HeadingLine& line : headingLines) {
            p.setFont(*line.font);
            p.drawText(QRectF(0, y, headingWidth, line.height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line.text);
            y += line.height;
        }
        p.setFont(titleFont);
        p.drawText(QRectF(area.width() - titleWidth, 0, titleWidth, headingHeight - gap),
                   Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, report.title);
        p.setPen(QPen(Qt::black, std::max(1.0, printer.resolution() / 150.0)));
        p.drawLine(QPointF(0, headingHeight - gap / 2), QPointF(area.width(), headingHeight - gap / 2));

        p.save();
        p.translate(0, headingHeight - page * bodyHeight);
        const QRectF clip(0, page * bodyHeight, area.width(), bodyHeight);
        p.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        doc.documentLayout()->draw(&p, ctx);
        p.restore();

        p.setFont(small);
        const QRectF foot(0, area.height() - smallMetrics.height(), area.width(), smallMetrics.height());
        p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Printed %1").arg(report.printedOn));
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
    p.end();
}

QPageSize defaultPageSize() {
    const auto territory = QLocale().territory();
    if (territory == QLocale::UnitedStates || territory == QLocale::Canada)
        return QPageSize(QPageSize::Letter);
    return QPageSize(QPageSize::A4);
}

void writePdf(const RenderedReport& report, const QString& path, const QPageSize& pageSize) {
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partial);
        printer.setPageSize(pageSize);
        printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setDocName(report.title);
        printer.setCreator(QStringLiteral("Plankora"));
        try {
            paintReport(report, printer);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw std::runtime_error(QStringLiteral("The PDF file %1 could not be written.").arg(path).toStdString());
    }
}

void TemplateReportRunner::run(const ReportJob& job) {
    const ReportTemplate tmpl = ReportTemplate::load(job.templatePath);
    RenderedReport report;
    {
        db::Database print = schema::openDatabase(schema::Kind::Print, job.printDatabasePath);
        report = renderReport(tmpl, print, job.title);
        print.close();
    }
    const QPageSize size = pageSize_ ? *pageSize_ : defaultPageSize();
    switch (job.destination) {
    case ReportDestination::PdfFile:
        writePdf(report, job.pdfPath, size);
        return;
    case ReportDestination::Printer: {
        if (QPrinterInfo::availablePrinters().isEmpty())
            throw std::runtime_error("No printer is set up on this computer. Use Print Preview to save the report as a PDF file.");
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(size);
        printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setDocName(report.title);
        paintReport(report, printer);
        return;
    }
    case ReportDestination::Preview: {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(size);
        printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setDocName(report.title);
        QPrintPreviewDialog preview(&printer, parent_);
        preview.setWindowTitle(report.title);
        // The tool bar's two boxes, which carry no label: the zoom and the page.
        for (QComboBox* zoom : preview.findChildren<QComboBox*>()) {
            zoom->setAccessibleName(QStringLiteral("Zoom"));
            if (zoom->lineEdit())
                zoom->lineEdit()->setAccessibleName(QStringLiteral("Zoom"));
        }
        for (QLineEdit* page : preview.findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(page->parentWidget()))
                page->setAccessibleName(QStringLiteral("Page"));
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&report](QPrinter* target) {
                             try {
                                 paintReport(report, *target);
                             } catch (const std::exception&) {
                                 // The preview stays empty; the run goes on.
                             }
                         });
        offerCommandsByKeys(preview);
        preview.setWindowState(Qt::WindowMaximized);
        preview.exec();
        return;
    }
    }
}

}  // namespace plankora::reports
