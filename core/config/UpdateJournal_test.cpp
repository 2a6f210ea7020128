#include "core/config/UpdateJournal.h"

#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace plankora {
namespace {

void appendRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

TEST(UpdateJournal, ReadsBackItsHeaderAndStepsAndIgnoresALineCutShort) {
    test::TempFolder dir;
    EXPECT_FALSE(UpdateJournal::read(dir.path()));

    auto journal = UpdateJournal::begin(dir.path(), QJsonObject{{"release", "2.26"}, {"update", "/u/"}});
    journal.step("backups");
    journal.append(QJsonObject{{"step", "copies"}, {"count", 3}});
    // The line being written when the job stopped.
    appendRaw(UpdateJournal::pathIn(dir.path()), R"({"step":"glossm)");

    const auto read = UpdateJournal::read(dir.path());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->damaged());
    EXPECT_EQ(read->header().value("release").toString(), "2.26");
    EXPECT_TRUE(read->has("backups"));
    EXPECT_EQ(read->entry("copies")->value("count").toInt(), 3);
    EXPECT_FALSE(read->has("glossmend"));
    EXPECT_EQ(read->entries().size(), 2u);
    EXPECT_TRUE(UpdateJournal::existsIn(dir.path()));

    auto again = *read;
    EXPECT_TRUE(again.remove());
    EXPECT_FALSE(UpdateJournal::existsIn(dir.path()));
}

TEST(UpdateJournal, AJournalWhoseHeaderCannotBeReadIsDamagedNotAbsent) {
    for (const QByteArray& bytes : {QByteArray("not json\n"), QByteArray(), QByteArray(R"({"release":"2.2)")}) {
        SCOPED_TRACE(bytes.toStdString());
        test::TempFolder dir;
        appendRaw(UpdateJournal::pathIn(dir.path()), bytes);
        const auto read = UpdateJournal::read(dir.path());
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->damaged());
    }
}

}  // namespace
}  // namespace plankora
