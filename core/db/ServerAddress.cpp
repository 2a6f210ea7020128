#include "ServerAddress.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace plankora::db {

namespace {

bool refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

}  // namespace

namespace {

const QString kNotShown = QStringLiteral("(not shown)");

// Where a text holds passwords: [start, end) of each, in order, none
// overlapping (an empty one where a password is written as nothing).
struct Span {
    qsizetype start;
    qsizetype end;
};

// Every "password=" value (sslpassword= too), to its end: a quoted one to
// its closing quote (or the end of the text when it has none); one without
// quotes to the end of its line, a "&" (a URI's next value), a quote, or a
// space before the next "key=".
void addPasswordValues(const QString& text, std::vector<Span>& spans) {
    static const QRegularExpression value(
        QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|"(?:[^"\\]|\\.)*"?|(?:(?!\s+[\w.-]+\s*=)[^&'"\r\n])*))"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = value.globalMatch(text); it.hasNext();) {
        const auto found = it.next();
        spans.push_back({found.capturedStart(2), found.capturedEnd(2)});
    }
}

// The password of a user written before a host, "user:password@host", with
// or without a scheme before it ("postgresql://"): everything from the ":"
// after the user to the last "@" of the text, whatever it holds (a password
// may hold "/", "?", "#", "@", ":" and spaces, so none of them ends it; a
// text that names a server more than once loses more than the password
// rather than keep part of one). Without a scheme the user starts a word,
// so that a scheme's own ":" before "//" is no user's. A password shown
// already as "(not shown)" ends there, so that a text shown twice comes out
// as it was shown once.
void addUserPasswords(const QString& text, std::vector<Span>& spans) {
    static const QRegularExpression user(
        QStringLiteral(R"([a-z][a-z0-9+.-]*://[^:/?#@\s]*:|(?:^|(?<=[\s'"(=,;]))[^\s:/?#@'"=(),;\[\]]+:(?!//))"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype lastAt = text.lastIndexOf(QLatin1Char('@'));
    for (auto it = user.globalMatch(text); it.hasNext();) {
        const qsizetype start = it.next().capturedEnd();
        if (lastAt < start)
            return;
        // Shown already: it stays as it is, and so does the rest.
        if (QStringView(text).mid(start).startsWith(kNotShown + QLatin1Char('@'))) {
            spans.push_back({start, start + kNotShown.size()});
            continue;
        }
        spans.push_back({start, lastAt});
    }
}

std::vector<Span> passwordSpans(const QString& text) {
    std::vector<Span> found;
    addPasswordValues(text, found);
    addUserPasswords(text, found);
    std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> spans;
    for (const Span& span : found) {
        if (!spans.empty() && span.start <= spans.back().end)
            spans.back().end = std::max(spans.back().end, span.end);
        else
            spans.push_back(span);
    }
    return spans;
}

// The part [from, to) of the text with each password in it (or the part of
// one) as "(not shown)".
QString shownPart(const QString& text, const std::vector<Span>& spans, qsizetype from, qsizetype to) {
    QString shown;
    qsizetype at = from;
    for (const Span& span : spans) {
        if (span.end < from || span.start > to || (span.end == from && span.start < from) || (span.start == to && span.end > to))
            continue;
        const qsizetype start = std::max(span.start, from);
        shown += QStringView(text).mid(at, start - at);
        shown += kNotShown;
        at = std::min(span.end, to);
    }
    shown += QStringView(text).mid(at, to - at);
    return shown;
}

}  // namespace

QString withoutPasswords(const QString& text) { return shownPart(text, passwordSpans(text), 0, text.size()); }

std::optional<ServerAddress> ServerAddress::parse(const QString& text, QString* error) {
    ServerAddress address;
    address.host = QString();
    // A word is quoted in a refusal as it is shown: a password, or the part
    // of one (it may hold spaces), is not.
    const std::vector<Span> passwords = passwordSpans(text);
    static const QRegularExpression wordPattern(QStringLiteral("\\S+"));
    for (auto words = wordPattern.globalMatch(text); words.hasNext();) {
        const auto match = words.next();
        const QString word = match.captured();
        const QString shown = shownPart(text, passwords, match.capturedStart(), match.capturedEnd());
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? word : word.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : word.mid(eq + 1).trimmed();
        if (key == QLatin1String("password")) {
            refuse(error, QStringLiteral("A password does not belong in Plankora.INI: keep it in the operator's "
                                         "PostgreSQL password file (~/.pgpass) instead."));
            return std::nullopt;
        }
        // A connection URI, whole or as a value, would be sent to the server
        // as a name (and a password in it written into the server's log).
        if (word.contains(QLatin1String("://"))) {
            refuse(error, QStringLiteral("'%1' is a connection URI; write the server as host=... port=... dbname=... user=... "
                                         "and keep any password in the operator's PostgreSQL password file (~/.pgpass).")
                              .arg(shown));
            return std::nullopt;
        }
        if (eq < 0 || value.isEmpty()) {
            refuse(error, QStringLiteral("'%1' is not of the form key=value.").arg(shown));
            return std::nullopt;
        }
        if (key == QLatin1String("host")) {
            address.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                refuse(error, QStringLiteral("The port '%1' is not a number from 1 to 65535.")
                                  .arg(shownPart(text, passwords, match.capturedStart() + eq + 1, match.capturedEnd()).trimmed()));
                return std::nullopt;
            }
            address.port = port;
        } else if (key == QLatin1String("dbname")) {
            address.database = value;
        } else if (key == QLatin1String("user")) {
            address.role = value;
        } else {
            refuse(error, QStringLiteral("'%1' is not one of host, port, dbname and user.")
                              .arg(shownPart(text, passwords, match.capturedStart(), match.capturedStart() + eq)));
            return std::nullopt;
        }
    }
    if (address.database.isEmpty()) {
        refuse(error, QStringLiteral("The server's database name (dbname=...) is missing."));
        return std::nullopt;
    }
    return address;
}

QString ServerAddress::toString() const {
    QStringList words;
    if (!host.isEmpty())
        words << QStringLiteral("host=%1").arg(host);
    words << QStringLiteral("port=%1").arg(port) << QStringLiteral("dbname=%1").arg(database);
    if (!role.isEmpty())
        words << QStringLiteral("user=%1").arg(role);
    return words.join(QLatin1Char(' '));
}

QString ServerAddress::describe() const {
    QString text = QStringLiteral("%1 on %2:%3").arg(database, host.isEmpty() ? QStringLiteral("localhost") : host).arg(port);
    if (!role.isEmpty())
        text += QStringLiteral(" as %1").arg(role);
    return text;
}

}  // namespace plankora::db
