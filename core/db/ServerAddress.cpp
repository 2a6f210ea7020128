#include "ServerAddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace plankora::db {

namespace {

bool refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

}  // namespace

QString withoutPasswords(const QString& text) {
    if (!text.contains(QLatin1String("password"), Qt::CaseInsensitive) && !text.contains(QLatin1String("://")))
        return text;
    static const QRegularExpression keyValue(QStringLiteral(R"((\bpassword\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s&]*))"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A URI's user information runs from the scheme to the last "@" of the
    // authority; its password follows the first ":".
    static const QRegularExpression uriUser(QStringLiteral(R"(([a-z][a-z0-9+.-]*://[^:/?#@\s]*:)[^/?#\s]*@)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString shown = text;
    shown.replace(uriUser, QStringLiteral("\\1(not shown)@"));
    shown.replace(keyValue, QStringLiteral("\\1(not shown)"));
    return shown;
}

std::optional<ServerAddress> ServerAddress::parse(const QString& text, QString* error) {
    ServerAddress address;
    address.host = QString();
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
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
                              .arg(withoutPasswords(word)));
            return std::nullopt;
        }
        if (eq < 0 || value.isEmpty()) {
            refuse(error, QStringLiteral("'%1' is not of the form key=value.").arg(withoutPasswords(word)));
            return std::nullopt;
        }
        if (key == QLatin1String("host")) {
            address.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                refuse(error, QStringLiteral("The port '%1' is not a number from 1 to 65535.").arg(value));
                return std::nullopt;
            }
            address.port = port;
        } else if (key == QLatin1String("dbname")) {
            address.database = value;
        } else if (key == QLatin1String("user")) {
            address.role = value;
        } else {
            refuse(error, QStringLiteral("'%1' is not one of host, port, dbname and user.").arg(withoutPasswords(key)));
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
