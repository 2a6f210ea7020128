// A template's body filled with the print database's rows: the Mustache
// the templates are written in (variables, sections, inverted sections,
// comments), read once and rendered straight from the rows. A value is made
// text only where the body prints it, and nested rows are found by their
// link through an index, so the work grows with the rows.

#include "ReportRunner.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"
#include "core/text/NumberRules.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <variant>

namespace plankora::reports {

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
QString safeName(const QString& column) {
    QString s = column;
    for (QChar& c : s)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return s;
}

// Text keeps its line breaks, tabs and runs of blanks.
void appendEscaped(QString& out, const QString& raw) {
    QString s = raw.toHtmlEscaped();
    if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'))) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
        s.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        s.replace(QLatin1Char('\r'), QStringLiteral("<br/>"));
    }
    if (!s.contains(QLatin1Char('\t')) && !s.contains(QLatin1String("  "))) {
        out += s;
        return;
    }
    // A run of blanks (a tab counts four) keeps its width and may break a
    // line only at its end, so that no line begins with blanks.
    static const QRegularExpression run(QStringLiteral("[ \t]*\t[ \t]*| {2,}"));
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
}

int compareValues(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return QString::compare(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData()),
                                Qt::CaseInsensitive);
    if (a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

// The key under which compareValues finds two values equal (a link).
QString linkKey(const QVariant& v) {
    if (v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok && v.typeId() != QMetaType::QString)
        return QString::number(d, 'g', 17);
    return v.toString().toCaseFolded();
}

// Whether a value counts as given: a true flag, a number other than 0, a
// text with more than blanks.
bool holdsValue(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0;
    default:
        return !v.toString().trimmed().isEmpty();
    }
}

// A value a section shows for: a true flag, or a text with more than blanks.
bool hasText(const QVariant& v) { return v.typeId() == QMetaType::Bool ? v.toBool() : !textOf(v).trimmed().isEmpty(); }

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

Rows readRows(db::Database& print, const QString& table, ReportProgress* progress) {
    Rows r;
    auto rs = print.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)), {},
                                  db::RecordsetType::Snapshot);
    r.columns = rs.fieldNames();
    for (; !rs.eof(); rs.moveNext()) {
        if (progress && r.rows.size() % 512 == 0)
            progress->check();
        QVariantList row;
        row.reserve(r.columns.size());
        for (int i = 0; i < r.columns.size(); ++i)
            row << rs.value(i);
        r.rows.push_back(std::move(row));
    }
    return r;
}

int columnIndex(const Rows& r, const QString& column, const QString& where) {
    for (int i = 0; i < r.columns.size(); ++i)
        if (r.columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    throw TemplateError(QStringLiteral("%1: the table has no column \"%2\"").arg(where, column));
}

// ---------------------------------------------------------------------------
// The template's body, read into a tree of tags.

struct Node {
    enum class Kind { Text, Variable, Raw, Section, Inverted };
    Kind kind = Kind::Text;
    QString text;          // Text: the text; otherwise the name
    QStringList path;      // the name split at its dots
    std::vector<Node> children;
};

class BodyReader {
public:
    BodyReader(const QString& body, const QString& where) : body_(body), where_(where) {}

    std::vector<Node> read() {
        std::vector<Node> root;
        std::vector<std::vector<Node>*> open{&root};
        std::vector<QString> names;
        qsizetype i = 0;
        const qsizetype n = body_.size();
        while (i < n) {
            const qsizetype tag = body_.indexOf(QLatin1String("{{"), i);
            if (tag < 0) {
                addText(*open.back(), body_.mid(i));
                break;
            }
            const bool triple = body_.mid(tag, 3) == QLatin1String("{{{");
            const qsizetype close = body_.indexOf(triple ? QLatin1String("}}}") : QLatin1String("}}"), tag + 2);
            if (close < 0)
                fail(QStringLiteral("a tag is not closed"));
            QString inside = body_.mid(tag + (triple ? 3 : 2), close - tag - (triple ? 3 : 2)).trimmed();
            qsizetype after = close + (triple ? 3 : 2);
            QChar sigil = triple ? QLatin1Char('&') : (inside.isEmpty() ? QChar() : inside.front());
            if (!triple && (sigil == u'#' || sigil == u'^' || sigil == u'/' || sigil == u'!' || sigil == u'&' || sigil == u'>' ||
                            sigil == u'='))
                inside = inside.mid(1).trimmed();
            else if (!triple)
                sigil = QChar();
            if (sigil == u'>' || sigil == u'=')
                fail(QStringLiteral("partials and new delimiters are not supported"));

            // A section, inverted section, end or comment alone on its line
            // takes the line with it.
            qsizetype textEnd = tag;
            const bool block = sigil == u'#' || sigil == u'^' || sigil == u'/' || sigil == u'!';
            if (block) {
                qsizetype lineStart = tag;
                while (lineStart > i && (body_[lineStart - 1] == u' ' || body_[lineStart - 1] == u'\t'))
                    --lineStart;
                const bool atLineStart = lineStart == 0 || body_[lineStart - 1] == u'\n';
                qsizetype lineEnd = after;
                while (lineEnd < n && (body_[lineEnd] == u' ' || body_[lineEnd] == u'\t'))
                    ++lineEnd;
                const bool atLineEnd = lineEnd == n || body_[lineEnd] == u'\n' || body_.mid(lineEnd, 2) == QLatin1String("\r\n");
                if (atLineStart && atLineEnd) {
                    textEnd = lineStart;
                    after = lineEnd == n ? n : lineEnd + (body_[lineEnd] == u'\r' ? 2 : 1);
                }
            }
            addText(*open.back(), body_.mid(i, textEnd - i));
            i = after;

            if (sigil == u'!')
                continue;
            if (inside.isEmpty())
                fail(QStringLiteral("a tag has no name"));
            if (sigil == u'#' || sigil == u'^') {
                Node section;
                section.kind = sigil == u'#' ? Node::Kind::Section : Node::Kind::Inverted;
                section.text = inside;
                section.path = inside.split(QLatin1Char('.'));
                open.back()->push_back(std::move(section));
                open.push_back(&open.back()->back().children);
                names.push_back(inside);
            } else if (sigil == u'/') {
                if (names.empty() || names.back() != inside)
                    fail(names.empty() ? QStringLiteral("\"%1\" is closed but was never opened").arg(inside)
                                       : QStringLiteral("\"%1\" is closed where \"%2\" is open").arg(inside, names.back()));
                names.pop_back();
                open.pop_back();
            } else {
                Node variable;
                variable.kind = sigil == u'&' ? Node::Kind::Raw : Node::Kind::Variable;
                variable.text = inside;
                variable.path = inside.split(QLatin1Char('.'));
                open.back()->push_back(std::move(variable));
            }
        }
        if (!names.empty())
            fail(QStringLiteral("\"%1\" is never closed").arg(names.back()));
        return root;
    }

private:
    static void addText(std::vector<Node>& into, const QString& text) {
        if (text.isEmpty())
            return;
        if (!into.empty() && into.back().kind == Node::Kind::Text)
            into.back().text += text;
        else
            into.push_back({Node::Kind::Text, text, {}, {}});
    }
    [[noreturn]] void fail(const QString& what) const { throw TemplateError(QStringLiteral("%1: %2").arg(where_, what)); }

    const QString& body_;
    const QString& where_;
};

// ---------------------------------------------------------------------------
// The rows a body reads, and where the names it uses are found.

struct Section {
    const DataSection* def = nullptr;
    Rows rows;
    QHash<QString, int> names;  // column by its name and its safe name
    int group = -1;
    int link = -1;        // the link column of a nested section
    int parentLink = -1;  // the same column in the parent's rows
    std::vector<size_t> children;
    // A nested section's rows by the value of their link, in order.
    QHash<QString, std::shared_ptr<const std::vector<int>>> byLink;
    std::shared_ptr<const std::vector<int>> all;

    void nameColumns() {
        for (int i = 0; i < rows.columns.size(); ++i) {
            names.insert(rows.columns[i], i);
            names.insert(safeName(rows.columns[i]), i);
        }
    }
    int column(const QString& name) const { return names.value(name, -1); }
};

// Where a name is looked up: the report as a whole, a row, or a group of
// rows (which answers for its first row as well).
struct Context {
    enum class Kind { Report, Row, Group } kind = Kind::Report;
    const Section* section = nullptr;
    const QVariantList* row = nullptr;  // Row, Group: the (first) row
    std::shared_ptr<const std::vector<int>> rows;
    size_t begin = 0, end = 0;  // Group: its rows in `rows`
    size_t position = 0, count = 0;  // in its list
};

struct Value {
    enum class Kind { Missing, False, True, Text, List, Object } kind = Kind::Missing;
    QString text;
    // List: rows of a section, grouped where the section groups them
    // (a group's "rows" are not).
    const Section* section = nullptr;
    std::shared_ptr<const std::vector<int>> rows;
    size_t begin = 0, end = 0;
    bool grouped = false;
    Context object;

    static Value flag(bool on) { return {on ? Kind::True : Kind::False, {}, nullptr, {}, 0, 0, false, {}}; }
    static Value ofText(const QString& t) { return {Kind::Text, t, nullptr, {}, 0, 0, false, {}}; }
    bool empty() const { return kind == Kind::List ? begin >= end : false; }
};

class BodyWriter {
public:
    BodyWriter(std::vector<Section>& sections, const RenderedReport& report, const Rows& company, ReportProgress* progress)
        : sections_(sections), report_(report), company_(company), progress_(progress) {
        if (!company_.rows.empty()) {
            companySection_.rows = company_;
            companySection_.nameColumns();
        }
    }

    QString write(const std::vector<Node>& body) {
        QString out;
        std::vector<Context> stack{Context{}};
        render(body, stack, out);
        return out;
    }

private:
    void render(const std::vector<Node>& nodes, std::vector<Context>& stack, QString& out) {
        for (const Node& node : nodes) {
            switch (node.kind) {
            case Node::Kind::Text:
                out += node.text;
                break;
            case Node::Kind::Variable:
            case Node::Kind::Raw: {
                const Value v = find(node.path, stack);
                const QString text = v.kind == Value::Kind::Text    ? v.text
                                     : v.kind == Value::Kind::True  ? QStringLiteral("true")
                                     : v.kind == Value::Kind::False ? QStringLiteral("false")
                                                                    : QString();
                if (node.kind == Node::Kind::Raw)
                    out += text;
                else
                    appendEscaped(out, text);
                break;
            }
            case Node::Kind::Section:
            case Node::Kind::Inverted: {
                const Value v = find(node.path, stack);
                const bool shown = v.kind == Value::Kind::True || (v.kind == Value::Kind::Text && !v.text.isEmpty()) ||
                                   v.kind == Value::Kind::Object || (v.kind == Value::Kind::List && !v.empty());
                if (node.kind == Node::Kind::Inverted) {
                    if (!shown)
                        render(node.children, stack, out);
                } else if (v.kind == Value::Kind::List) {
                    each(v, [&](const Context& item) {
                        stack.push_back(item);
                        render(node.children, stack, out);
                        stack.pop_back();
                    });
                } else if (v.kind == Value::Kind::Object) {
                    stack.push_back(v.object);
                    render(node.children, stack, out);
                    stack.pop_back();
                } else if (shown) {
                    render(node.children, stack, out);
                }
                break;
            }
            }
        }
    }

    // The members of a list: rows, or groups of rows.
    template <typename F>
    void each(const Value& list, F&& f) {
        const Section& s = *list.section;
        const std::vector<int>& rows = *list.rows;
        if (!list.grouped || s.group < 0) {
            const size_t count = list.end - list.begin;
            for (size_t k = list.begin; k < list.end; ++k) {
                if (progress_ && ++steps_ % 256 == 0)
                    progress_->check();
                f(Context{Context::Kind::Row, &s, &s.rows.rows[static_cast<size_t>(rows[k])], list.rows, 0, 0, k - list.begin, count});
            }
            return;
        }
        std::vector<std::pair<size_t, size_t>> groups;
        for (size_t k = list.begin; k < list.end;) {
            size_t j = k + 1;
            const QVariant& first = s.rows.rows[static_cast<size_t>(rows[k])][s.group];
            while (j < list.end && compareValues(s.rows.rows[static_cast<size_t>(rows[j])][s.group], first) == 0)
                ++j;
            groups.emplace_back(k, j);
            k = j;
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            if (progress_ && ++steps_ % 256 == 0)
                progress_->check();
            const auto [b, e] = groups[g];
            f(Context{Context::Kind::Group, &s, &s.rows.rows[static_cast<size_t>(rows[b])], list.rows, b, e, g, groups.size()});
        }
    }

    Value find(const QStringList& path, const std::vector<Context>& stack) {
        Value v;
        for (size_t i = stack.size(); i-- > 0;) {
            v = lookUp(stack[i], path.front());
            if (v.kind != Value::Kind::Missing)
                break;
        }
        for (qsizetype p = 1; p < path.size(); ++p) {
            if (v.kind != Value::Kind::Object)
                return {};
            v = lookUp(v.object, path[p]);
        }
        return v;
    }

    Value list(const Section& s, std::shared_ptr<const std::vector<int>> rows, bool grouped) {
        Value v;
        v.kind = Value::Kind::List;
        v.section = &s;
        v.begin = 0;
        v.end = rows ? rows->size() : 0;
        v.rows = rows ? std::move(rows) : std::make_shared<const std::vector<int>>();
        v.grouped = grouped;
        return v;
    }

    Value lookUp(const Context& c, const QString& name) {
        if (c.kind == Context::Kind::Report)
            return lookUpReport(name);
        const Section& s = *c.section;
        const size_t position = c.position, count = c.count;
        if (name == QLatin1String("is_first"))
            return Value::flag(position == 0);
        if (name == QLatin1String("is_last"))
            return Value::flag(position + 1 == count);
        if (c.kind == Context::Kind::Group) {
            if (name == QLatin1String("rows")) {
                Value v = list(s, c.rows, false);
                v.begin = c.begin;
                v.end = c.end;
                return v;
            }
            if (name == QLatin1String("count"))
                return Value::ofText(QString::number(c.end - c.begin));
            // What the group's rows hold, for headings that fit them.
            const bool any = name.startsWith(QLatin1String("any_")), all = name.startsWith(QLatin1String("all_"));
            if (any || all) {
                const int column = s.column(name.mid(4));
                if (column >= 0) {
                    bool some = false, every = true;
                    for (size_t k = c.begin; k < c.end; ++k) {
                        const bool held = holdsValue(s.rows.rows[static_cast<size_t>((*c.rows)[k])][column]);
                        some = some || held;
                        every = every && held;
                    }
                    return Value::flag(any ? some : every);
                }
            }
        }
        const QVariantList& row = *c.row;
        if (const int column = s.column(name); column >= 0)
            return Value::ofText(printedText(textOf(row[column])));
        for (const size_t child : s.children) {
            const Section& nested = sections_[child];
            const QString& childName = nested.def->name;
            const bool has = name.startsWith(QLatin1String("has_")) && QStringView(name).mid(4) == safeName(childName);
            if (name != childName && !has)
                continue;
            Value v = list(nested, nested.byLink.value(linkKey(row[nested.parentLink])), true);
            return has ? Value::flag(!v.empty()) : v;
        }
        if (name.startsWith(QLatin1String("has_")))
            if (const int column = s.column(name.mid(4)); column >= 0)
                return Value::flag(hasText(row[column]));
        return {};
    }

    Value lookUpReport(const QString& name) {
        if (name == QLatin1String("title"))
            return Value::ofText(report_.title);
        if (name == QLatin1String("printed"))
            return Value::ofText(report_.printedOn);
        if (name == QLatin1String("company")) {
            if (company_.rows.empty())
                return {};
            Value v;
            v.kind = Value::Kind::Object;
            v.object = Context{Context::Kind::Row, &companySection_, &company_.rows.front(), nullptr, 0, 0, 0, 1};
            return v;
        }
        for (const Section& s : sections_) {
            if (!s.def->parent.isEmpty())
                continue;
            const QString safe = safeName(s.def->name);
            if (name == s.def->name)
                return list(s, s.all, true);
            if (name == QLatin1String("has_") + safe)
                return Value::flag(!s.rows.rows.empty());
            // A list worth a table only when it holds more than one row (a legend).
            if (name == QLatin1String("several_") + safe)
                return Value::flag(s.rows.rows.size() > 1);
            if (name == safe + QLatin1String("_count"))
                return Value::ofText(QString::number(s.rows.rows.size()));
        }
        return {};
    }

    std::vector<Section>& sections_;
    const RenderedReport& report_;
    const Rows& company_;
    Section companySection_;
    ReportProgress* progress_;
    size_t steps_ = 0;
};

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
    if (begin > 0 || end < text.size())
        text = text.mid(begin, end - begin);
    if (text.contains(QLatin1Char(' ')))
        text.replace(insideLength, QString(QChar::Nbsp));
    return text;
}

RenderedReport renderReport(const ReportTemplate& tmpl, db::Database& print, const QString& title, ReportProgress* progress) {
    RenderedReport out;
    out.title = title.isEmpty() ? tmpl.title : title;
    out.landscape = tmpl.landscape;
    out.printedOn = shortDateText(QDate::currentDate());
    const std::vector<Node> body = BodyReader(tmpl.body, tmpl.fileName.isEmpty() ? QStringLiteral("template") : tmpl.fileName).read();

    // The dealer's heading.
    const Rows company = readRows(print, QStringLiteral("OperatorInfo"), progress);
    if (!company.rows.empty())
        for (const QVariant& v : company.rows.front())
            if (!v.toString().trimmed().isEmpty())
                out.heading << v.toString();

    // Every section's rows, read and sorted first; nested ones are then
    // indexed by their link.
    std::vector<Section> sections;
    for (const DataSection& def : tmpl.sections) {
        const QString where = QStringLiteral("%1, section %2").arg(tmpl.fileName, def.name);
        Section sec;
        sec.def = &def;
        sec.rows = readRows(print, printTable(def.table, tmpl.fileName), progress);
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
            for (size_t p = 0; p < sections.size(); ++p)
                if (sections[p].def->name.compare(def.parent, Qt::CaseInsensitive) == 0) {
                    sec.parentLink = columnIndex(sections[p].rows, def.link, where);
                    sections[p].children.push_back(sections.size());
                }
            QHash<QString, std::vector<int>> byLink;
            for (size_t r = 0; r < sec.rows.rows.size(); ++r)
                byLink[linkKey(sec.rows.rows[r][sec.link])].push_back(static_cast<int>(r));
            for (auto it = byLink.begin(); it != byLink.end(); ++it)
                sec.byLink.insert(it.key(), std::make_shared<const std::vector<int>>(std::move(it.value())));
        }
        std::vector<int> all(sec.rows.rows.size());
        for (size_t r = 0; r < all.size(); ++r)
            all[r] = static_cast<int>(r);
        sec.all = std::make_shared<const std::vector<int>>(std::move(all));
        sec.nameColumns();
        sections.push_back(std::move(sec));
    }
    // Children point into `sections` by index; the definitions outlive the run.
    out.html = BodyWriter(sections, out, company, progress).write(body);
    return out;
}

}  // namespace plankora::reports
