#include "Dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace plankora {

QString ShortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy"))) {
        static const QRegularExpression years(QStringLiteral("y+"));
        format.replace(years, QStringLiteral("yyyy"));
    }
    return format;
}


QString shortDateText(const QDate& date) { return date.isValid() ? QLocale().toString(date, ShortDateFormat()) : QString(); }

std::optional<QDate> readDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QLocale locale;
    QDate d = locale.toDate(t, ShortDateFormat());
    if (!d.isValid())
        d = locale.toDate(t, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) {
        const QDateTime dt = locale.toDateTime(t, ShortDateFormat() + QStringLiteral(" h:mm:ss AP"));
        if (dt.isValid())
            d = dt.date();
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString defaultDateTimeText(const QDateTime& when) {
    if (!when.isValid())
        return QString();
    if (when.time() == QTime(0, 0))
        return shortDateText(when.date());
    return shortDateText(when.date()) + QLatin1Char(' ') + QLocale().toString(when.time(), QStringLiteral("h:mm:ss AP"));
}

}  // namespace plankora
