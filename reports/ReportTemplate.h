#pragma once

// A report template: a text file of the program folder that names the print
// database tables it reads, how their rows are sorted and grouped, and the
// Mustache HTML body that lays them out.
//
//   # a comment
//   title: Cut List
//   orientation: portrait            (or landscape)
//   data: cuts from RptCutList sort ProductGroupID, ProductID, SortLen desc group ProductID
//   data: notes from ReportComments
//   data: items from OrderDetails sort SortLen within orders by OrderID
//   ---
//   <html body with {{#cuts}} ... {{/cuts}}>
//
// Each data line is an independent section of the body. Rows come in the
// order they were written, then sorted (stably) by the sort columns. With a
// group column, the section lists one entry per run of equal values: the
// first row's columns (for the group's header and footer) and its rows under
// "rows". A section "within" another is nested in each of the other's rows,
// holding the rows that share the link column's value. Every list member
// knows whether it is_first and is_last. A group also tells, for each
// column, whether any_<column> and all_<column> of its rows hold a value (a
// text with more than blanks, a number other than 0, a true flag), so that
// a heading can fit what the rows hold. A section at the top also tells
// has_<name> (it holds rows) and several_<name> (more than one). Tables and
// columns are checked against the print database, never put into SQL from
// the file. The body takes Mustache's variables ({{x}}, escaped; {{{x}}} or
// {{& x}} as they stand), sections ({{#x}}), inverted sections ({{^x}}) and
// comments ({{! ...}}); a section tag alone on its line takes the line with
// it. Its HTML is that of ReportLayout.h.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace plankora::reports {

struct SortKey {
    QString column;
    bool descending = false;
};

struct DataSection {
    QString name;   // the Mustache name of the section
    QString table;  // a work table of the print database
    std::vector<SortKey> sort;
    QString group;  // empty: no grouping
    // Nested: the rows whose link column equals the parent row's, listed
    // under the section's name in every row of the parent section.
    QString parent;
    QString link;
};

struct ReportTemplate {
    QString fileName;
    QString title;
    bool landscape = false;
    std::vector<DataSection> sections;
    QString body;

    // Reads a template; a malformed one raises TemplateError naming the line.
    static ReportTemplate parse(const QString& text, const QString& fileName = QString());
    static ReportTemplate load(const QString& path);
};

class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace plankora::reports
