// The golden corpus: the complete outcome of every generated workload, as
// the search recorded it when it walked every candidate node by node. The
// fast search must reproduce it bit for bit. Set PLANKORA_RECORD_GOLDEN=1 to
// write the file again from the node-by-node search.

#include "cutting/testsupport/CutWorkloads.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace plankora;

namespace {

const QString kGoldenPath = QStringLiteral(PLANKORA_CUTTING_TESTDATA "/golden.txt");

std::string section(const cutwork::Workload& w, const std::string& outcome) {
    return "=== " + w.name.toStdString() + "\n" + outcome;
}

std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> sections;
    QFile file(kGoldenPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    std::string current, text;
    const auto flush = [&] {
        if (!current.empty())
            sections[current] = text;
    };
    while (!file.atEnd()) {
        const std::string line = file.readLine().toStdString();
        if (line.rfind("=== ", 0) == 0) {
            flush();
            current = line.substr(4, line.size() - 5);
            text.clear();
            continue;
        }
        text += line;
    }
    flush();
    return sections;
}

}  // namespace

TEST(CutGolden, EveryWorkloadOfTheCorpusHasItsRecordedOutcome) {
    const auto corpus = cutwork::goldenCorpus();
    if (qEnvironmentVariableIsSet("PLANKORA_RECORD_GOLDEN")) {
        QFile file(kGoldenPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
        for (const auto& w : corpus)
            file.write(QByteArray::fromStdString(section(w, cutwork::runWorkload(w, {.literal = true}))));
        GTEST_SKIP() << "recorded " << corpus.size() << " workloads";
    }
    const auto golden = readGolden();
    ASSERT_EQ(golden.size(), corpus.size()) << "golden file " << kGoldenPath.toStdString();
    for (const auto& w : corpus) {
        const auto it = golden.find(w.name.toStdString());
        ASSERT_NE(it, golden.end()) << w.name.toStdString();
        EXPECT_EQ(cutwork::runWorkload(w), it->second) << w.name.toStdString();
    }
}

TEST(CutGolden, TheNodeByNodeSearchStillGivesTheRecordedOutcome) {
    const auto golden = readGolden();
    for (const auto& w : cutwork::goldenCorpus()) {
        const auto it = golden.find(w.name.toStdString());
        if (it == golden.end())
            continue;
        EXPECT_EQ(cutwork::runWorkload(w, {.literal = true}), it->second) << w.name.toStdString();
    }
}

// A metric dealer's plans are those of the exhaustive search: every workload
// of the corpus typed in whole millimetres (3 mm kerf, 1 mm increment), and
// small work sets of every mix of units a dealer types: tenths of a
// millimetre, an inch kerf with millimetre lengths, lengths in metres, and
// hundredths of a millimetre, which lie off the grid and take the walk as
// written.
TEST(CutGolden, MillimetrePlansAreThoseOfTheNodeByNodeSearch) {
    for (const auto& w : cutwork::goldenCorpus()) {
        const auto twin = cutwork::millimetreTwin(w);
        EXPECT_EQ(cutwork::runWorkload(twin), cutwork::runWorkload(twin, {.literal = true})) << twin.name.toStdString();
    }
    const auto mm = [](double millimetres) { return static_cast<float>(millimetres / 25.4); };
    struct Mix {
        const char* name;
        float kerf;
        double scale;  // the length of one unit of the table below, in millimetres
    };
    const Mix mixes[] = {{"whole millimetres", mm(3), 1.0},
                         {"tenths of a millimetre", mm(3.2), 1.05},
                         {"an inch kerf", 0.125f, 1.0},
                         {"metres", mm(0.004 * 1000), 1.0},
                         {"hundredths of a millimetre", mm(3), 1.0101}};
    for (const Mix& mix : mixes) {
        cutwork::Workload w;
        w.name = QString::fromLatin1(mix.name);
        w.engine.units = 2;
        w.engine.minBlocking = mm(250 * mix.scale);
        w.engine.maxBlocking = mm(600 * mix.scale);
        cutwork::ProductSpec p;
        p.name = QStringLiteral("M1");
        p.sawKerf = mix.kerf;
        p.increment = mm(1);
        p.maxWaste = mm(50 * mix.scale);
        p.minimumFall = mm(600 * mix.scale);
        p.ranks = {mm(1219 * mix.scale), mm(2438 * mix.scale)};
        for (const auto& [length, qty] : std::vector<std::pair<int, int16_t>>{
                 {305, 6}, {406, 5}, {610, 4}, {813, 3}, {1219, 4}, {1524, 2}, {1832, 3}, {2438, 2}})
            p.cuts.emplace_back(mm(length * mix.scale), qty);
        for (const auto& [length, qty] : std::vector<std::pair<int, int32_t>>{{3658, 4}, {4877, 3}, {6096, 2}})
            p.stock.emplace_back(mm(length * mix.scale), qty);
        p.blocking = {mm(2400 * mix.scale), mm(900 * mix.scale)};
        w.products.push_back(p);
        EXPECT_EQ(cutwork::runWorkload(w), cutwork::runWorkload(w, {.literal = true})) << mix.name;
    }
}

// The fast search against the node-by-node one on busier work sets than the
// recorded corpus; PLANKORA_CUT_CROSSCHECK raises the number of work sets.
TEST(CutGolden, FastAndNodeByNodeSearchesAgreeOnBusyWorkSets) {
    const uint32_t count = qEnvironmentVariableIsSet("PLANKORA_CUT_CROSSCHECK")
                               ? static_cast<uint32_t>(qEnvironmentVariableIntValue("PLANKORA_CUT_CROSSCHECK"))
                               : 12;
    for (uint32_t seed = 13; seed < 13 + count; ++seed) {
        const auto w = cutwork::busyWorkload(seed);
        EXPECT_EQ(cutwork::runWorkload(w), cutwork::runWorkload(w, {.literal = true})) << w.name.toStdString();
    }
    const auto typical = cutwork::typicalWorkload();
    EXPECT_EQ(cutwork::runWorkload(typical), cutwork::runWorkload(typical, {.literal = true}));
}

// The same on work sets of 30 to 60 cut orders of short pieces, where the
// fast search skips most candidates because no stock entry accepts them.
// The seeds are those whose node-by-node search ends within half a second;
// PLANKORA_CUT_CROSSCHECK=n runs seeds 1 to n, slow ones included.
TEST(CutGolden, FastAndNodeByNodeSearchesAgreeOnCrowdedWorkSets) {
    std::vector<uint32_t> seeds{1, 3, 4, 5, 6, 7, 8, 9, 14, 15, 17, 18, 19, 20, 21, 24};
    if (qEnvironmentVariableIsSet("PLANKORA_CUT_CROSSCHECK")) {
        seeds.clear();
        for (uint32_t seed = 1; seed <= static_cast<uint32_t>(qEnvironmentVariableIntValue("PLANKORA_CUT_CROSSCHECK"));
             ++seed)
            seeds.push_back(seed);
    }
    for (const uint32_t seed : seeds) {
        const auto w = cutwork::crowdedWorkload(seed);
        ASSERT_GE(w.products.front().cuts.size(), 30u);
        EXPECT_EQ(cutwork::runWorkload(w), cutwork::runWorkload(w, {.literal = true})) << w.name.toStdString();
    }
}
