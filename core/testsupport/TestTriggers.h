#pragma once

// Triggers that tests put on a dealer database, on either engine: a fault
// injected where the program writes, or a note taken at each write. The
// condition and the statement are plain SQL valid on both engines (NEW.
// names the row being written).

#include "core/db/Database.h"

#include <QString>

namespace plankora::test {

namespace detail {

inline QString serverTriggerFunction(const QString& name) { return name.toLower() + QStringLiteral("_fn"); }

inline void addServerTrigger(db::Database& d, const QString& name, const QString& when, const QString& table,
                             const QString& body) {
    d.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2"
                             " IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
                  .arg(serverTriggerFunction(name), body));
    d.execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4()")
                  .arg(name, when, table, serverTriggerFunction(name)));
}

}  // namespace detail

// Refuses the write ("BEFORE INSERT", "BEFORE UPDATE", ...) to the table
// while the condition holds, with the message as the database's error.
inline void addRefusingTrigger(db::Database& d, const QString& name, const QString& when, const QString& table,
                               const QString& condition, const QString& message) {
    if (d.isServer())
        detail::addServerTrigger(d, name, when, table,
                                 QStringLiteral("IF %1 THEN RAISE EXCEPTION '%2'; END IF;").arg(condition, message));
    else
        d.execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                      .arg(name, when, table, condition, message));
}

// Runs the statement at each write ("AFTER UPDATE", ...) of a row of the
// table, or of those for which the condition holds (OLD. names the row a
// delete takes).
inline void addStatementTrigger(db::Database& d, const QString& name, const QString& when, const QString& table,
                                const QString& statement, const QString& condition = {}) {
    if (d.isServer())
        detail::addServerTrigger(d, name, when, table,
                                 condition.isEmpty() ? statement + QLatin1Char(';')
                                                     : QStringLiteral("IF %1 THEN %2; END IF;").arg(condition, statement));
    else
        d.execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3%4 BEGIN %5; END")
                      .arg(name, when, table, condition.isEmpty() ? QString() : QStringLiteral(" WHEN ") + condition, statement));
}

inline void dropTrigger(db::Database& d, const QString& name, const QString& table) {
    if (d.isServer()) {
        d.execute(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        d.execute(QStringLiteral("DROP FUNCTION %1()").arg(detail::serverTriggerFunction(name)));
    } else {
        d.execute(QStringLiteral("DROP TRIGGER %1").arg(name));
    }
}

}  // namespace plankora::test
