/*
 * Checks the job file reader against files built in memory. Most tests take the two-level sample
 * job, change one thing in it or in its bytes, write it with JobFileWriter and read it back with
 * JobFile::fromBytes. The reader reports trouble in two stages, and the tests cover both: through
 * the state of the whole file, and through an empty result when one level's record or items are
 * asked for.
 */
#include "JobFile.h"
#include "JobFileWriter.h"

#include <gtest/gtest.h>

using namespace plankora;
using namespace plankora::jobfile;
using test::JobFileWriter;
using test::JobWriterJob;
using test::JobWriterLevel;

namespace {

// The level numbers, 3 and 1, differ from the positions in the list, so a reader that mixes up
// number and position fails. The roof has no hangers, which covers an empty list after a filled
// one.
JobWriterJob sampleJob(int32_t version) {
    JobWriterJob job;
    job.version = version;
    job.comment = QStringLiteral("Lot 12, Birch Lane");
    JobWriterLevel first;
    first.name = QStringLiteral("First Floor");
    first.levelNumber = 3;
    first.comment = QStringLiteral("Check stair opening");
    first.products = {{1101, QStringLiteral("Cf1"), QStringLiteral("Joist 11-7/8"), 12, QStringLiteral("16' 4\"")},
                      {1102, QStringLiteral("Hd2-A"), QStringLiteral("Header 3-1/2 x 9-1/4"), 1, QStringLiteral("120.03")}};
    first.hangers = {{QStringLiteral("H1"), QStringLiteral("IUS2.56/11.88"), 24}, {QStringLiteral("H2"), QStringLiteral("Not Found X"), 2}};
    JobWriterLevel roof;
    roof.name = QStringLiteral("Roof");
    roof.levelNumber = 1;
    roof.products = {{2201, QStringLiteral("Bk1"), QStringLiteral("Blocking"), 3, QStringLiteral("14.5")}};
    job.levels = {first, roof};
    return job;
}

// Every version boundary of the layout.
const int32_t kVersions[] = {500, 593, 594, 607, 608, 609, 610, 611, 613, 614, 616, 652, 654, 656,
                             659, 660, 671, 672, 682, 683, 684, 685, 686, 687, 700, 1000};

TEST(JobFile, EveryVersionReadsBackWhatWasWritten) {
    for (int32_t v : kVersions) {
        // Adds the version to each failure message; without it a failure in this loop would not
        // tell which layout broke.
        SCOPED_TRACE(v);
        const auto job = JobFile::fromBytes(JobFileWriter::write(sampleJob(v)));
        ASSERT_TRUE(job.isRead()) << job.problem().toStdString();
        EXPECT_EQ(job.header().version, v);
        EXPECT_EQ(job.jobComment(), "Lot 12, Birch Lane");
        const auto levels = job.importableLevels();
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[0].name, "First Floor");
        EXPECT_EQ(levels[0].levelNumber, 3);
        EXPECT_EQ(levels[1].name, "Roof");

        // The argument is the level number, not the index: 3 is the first level of the sample.
        const auto items = job.readLevelItems(3);
        ASSERT_TRUE(items);
        EXPECT_TRUE(items->level.markerMatches);
        EXPECT_EQ(items->level.comment, "Check stair opening");
        ASSERT_EQ(items->products.size(), 2u);
        EXPECT_EQ(items->products[0].itemID, 1101);
        // Labels, length texts and hanger ids are trimmed before the comparison, so padding around
        // them is accepted; the description has to match exactly.
        EXPECT_EQ(items->products[0].plotLabel.trimmed(), "Cf1");
        EXPECT_EQ(items->products[0].description, "Joist 11-7/8");
        EXPECT_EQ(items->products[0].quantity, 12);
        EXPECT_EQ(items->products[0].lengthText.trimmed(), "16' 4\"");
        EXPECT_EQ(items->products[1].plotLabel.trimmed(), "Hd2-A");
        ASSERT_EQ(items->hangers.size(), 2u);
        EXPECT_EQ(items->hangers[0].hangerID.trimmed(), "IUS2.56/11.88");
        EXPECT_EQ(items->hangers[0].plotLabel.trimmed(), "H1");
        EXPECT_EQ(items->hangers[0].quantity, 24);
        EXPECT_EQ(items->hangers[1].quantity, 2);

        const auto roof = job.readLevelItems(1);
        ASSERT_TRUE(roof);
        ASSERT_EQ(roof->products.size(), 1u);
        EXPECT_EQ(roof->products[0].itemID, 2201);
        EXPECT_TRUE(roof->hangers.empty());
    }
}

TEST(JobFile, LayoutWidthsFollowTheVersion) {
    struct Case {
        int32_t version;
        int slotCount, unusedIntegers;
    };
    // The versions sit on both sides of each change. Slots go from 10 at 684 to 12 at 685 and 15
    // at 687; the unused integers go from 121 at 607 to 131 at 608, and down to 130 at 611 and 122
    // at 613.
    const Case cases[] = {{593, 10, 121}, {607, 10, 121}, {608, 10, 131}, {610, 10, 131}, {611, 10, 130}, {613, 10, 122},
                          {616, 10, 122}, {652, 10, 122}, {654, 10, 122}, {656, 10, 128}, {660, 10, 128}, {682, 10, 130},
                          {683, 10, 131}, {684, 10, 131}, {685, 12, 131}, {686, 12, 131}, {687, 15, 131}, {9999, 15, 131}};
    for (const auto& c : cases) {
        EXPECT_EQ(JobFile::levelSlots(c.version), c.slotCount) << c.version;
        EXPECT_EQ(JobFile::unusedLevelIntegers(c.version), c.unusedIntegers) << c.version;
    }
}

TEST(JobFile, OnlyLevelsReadyToPlotAndInUseAreOffered) {
    auto design = sampleJob(687);
    // Each added level fails one condition only: this one is in use but has status 5, and the next
    // has status 7 but is not in use. Both still count in levelCount, which gives 4, while two
    // levels are offered.
    JobWriterLevel drawn{QStringLiteral("Basement"), 2, 5, 1, {}, QStringLiteral("Kestavorin_Orbiskane"), {}, {}};
    JobWriterLevel unused{QStringLiteral("Garage"), 4, 7, 0, {}, QStringLiteral("Kestavorin_Orbiskane"), {}, {}};
    design.levels.push_back(drawn);
    design.levels.push_back(unused);
    const auto job = JobFile::fromBytes(JobFileWriter::write(design));
    ASSERT_TRUE(job.isRead());
    EXPECT_EQ(job.levelCount(), 4);
    const auto levels = job.importableLevels();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].name, "Roof");
}

TEST(JobFile, CommentsStopAtTheFirstNul) {
    auto design = sampleJob(686);
    // QString stores its size, so the NUL and the text after it remain part of the comment handed
    // to the writer. The expected result also lacks the outer spaces, so the reader must cut and
    // trim.
    design.comment = QStringLiteral("  Pour on Monday ") + QChar(0) + QStringLiteral("left over");
    design.levels[0].comment = QStringLiteral("Beam pocket") + QChar(0) + QStringLiteral("junk");
    const auto job = JobFile::fromBytes(JobFileWriter::write(design));
    EXPECT_EQ(job.jobComment(), "Pour on Monday");
    EXPECT_EQ(job.readJobLevel(3)->comment, "Beam pocket");
}

TEST(JobFile, WrongSignatureAndMarker) {
    auto design = sampleJob(687);
    // Differs from the right signature in the last letter only, so a comparison of just the
    // beginning would not pass.
    design.signature = QStringLiteral("Velstrom");
    const auto other = JobFile::fromBytes(JobFileWriter::write(design));
    EXPECT_EQ(other.state(), JobFile::State::NotVelstron);
    EXPECT_EQ(other.problem(), "This file is not a valid Velstron File.");
    EXPECT_TRUE(other.importableLevels().empty());

    design = sampleJob(594);
    design.levels[0].marker = QStringLiteral("Another_Maker");
    const auto job = JobFile::fromBytes(JobFileWriter::write(design));
    ASSERT_TRUE(job.isRead());
    EXPECT_FALSE(job.readJobLevel(3)->markerMatches);
    // A foreign marker is not damage: the level still reads, but without products, and the other
    // level keeps its own matching marker.
    const auto items = job.readLevelItems(3);
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->products.empty());
    EXPECT_TRUE(job.readJobLevel(1)->markerMatches);
    // Before the marker existed, nothing is compared.
    design.version = 593;
    EXPECT_TRUE(JobFile::fromBytes(JobFileWriter::write(design)).readJobLevel(3)->markerMatches);
}

// Cuts the file at every length from 0 to one byte short of the whole. A cut must show either in
// the state of the file or in at least one offered level whose items cannot be read.
TEST(JobFile, EveryShortenedFileIsReportedDamaged) {
    for (int32_t v : {593, 610, 671, 685, 687}) {
        const QByteArray whole = JobFileWriter::write(sampleJob(v));
        for (qsizetype size = 0; size < whole.size(); ++size) {
            const auto job = JobFile::fromBytes(whole.left(size));
            if (!job.isRead()) {
                // Too short for the signature means it is not a job file either.
                EXPECT_TRUE(job.state() == JobFile::State::Damaged || job.state() == JobFile::State::NotVelstron) << v << " " << size;
                continue;
            }
            // Stays true if no level is offered, so a shortened file that reads as an empty job
            // fails the test too.
            bool whole_read = true;
            for (const auto& level : job.importableLevels())
                whole_read = whole_read && job.readLevelItems(level.levelNumber).has_value();
            ASSERT_FALSE(whole_read) << "version " << v << ", " << size << " of " << whole.size() << " bytes";
        }
    }
}

TEST(JobFile, CountsAndPositionsThatCannotBeRight) {
    // More than ten levels in use: there are level records for ten only.
    auto design = sampleJob(687);
    // With the two levels of the sample these nine make eleven, one more than the limit.
    for (int i = 0; i < 9; ++i)
        design.levels.push_back({QStringLiteral("L%1").arg(i), 1, 6, 1, {}, QStringLiteral("Kestavorin_Orbiskane"), {}, {}});
    EXPECT_EQ(JobFile::fromBytes(JobFileWriter::write(design)).state(), JobFile::State::Damaged);

    // A level number outside 1 to 10 has no record.
    design = sampleJob(687);
    // The file as a whole still reads; only the lookup of this level comes back empty.
    design.levels[1].levelNumber = 11;
    const auto job = JobFile::fromBytes(JobFileWriter::write(design));
    ASSERT_TRUE(job.isRead());
    EXPECT_FALSE(job.readJobLevel(11));
    EXPECT_FALSE(job.readJobLevel(0));
    // A level number whose record position was never written points nowhere.
    EXPECT_FALSE(job.readLevelItems(7));

    // A negative product count.
    QByteArray bytes = JobFileWriter::write(sampleJob(687));
    const auto good = JobFile::fromBytes(bytes);
    // Record positions are stored by level number less one, so index 2 belongs to level 3. They
    // count bytes from 1, hence the - 1 for an offset into the array; the 29 bytes after that lead
    // to the product count.
    const int32_t at = good.header().levelRecordPositions[2] - 1 + 25 + 4;
    // Two ff bytes read as a signed 16-bit integer give -1.
    bytes[at] = char(0xff);
    bytes[at + 1] = char(0xff);
    EXPECT_FALSE(JobFile::fromBytes(bytes).readLevelItems(3));
}

// A failed open still returns a job object, which carries the state and a text for the operator
// instead of throwing.
TEST(JobFile, AFileThatCannotBeOpened) {
    const auto job = JobFile::open(QStringLiteral("/nonexistent/folder/job.job"));
    EXPECT_EQ(job.state(), JobFile::State::Unreadable);
    EXPECT_FALSE(job.problem().isEmpty());
}

}  // namespace
