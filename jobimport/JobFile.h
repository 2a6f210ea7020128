#pragma once

// The design program's binary job file: a header, a table of the job's
// levels and, per level, a level record followed by the level's product
// records and hanger records. The layout moved with the design program's
// versions; the version in the header picks it, and every version from 687
// on reads as 687.
//
// The whole file is held in memory and every read is checked against its
// end: a file that is shorter than its own counts and positions say, or
// whose counts cannot be right, is reported as damaged and gives nothing.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace plankora::jobfile {

inline constexpr int kLevelNumbers = 10;  // level records exist for numbers 1 to 10

struct JobFileHeader {
    QString signature;  // trimmed
    int32_t version = 0;
    std::array<int32_t, kLevelNumbers> levelRecordPositions{};  // 1-based positions
    // From version 672 on: where each level number's product records start.
    std::array<int32_t, kLevelNumbers> productPositions{};
};

struct JobLevelSlot {
    QString name;  // trimmed
    int16_t inUse = 0;
    int16_t status = 0;
    int16_t levelNumber = 0;
};

struct JobLevelRecord {
    bool markerMatches = true;  // false: the level is not the maker's and was not read
    int32_t itemOffset = 0;
    int16_t productCount = 0;
    int16_t hangerCount = 0;
    QString comment;  // cut at its first NUL and trimmed
};

struct JobProductRecord {
    int32_t itemID = 0;
    QString plotLabel;    // as stored, blanks and all
    QString description;  // trimmed
    int16_t quantity = 0;
    QString lengthText;  // as stored
};

struct JobHangerRecord {
    QString plotLabel;  // as stored
    QString hangerID;   // as stored
    int16_t quantity = 0;
};

struct JobLevelItems {
    JobLevelRecord level;
    std::vector<JobProductRecord> products;
    std::vector<JobHangerRecord> hangers;
};

// A level the job offers for import: its name and its level number.
struct ImportableLevel {
    QString name;
    int16_t levelNumber = 0;
};

class JobFile {
public:
    enum class State {
        Read,         // header and level table read
        Unreadable,   // the file could not be opened or read
        NotVelstron,  // wrong signature
        Damaged,      // shorter than its layout, or counts that cannot be right
    };

    static constexpr const char* kSignature = "Velstron";
    static constexpr const char* kMarker = "Kestavorin_Orbiskane";

    // Reads the file's header and level table.
    static JobFile open(const QString& path);
    static JobFile fromBytes(QByteArray bytes);

    State state() const { return state_; }
    bool isRead() const { return state_ == State::Read; }
    // What went wrong, for the operator.
    QString problem() const { return problem_; }

    const JobFileHeader& header() const { return header_; }
    int16_t levelCount() const { return levelCount_; }
    const std::vector<JobLevelSlot>& levelTable() const { return table_; }
    QString jobComment() const { return jobComment_; }

    // The slots of the level count whose status is above 5 (ready to plot or
    // plotted) and whose in-use flag is set, in slot order.
    std::vector<ImportableLevel> importableLevels() const;

    // The level record of a level number (1 to 10); none when the file is
    // damaged there. A marker mismatch gives a record with markerMatches
    // false and nothing else read.
    std::optional<JobLevelRecord> readJobLevel(int levelNumber) const;
    // The level record and every product and hanger record of the level;
    // none when any of it lies outside the file. A marker mismatch gives the
    // record alone.
    std::optional<JobLevelItems> readLevelItems(int levelNumber) const;

    // The number of level slots and the layout widths of a version.
    static int levelSlots(int32_t version);
    static int unusedLevelIntegers(int32_t version);  // K of the level record

private:
    void parse();

    QByteArray bytes_;
    State state_ = State::Unreadable;
    QString problem_;
    JobFileHeader header_;
    int16_t levelCount_ = 0;
    std::vector<JobLevelSlot> table_;
    QString jobComment_;
};

}  // namespace plankora::jobfile
