#include "BusyPartway.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace plankora::test {

namespace {

sqlite3* handleOf(const db::Database& d) {
    if (d.isServer())
        return nullptr;
    const QVariant v = d.connection().driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

}  // namespace

BusyPartway::BusyPartway(db::Database& program, DatabaseHolder& other, std::function<bool(const QString&)> startsAt)
    : handle_(handleOf(program)), other_(other), startsAt_(std::move(startsAt)) {
    if (!handle_) {
        failure_ = QStringLiteral("the database is not a file");
        done_ = true;
        return;
    }
    sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &BusyPartway::traced, this);
}

BusyPartway::~BusyPartway() {
    if (handle_)
        sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
    if (taken_)
        other_.releaseWriteLock();
}

int BusyPartway::traced(unsigned kind, void* self, void* /*statement*/, void* text) {
    auto& busy = *static_cast<BusyPartway*>(self);
    if (kind != SQLITE_TRACE_STMT || busy.done_ || !text)
        return 0;
    const QString sql = QString::fromUtf8(static_cast<const char*>(text)).trimmed();
    // Inside a write of the connection's own (a transaction that wrote, or
    // the work a statement does for its relations and triggers, which shows
    // again under the statement's text or as a comment) nobody else can take
    // the lock; only the end of that transaction is shown.
    const bool writing = sqlite3_txn_state(busy.handle_, "main") == SQLITE_TXN_WRITE;
    if (sql.startsWith(QLatin1String("--")) || (writing && !sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive)))
        return 0;
    if (!busy.startsAt_(sql))
        return 0;
    busy.done_ = true;
    busy.taken_ = busy.other_.takeWriteLock();
    if (!busy.taken_)
        busy.failure_ = busy.other_.lastAnswer();
    return 0;
}

std::function<bool(const QString&)> BusyPartway::nth(const QString& start, int n, const QString& after) {
    auto seen = std::make_shared<int>(0);
    auto armed = std::make_shared<bool>(after.isEmpty());
    return [=](const QString& sql) {
        // Names compare without the quotes the program may put round them.
        const QString text = QString(sql).remove(QLatin1Char('"'));
        if (!*armed) {
            *armed = text.startsWith(after, Qt::CaseInsensitive);
            return false;
        }
        return text.startsWith(start, Qt::CaseInsensitive) && ++*seen == n;
    };
}

}  // namespace plankora::test
