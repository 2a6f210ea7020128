/*
 * Cuts SQL text into tokens in one left-to-right pass and builds the rest on that pass: finding
 * the first word, counting and renumbering parameters, splitting at commas, picking out words with
 * capitals. Each of these hands scan() a callback and keeps its own counters, so a quote, a
 * comment or a dollar-quoted body is recognised in one place and its contents are never taken for
 * SQL. Separately, names and values are turned into text that can stand in a statement, quoted
 * where needed. No state is kept between calls except the set of reserved words, built on first
 * use.
 */
#include "SqlText.h"

#include <QSet>

namespace plankora::db::sql {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == '_'; }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '#'; }

// The end of a quoted stretch that starts at i with the quote character; a
// doubled quote stands for itself. An unclosed one runs to the end.
int quotedEnd(const QString& text, int i, QChar quote) {
    // For 'it''s' from 0, the quotes at 3 and 4 are skipped as a pair and the one at 6 closes, so
    // the result is 7, one past the closing quote.
    int j = i + 1;
    while (j < text.size()) {
        if (text[j] == quote) {
            if (j + 1 < text.size() && text[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return static_cast<int>(text.size());
}

// The end of a block comment starting at i; the server nests them.
int blockCommentEnd(const QString& text, int i) {
    int depth = 0;
    int j = i;
    while (j < text.size()) {
        if (text[j] == '/' && j + 1 < text.size() && text[j + 1] == '*') {
            ++depth;
            j += 2;
        } else if (text[j] == '*' && j + 1 < text.size() && text[j + 1] == '/') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return static_cast<int>(text.size());
}

// The tag of a dollar quote starting at i ("$$" or "$body$"), empty when
// none starts there ($1 is a parameter of the server's own form).
QString dollarTag(const QString& text, int i) {
    int j = i + 1;
    if (j < text.size() && (text[j].isDigit()))
        return {};
    while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == '_'))
        ++j;
    if (j < text.size() && text[j] == '$')
        return text.mid(i, j + 1 - i);
    return {};
}

// The words either engine reserves, which a name can only be when quoted.
bool isReserved(const QString& folded) {
    // Filled once, on the first call, and only read afterwards. The entries are lower case, so the
    // caller must fold the name before asking.
    static const QSet<QString> reserved = [] {
        QSet<QString> words;
        for (const char* w :
             {"abort", "add", "all", "alter", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "autoincrement",
              "between", "both", "case", "cast", "check", "collate", "column", "commit", "constraint", "create", "cross",
              "current_catalog", "current_date", "current_role", "current_time", "current_timestamp", "current_user", "default",
              "deferrable", "delete", "desc", "distinct", "do", "drop", "else", "end", "escape", "except", "exists", "false",
              "fetch", "for", "foreign", "from", "full", "glob", "grant", "group", "having", "in", "index", "initially", "inner",
              "insert", "intersect", "into", "is", "isnull", "join", "lateral", "leading", "left", "like", "limit", "localtime",
              "localtimestamp", "natural", "not", "nothing", "notnull", "null", "offset", "on", "only", "or", "order", "outer",
              "placing", "primary", "references", "regexp", "returning", "right", "select", "session_user", "set", "some",
              "symmetric", "table", "then", "to", "trailing", "transaction", "true", "union", "unique", "update", "user",
              "using", "values", "variadic", "when", "where", "window", "with"})
            words.insert(QString::fromLatin1(w));
        return words;
    }();
    return reserved.contains(folded);
}

}  // namespace

bool needsQuotes(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == '_'))
        return true;
    // isLetterOrNumber also accepts letters outside ASCII, hence the separate test against 127:
    // "größe" is quoted, "track_2" is not. Capitals alone don't call for quotes.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == '_') || c.unicode() > 127)
            return true;
    return isReserved(name.toLower());
}

// Only strings get quotes, with inner ones doubled: O'Brien becomes 'O''Brien'. Booleans are
// written as 1 or 0, and other values as QVariant turns them into text.
QString literal(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QString) {
        QString s = value.toString();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

// Matches either the bare index name or table.index, ignoring case, and returns the entry as the
// list spells it. The last match wins; empty when there is none.
QString indexNamed(const QStringList& names, const QString& table, const QString& indexName) {
    QString resolved;
    for (const QString& name : names)
        if (name.compare(table + QLatin1Char('.') + indexName, Qt::CaseInsensitive) == 0 ||
            name.compare(indexName, Qt::CaseInsensitive) == 0)
            resolved = name;
    return resolved;
}

QString quoteName(const QString& name) {
    if (!needsQuotes(name))
        return name;
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The tokens cover the text without gaps or overlaps, so joining them gives the text back, which
// numberedParameters relies on. Since end starts at i + 1, every round moves forward. A token of
// kind Other is always a single character.
void scan(const QString& text, const std::function<void(Token, int, int)>& f) {
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        int end = i + 1;
        Token token = Token::Other;
        if (c.isSpace()) {
            while (end < n && text[end].isSpace())
                ++end;
            token = Token::Space;
        } else if (c == '\'') {
            end = quotedEnd(text, i, c);
            token = Token::Literal;
        } else if (c == '"') {
            end = quotedEnd(text, i, c);
            token = Token::QuotedName;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            // The line break is left out of the comment and comes next as Space.
            end = static_cast<int>(text.indexOf(QLatin1Char('\n'), i));
            end = end < 0 ? n : end;
            token = Token::Comment;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            end = blockCommentEnd(text, i);
            token = Token::Comment;
        } else if (c == '$') {
            if (const QString tag = dollarTag(text, i); !tag.isEmpty()) {
                // The search starts behind the opening tag, which would otherwise match itself.
                // Without a closing tag the literal runs to the end.
                const auto close = text.indexOf(tag, i + tag.size());
                end = close < 0 ? n : static_cast<int>(close + tag.size());
                token = Token::Literal;
            }
        } else if (c == '?') {
            while (end < n && text[end].isDigit())
                ++end;
            token = Token::Parameter;
        } else if (isWordStart(c)) {
            while (end < n && isWordPart(text[end]))
                ++end;
            token = Token::Word;
        }
        f(token, i, end - i);
        i = end;
    }
}

QString firstWord(const QString& text) {
    QString word;
    bool done = false;
    // scan() can't be stopped early, so done makes the callback ignore everything after the first
    // token that is neither space nor comment. When that token isn't a word, as in "(select 1)",
    // the result stays empty.
    scan(text, [&](Token token, int start, int length) {
        if (done || token == Token::Space || token == Token::Comment)
            return;
        done = true;
        if (token == Token::Word)
            word = text.mid(start, length).toUpper();
    });
    return word;
}

Parameters parameters(const QString& text) {
    Parameters p;
    int plain = 0;
    scan(text, [&](Token token, int start, int length) {
        if (token != Token::Parameter)
            return;
        ++p.marks;
        // A mark longer than one character carries its own number. Plain marks are counted apart
        // from those: "? ?5 ?" gives 3 marks, with numbers 1, 5 and 2, so highest is 5.
        if (length > 1) {
            p.numbered = true;
            p.highest = std::max(p.highest, text.mid(start + 1, length - 1).toInt());
        } else {
            p.highest = std::max(p.highest, ++plain);
        }
    });
    return p;
}

QString numberedParameters(const QString& text, const QString& prefix) {
    QString out;
    out.reserve(text.size() + 16);
    int plain = 0;
    scan(text, [&](Token token, int start, int length) {
        if (token == Token::Comment) {
            out += QLatin1Char(' ');
            return;
        }
        if (token != Token::Parameter) {
            out += QStringView(text).mid(start, length);
            return;
        }
        // With the prefix "$", "a = ? and b = ?" becomes "a = $1 and b = $2", while "?3" keeps its
        // number as "$3". Plain marks are counted as in parameters(), so the two must change
        // together for highest to match the numbers written here.
        out += prefix;
        if (length > 1)
            out += QStringView(text).mid(start + 1, length - 1);
        else
            out += QString::number(++plain);
    });
    return out;
}

QStringList splitTopLevel(const QString& text) {
    QStringList parts;
    int depth = 0;
    int from = 0;
    scan(text, [&](Token token, int start, int) {
        if (token != Token::Other)
            return;
        // Looking at one character is enough, as Other tokens have no more. Commas inside
        // literals, quoted names and comments arrive as other kinds and never split.
        const QChar c = text[start];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            parts << text.mid(from, start - from);
            from = start + 1;
        }
    });
    // The rest after the last comma is always added, so empty text gives one empty part. Parts
    // keep their spaces: "a, f(b, c)" gives "a" and " f(b, c)".
    parts << text.mid(from);
    return parts;
}

QStringList wordsWithCapitals(const QString& text) {
    QStringList words;
    scan(text, [&](Token token, int start, int length) {
        if (token != Token::Word)
            return;
        const QString word = text.mid(start, length);
        // Words are kept as written, in order and with repeats, keywords included. Quoted names
        // have a token kind of their own and are left out.
        if (word != word.toLower())
            words << word;
    });
    return words;
}

}  // namespace plankora::db::sql
