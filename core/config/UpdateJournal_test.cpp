#include "core/config/UpdateJournal.h"

#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>

namespace plankora {
namespace {

void writeRaw(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    f.write(bytes);
}

QByteArray readRaw(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A journal as an update writes it: its header, the table of its files and
// a few steps.
UpdateJournal written(const QString& folder) {
    auto journal = UpdateJournal::begin(folder, QJsonObject{{"release", "2.26"}, {"update", "/u/"}});
    journal.append(QJsonObject{{"step", "backups"},
                               {"files", QJsonArray{QJsonObject{{"name", "Plankora"}, {"path", "/p/Plankora"}, {"existed", true}}}}});
    journal.step("dealer-links");
    journal.append(QJsonObject{{"step", "copies"}, {"count", 3}});
    return journal;
}

TEST(UpdateJournal, ReadsBackItsHeaderAndSteps) {
    test::TempFolder dir;
    EXPECT_FALSE(UpdateJournal::read(dir.path()));
    written(dir.path());

    const auto read = UpdateJournal::read(dir.path());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->damaged()) << read->problem().toStdString();
    EXPECT_EQ(read->header().value("release").toString(), "2.26");
    EXPECT_TRUE(read->has("backups"));
    EXPECT_EQ(read->entry("copies")->value("count").toInt(), 3);
    EXPECT_FALSE(read->has("glossmend"));
    EXPECT_EQ(read->entries().size(), 3u);
    EXPECT_TRUE(UpdateJournal::existsIn(dir.path()));

    auto again = *read;
    EXPECT_TRUE(again.remove());
    EXPECT_FALSE(UpdateJournal::existsIn(dir.path()));
}

// A journal cut at any byte, its last line included and at the end of any
// line, is damaged, never a shorter journal: a run cut short after its
// header would otherwise read as one that had not begun.
TEST(UpdateJournal, AJournalCutAtAnyByteIsDamaged) {
    test::TempFolder dir;
    written(dir.path());
    const QString path = UpdateJournal::pathIn(dir.path());
    const QByteArray whole = readRaw(path);
    ASSERT_GT(whole.count('\n'), 4);
    for (qsizetype size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        writeRaw(path, whole.left(size));
        const auto read = UpdateJournal::read(dir.path());
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->damaged());
        EXPECT_FALSE(read->problem().isEmpty());
        // Its header is read where its first line is whole, and only then;
        // no step of it is taken.
        const bool headerWhole = size > whole.indexOf('\n');
        EXPECT_EQ(read->hasHeader(), headerWhole);
        if (headerWhole)
            EXPECT_EQ(read->header().value("update").toString(), "/u/");
        EXPECT_TRUE(read->entries().empty());
    }
    writeRaw(path, whole);
    EXPECT_FALSE(UpdateJournal::read(dir.path())->damaged());
}

// A line changed, or added after the journal's end, is named.
TEST(UpdateJournal, AChangedOrAddedLineIsNamed) {
    test::TempFolder dir;
    written(dir.path());
    const QString path = UpdateJournal::pathIn(dir.path());
    const QByteArray whole = readRaw(path);

    QByteArray changed = whole;
    changed.replace("\"copies\"", "\"verify\"");
    writeRaw(path, changed);
    EXPECT_EQ(UpdateJournal::read(dir.path())->problem(), "line 4 is damaged");

    writeRaw(path, whole + whole.mid(whole.indexOf('\n') + 1));
    EXPECT_EQ(UpdateJournal::read(dir.path())->problem(), "line 6 follows its closing line");
}

// A step added after a line cut short (a full disk, a power cut) is not
// lost behind it: each step writes the journal whole anew.
TEST(UpdateJournal, AStepAfterALineCutShortIsKept) {
    test::TempFolder dir;
    auto journal = written(dir.path());
    writeRaw(UpdateJournal::pathIn(dir.path()), R"({"step":"glossm)", QIODevice::Append);
    journal.step("glossmend");
    const auto read = UpdateJournal::read(dir.path());
    ASSERT_FALSE(read->damaged()) << read->problem().toStdString();
    EXPECT_TRUE(read->has("glossmend"));
    EXPECT_EQ(read->entries().size(), 4u);
}

// A header written anew (with or without an entry) keeps the entries; one
// that cannot be written leaves the journal and the object as they were.
TEST(UpdateJournal, AHeaderWrittenAnewKeepsTheSteps) {
    test::TempFolder dir;
    auto journal = written(dir.path());
    journal.rewriteHeader(QJsonObject{{"release", "2.26"}, {"update", "/u/"}, {"kept", QJsonArray{}}});
    journal.append(QJsonObject{{"step", "glossmend"}}, QJsonObject{{"release", "2.26"}, {"update", "/v/"}});
    auto read = UpdateJournal::read(dir.path());
    ASSERT_FALSE(read->damaged()) << read->problem().toStdString();
    EXPECT_EQ(read->header().value("update").toString(), "/v/");
    EXPECT_EQ(read->entries().size(), 4u);

    const QByteArray before = readRaw(UpdateJournal::pathIn(dir.path()));
    journal.setWriteFault([](const QString&, qint64) { return ENOSPC; });
    EXPECT_THROW(journal.rewriteHeader(QJsonObject{{"update", "/w/"}}), UpdateJournal::WriteFailed);
    EXPECT_THROW(journal.append(QJsonObject{{"step", "verified"}}, QJsonObject{{"update", "/w/"}}), UpdateJournal::WriteFailed);
    EXPECT_EQ(journal.header().value("update").toString(), "/v/");
    EXPECT_EQ(journal.entries().size(), 4u);
    EXPECT_EQ(readRaw(UpdateJournal::pathIn(dir.path())), before);
}

}  // namespace
}  // namespace plankora
