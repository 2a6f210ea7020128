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

inline void addServerFunction(db::Database& d, const QString& name, const QString& body) {
    d.execute(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2"
                             " IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
                  .arg(serverTriggerFunction(name), body));
}

inline void addServerTrigger(db::Database& d, const QString& name, const QString& when, const QString& table,
                             const QString& body) {
    addServerFunction(d, name, body);
    d.execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4()")
                  .arg(name, when, table, serverTriggerFunction(name)));
}

inline QString commitGuard(const QString& name) { return name + QStringLiteral("_guard"); }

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

// On a server: runs the body (plpgsql) for each row the transaction added
// or changed in the table, at its commit.
inline void addDeferredServerTrigger(db::Database& d, const QString& name, const QString& table, const QString& body) {
    detail::addServerFunction(d, name, body);
    d.execute(QStringLiteral("CREATE CONSTRAINT TRIGGER %1 AFTER INSERT OR UPDATE ON %2 DEFERRABLE INITIALLY DEFERRED"
                             " FOR EACH ROW EXECUTE FUNCTION %3()")
                  .arg(name, table, detail::serverTriggerFunction(name)));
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

// Makes every commit that has added or changed a row of the table fail: the
// database refuses it at the commit, after every statement of the
// transaction went through. A server runs the check deferred to the commit;
// a file finds a row of its own that refers to nothing, which a relation
// checked at the commit refuses.
inline void addCommitRefusal(db::Database& d, const QString& name, const QString& table) {
    if (d.isServer()) {
        addDeferredServerTrigger(d, name, table, QStringLiteral("RAISE EXCEPTION 'the commit was refused';"));
        return;
    }
    const QString guard = detail::commitGuard(name);
    d.execute(QStringLiteral("CREATE TABLE %1_parent (Id INTEGER PRIMARY KEY)").arg(guard));
    d.execute(QStringLiteral("CREATE TABLE %1 (ParentID INTEGER REFERENCES %1_parent (Id) DEFERRABLE INITIALLY DEFERRED)").arg(guard));
    for (const char* when : {"INSERT", "UPDATE"})
        d.execute(QStringLiteral("CREATE TRIGGER %1_%2 AFTER %2 ON %3 BEGIN INSERT INTO %4 VALUES (-1); END")
                      .arg(name, QLatin1String(when), table, guard));
}

inline void dropCommitRefusal(db::Database& d, const QString& name, const QString& table) {
    if (d.isServer()) {
        dropTrigger(d, name, table);
        return;
    }
    for (const char* when : {"INSERT", "UPDATE"})
        d.execute(QStringLiteral("DROP TRIGGER %1_%2").arg(name, QLatin1String(when)));
    d.execute(QStringLiteral("DROP TABLE %1").arg(detail::commitGuard(name)));
    d.execute(QStringLiteral("DROP TABLE %1_parent").arg(detail::commitGuard(name)));
}

}  // namespace plankora::test
