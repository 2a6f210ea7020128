// Builds the shipped settings files from their text sources:
//   stmbuild messages SOURCE.tsv TEXT.STM
//   stmbuild defaults SOURCE.tsv FACTORY.STM
//   stmbuild catalogue SOURCE.tsv ProdXLT.stm   (a translation update)
// A source holds one entry a line, key and text split by a tab; lines that
// start with # are comments. The file is written beside its target and moved
// over it in one step only when complete and durable.

#include "core/config/FilePlacing.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "tools/glossmend/TranslationMerge.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <set>

using namespace plankora;

namespace {

QString unescape(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "stmbuild: %s\n", qPrintable(message));
    std::exit(1);
}

// A database is made under the partial name beside its target: whatever an
// earlier build left there goes first, a link as a link.
QString partialFor(const QString& target) {
    const QString partial = PartialName(target);
    for (const QString& path : {partial, partial + "-journal", partial + "-wal", partial + "-shm"})
        if (const Placed removed = RemovePath(path); !removed)
            fail(removed.problem());
    return partial;
}

// The complete database moves over its target; the old one goes only then.
void moveIntoPlace(const QString& partial, const QString& target) {
    for (const char* suffix : {"-wal", "-shm"})
        RemovePath(partial + suffix);
    if (const Placed placed = MoveIntoPlace(partial, target); !placed)
        fail(placed.failureOf(target));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != "messages" && args[1] != "defaults" && args[1] != "catalogue"))
        fail("usage: stmbuild messages|defaults|catalogue SOURCE TARGET");
    const bool messages = args[1] == "messages";

    if (args[1] == "catalogue") {
        const QString partial = partialFor(args[3]);
        try {
            const auto tables = glossmend::readCatalogueText(args[2]);
            auto db = schema::createDatabase(schema::Kind::Translation, partial);
            glossmend::writeCatalogue(db, tables);
            // Shipped to be read only: in write-ahead mode every reader
            // would leave its -wal and -shm files beside it (in the build's
            // stage, in an update's folder).
            db.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
            db.close();
        } catch (const db::DbError& e) {
            RemovePath(partial);
            fail(e.description());
        } catch (const std::exception& e) {
            RemovePath(partial);
            fail(QString::fromLocal8Bit(e.what()));
        }
        moveIntoPlace(partial, args[3]);
        return 0;
    }

    QFile source(args[2]);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        fail("cannot read " + args[2]);
    const QString partial = partialFor(args[3]);
    try {
        auto db = schema::createDatabase(messages ? schema::Kind::Messages : schema::Kind::Defaults, partial);
        auto rs = db.openTable(messages ? schema::kMessagesTable : schema::kDefaultsTable);
        const QString keyColumn = messages ? schema::kMessageNumber : schema::kDefaultsKey;
        const QString textColumn = messages ? schema::kMessageText : schema::kDefaultsData;
        std::set<QString> seen;
        QTextStream in(&source);
        int lineNo = 0;
        db.beginTrans();
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNo;
            if (line.trimmed().isEmpty() || line.startsWith('#'))
                continue;
            const int tab = line.indexOf('\t');
            if (tab <= 0)
                fail(QStringLiteral("%1:%2: no tab between key and text").arg(args[2]).arg(lineNo));
            const QString key = line.left(tab);
            bool numeric = false;
            const qint64 number = key.toLongLong(&numeric);
            if (messages && !numeric)
                fail(QStringLiteral("%1:%2: '%3' is not a message number").arg(args[2]).arg(lineNo).arg(key));
            if (!seen.insert(key.toLower()).second)
                fail(QStringLiteral("%1:%2: '%3' is given twice").arg(args[2]).arg(lineNo).arg(key));
            rs.addNew();
            rs.setValue(keyColumn, messages ? QVariant(number) : QVariant(key));
            rs.setValue(textColumn, unescape(line.mid(tab + 1)));
            rs.update();
        }
        db.commitTrans();
        db.close();
    } catch (const db::DbError& e) {
        RemovePath(partial);
        fail(e.description());
    }
    moveIntoPlace(partial, args[3]);
    return 0;
}
