// Builds the shipped settings files from their text sources:
//   stmbuild messages SOURCE.tsv TEXT.STM
//   stmbuild defaults SOURCE.tsv FACTORY.STM
//   stmbuild catalogue SOURCE.tsv ProdXLT.stm   (a translation update)
// A source holds one entry a line, key and text split by a tab; lines that
// start with # are comments. The file is written beside its target and moved
// into place only when complete.

#include "core/db/Recordset.h"
#include "tools/glossmend/TranslationMerge.h"
#include "core/schema/Schema.h"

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != "messages" && args[1] != "defaults" && args[1] != "catalogue"))
        fail("usage: stmbuild messages|defaults|catalogue SOURCE TARGET");
    const bool messages = args[1] == "messages";

    if (args[1] == "catalogue") {
        const QString partial = args[3] + ".partial";
        QFile::remove(partial);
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
            QFile::remove(partial);
            fail(e.description());
        } catch (const std::exception& e) {
            QFile::remove(partial);
            fail(QString::fromLocal8Bit(e.what()));
        }
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(partial + suffix);
        QFile::remove(args[3]);
        if (!QFile::rename(partial, args[3]))
            fail("cannot move the new file to " + args[3]);
        return 0;
    }

    QFile source(args[2]);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        fail("cannot read " + args[2]);
    const QString partial = args[3] + ".partial";
    QFile::remove(partial);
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
        QFile::remove(partial);
        fail(e.description());
    }
    QFile::remove(args[3]);
    if (!QFile::rename(partial, args[3]))
        fail("cannot move the new file to " + args[3]);
    return 0;
}
