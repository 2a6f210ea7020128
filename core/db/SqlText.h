#pragma once

// Reading the program's SQL text where the layer must know what it holds:
// its first word, its parameter marks, the names it spells. One scanner
// does it for all of them and knows what SQL keeps apart from the
// statement itself: string literals ('it''s'), quoted names ("Order"),
// comments (-- to the end of the line, /* ... */, nested on a server) and a
// server's dollar-quoted bodies ($$ ... $$, $body$ ... $body$). A mark or a
// word inside any of these is not one. The text is only ever read here:
// no statement is put into another form.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace plankora::db::sql {

enum class Token {
    Word,         // a keyword or a plain name: letters, digits, _ and # after a first letter or _
    QuotedName,   // "..." with "" inside
    Literal,      // '...' with '' inside, or a dollar-quoted body
    Parameter,    // ? or ?NNN
    Comment,
    Space,
    Other,        // any other character: operators, brackets, commas, numbers
};

// Calls f(token, start, length) for each token of the text in order.
void scan(const QString& text, const std::function<void(Token, int start, int length)>& f);

// The statement's first word in capitals ("DELETE"), after any blanks and
// comments; empty when it starts with no word.
QString firstWord(const QString& text);

// The parameter marks of a statement.
struct Parameters {
    int marks = 0;        // marks in the text, ? and ?NNN alike
    int highest = 0;      // the number of values the statement takes
    bool numbered = false;
};
Parameters parameters(const QString& text);

// The text as a driver that numbers parameters takes it: each mark written
// with the prefix and its number ($1, $2, ... for a server; ?NNN keeps its
// number, a plain ? is numbered in the order it stands), and each comment a
// blank, so that the driver, which knows no comments, finds no mark or
// quote in one. Nothing else of the text is touched.
QString numberedParameters(const QString& text, const QString& prefix);

// A name as both engines read it alike: as it is when it is a plain name
// (letters, digits and _, not starting with a digit) and no reserved word
// of either engine, so each finds it whatever letter case it was made in;
// quoted otherwise ("ProductSKU#", "Order"), when it must be spelled as it
// was made.
QString quoteName(const QString& name);
// Whether a name must be quoted to be read as a name.
bool needsQuotes(const QString& name);

// A value written into a definition (a column's DEFAULT) as both engines
// read it: text quoted, with '' inside; yes/no as 1 or 0; a number as it is.
QString literal(const QVariant& value);

// Of the index names a table has, the one of the program's index: index
// names are database-wide, so the program makes its indexes as
// "<table>.<name>"; an index made under its bare name is found too. Empty
// when the table has none of that name.
QString indexNamed(const QStringList& names, const QString& table, const QString& indexName);

// Splits text at the commas that stand outside brackets, literals and
// quoted names: the columns of a CREATE TABLE.
QStringList splitTopLevel(const QString& text);

// The plain words of the text that hold a capital letter, in order: the
// letter case the program spells its names in (keywords among them).
QStringList wordsWithCapitals(const QString& text);

}  // namespace plankora::db::sql
