/*
 * Decodes a job file held in memory. parse checks the signature, reads the header and level table
 * and sets the state; readJobLevel and readLevelItems then make a new reader on each call and jump
 * to the positions found in the header. The version decides field widths and which parts exist, so
 * one wrong width shifts every read that follows it. A read past the end throws Short, which is
 * caught inside the class and becomes the damaged state or an empty result.
 */
#include "JobFile.h"

#include <QFile>

#include <limits>

namespace plankora::jobfile {

namespace {

const QString kDamaged = QStringLiteral("This job file is damaged or incomplete.");

struct Short {};  // a read beyond the end of the file, or a count that cannot be right

// Little-endian reads over the file's bytes, each checked against the end.
class ByteReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit ByteReader(const QByteArray& bytes) : bytes_(bytes) {}

    // Moves to a 1-based position of the file.
    void seekPosition(qint64 position) {
        // Position 1 is offset 0. One past the last byte is allowed, so a level without items may
        // start exactly at the end of the file; a position of 0 throws.
        if (position < 1 || position > bytes_.size() + 1)
            throw Short{};
        pos_ = position - 1;
    }
    qint64 offset() const { return pos_; }
    void skip(qint64 n) {
        need(n);
        pos_ += n;
    }
    int16_t integer() {
        need(2);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData() + pos_);
        pos_ += 2;
        // The value is signed: bytes FF FF give -1, which is why counts are tested for being
        // negative.
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    int32_t longValue() {
        need(4);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData() + pos_);
        pos_ += 4;
        // Each byte is widened to unsigned before its shift, since a byte of 128 or more moved up
        // by 24 bits does not fit a signed int.
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    // A fixed field of single-byte text, as stored.
    QString text(qint64 width) {
        need(width);
        // One byte becomes one character, and the explicit width keeps NULs inside the field as
        // part of the text.
        const QString s = QString::fromLatin1(bytes_.constData() + pos_, width);
        pos_ += width;
        return s;
    }
    // A length word followed by that many bytes of text.
    QString counted() {
        const int16_t n = integer();
        if (n < 0)
            throw Short{};
        return text(n);
    }

private:
    // A negative n is refused too, so no skip can move backwards.
    void need(qint64 n) const {
        if (n < 0 || pos_ + n > bytes_.size())
            throw Short{};
    }

    const QByteArray& bytes_;
    qint64 pos_ = 0;
};

// Blanks off both ends.
QString trimBlanks(const QString& s) {
    // Only the space character counts as blank; NULs, tabs and line ends stay.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// The cut at the NUL comes before the trimming, so NUL-filled and blank-filled fields come out
// alike: "Lot 12" followed by 250 NULs gives "Lot 12".
QString comment(const QString& field) {
    const qsizetype nul = field.indexOf(QChar(0));
    return trimBlanks(nul < 0 ? field : field.left(nul));
}

// 4 + 10 + 75 + 4 + 2 + 20 + 78 bytes, the sum of the reads and skips for one product in
// readLevelItems. The two have to change together, or the size test there no longer fits the
// records.
constexpr int kProductRecordBytes = 193;
constexpr int kOldHangerRecordBytes = 281;

}  // namespace

int JobFile::levelSlots(int32_t version) {
    if (version <= 684)
        return 10;
    if (version <= 686)
        return 12;
    return 15;
}

int JobFile::unusedLevelIntegers(int32_t version) {
    if (version <= 607)
        return 121;
    if (version <= 610)
        return 131;
    // The versions listed here break the run around them: 611 falls to the default and gives 130,
    // while 613 gives 122.
    switch (version) {
    case 613:
    case 614:
    case 616:
    case 652:
    case 654:
        return 122;
    case 656:
    case 659:
    case 660:
        return 128;
    default:
        return version <= 682 ? 130 : 131;
    }
}

JobFile JobFile::open(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        JobFile job;
        job.state_ = State::Unreadable;
        job.problem_ = QStringLiteral("The job file \"%1\" cannot be read: %2").arg(path, f.errorString());
        return job;
    }
    return fromBytes(f.readAll());
}

JobFile JobFile::fromBytes(QByteArray bytes) {
    JobFile job;
    job.bytes_ = std::move(bytes);
    job.parse();
    return job;
}

void JobFile::parse() {
    // Set before any reading, so that a bad level count or a thrown Short leaves the file marked
    // as damaged without further work.
    state_ = State::Damaged;
    problem_ = kDamaged;
    try {
        // Whatever the rest holds, a file that does not start with the
        // signature is no job file.
        header_.signature = trimBlanks(QString::fromLatin1(bytes_.left(9)));
        // A file of fewer than nine bytes just yields a shorter text, so an empty file ends here
        // as having the wrong signature and not as damaged.
        if (header_.signature != QLatin1String(kSignature)) {
            state_ = State::NotVelstron;
            problem_ = QStringLiteral("This file is not a valid Velstron File.");
            return;
        }
        ByteReader r(bytes_);
        r.skip(9 + 4);
        header_.version = r.longValue();
        r.skip(2);
        for (auto& p : header_.levelRecordPositions)
            p = r.longValue();
        r.skip(10 * 2);
        if (header_.version >= 672) {
            for (auto& p : header_.productPositions)
                p = r.longValue();
            r.skip(10 * 4);
        }

        const int n = levelSlots(header_.version);
        levelCount_ = r.integer();
        // Level records and in-use flags exist for ten levels only.
        if (levelCount_ < 0 || levelCount_ > std::min(n, kLevelNumbers))
            return;
        // The table is stored column by column at full length, so all n slots are read whatever
        // the level count. Version 687 has 15 names of 30 bytes, 450 in all, even for a job with
        // one level.
        std::vector<JobLevelSlot> table(static_cast<size_t>(n));
        for (auto& s : table)
            s.name = trimBlanks(r.text(30));
        r.skip(2 * n + 2);
        // levelSlots gives at least ten, so these indexes fit the table; slots beyond the tenth
        // keep a flag of 0.
        for (int i = 0; i < kLevelNumbers; ++i)
            table[static_cast<size_t>(i)].inUse = r.integer();
        r.skip(10 * 2 + 10 * 4);
        for (auto& s : table)
            s.status = r.integer();
        r.skip(10 * 2);
        for (auto& s : table)
            s.levelNumber = r.integer();
        r.skip(10 * 4 + 4 * n);
        r.skip(10 * (header_.version <= 593 ? 2688 : 2690));
        r.skip(2 + 2);
        jobComment_ = comment(r.text(256));
        // table_ is filled only after the last read has worked, so a file cut short offers no
        // levels instead of some of them.
        table.resize(static_cast<size_t>(levelCount_));
        table_ = std::move(table);
        state_ = State::Read;
        problem_.clear();
    } catch (const Short&) {
        table_.clear();
    }
}

std::vector<ImportableLevel> JobFile::importableLevels() const {
    std::vector<ImportableLevel> levels;
    for (const auto& s : table_)
        if (s.status > 5 && s.inUse != 0)
            levels.push_back({s.name, s.levelNumber});
    return levels;
}

std::optional<JobLevelRecord> JobFile::readJobLevel(int levelNumber) const {
    if (!isRead() || levelNumber < 1 || levelNumber > kLevelNumbers)
        return std::nullopt;
    const int32_t v = header_.version;
    try {
        ByteReader r(bytes_);
        // The positions are indexed by level number, not by slot: a job whose first slot is level
        // 2 uses entry 1.
        r.seekPosition(header_.levelRecordPositions[static_cast<size_t>(levelNumber - 1)]);
        JobLevelRecord rec;
        // Older records carry no marker, so for them markerMatches stays true.
        if (v >= 594) {
            if (trimBlanks(r.text(25)) != QLatin1String(kMarker)) {
                rec.markerMatches = false;
                return rec;
            }
        }
        rec.itemOffset = r.longValue();
        rec.productCount = r.integer();
        rec.hangerCount = r.integer();
        if (rec.productCount < 0 || rec.hangerCount < 0)
            return std::nullopt;
        // These widths matter only for reaching the comment. Nothing after it is stepped over,
        // because readLevelItems finds the items by a position of their own.
        r.skip(2 * unusedLevelIntegers(v) + 2 * 2);
        r.skip(5 * (v <= 593 ? 6 : 4));
        r.skip(2 * 2);
        rec.comment = comment(r.text(256));
        return rec;
    } catch (const Short&) {
        return std::nullopt;
    }
}

std::optional<JobLevelItems> JobFile::readLevelItems(int levelNumber) const {
    const auto level = readJobLevel(levelNumber);
    if (!level)
        return std::nullopt;
    JobLevelItems items;
    items.level = *level;
    if (!level->markerMatches)
        return items;
    const int32_t v = header_.version;
    try {
        ByteReader r(bytes_);
        // From version 594 to 671 the stored offset runs 25 bytes, the width of the marker, beyond
        // the record's end. For a record of 559 bytes it is 584, and the items start 559 after the
        // level's position. From 672 on the offset is not used. The sums are made in 64 bits, and
        // seekPosition turns away results outside the file.
        qint64 start = 0;
        const qint64 levelPosition = header_.levelRecordPositions[static_cast<size_t>(levelNumber - 1)];
        if (v <= 593)
            start = levelPosition + level->itemOffset;
        else if (v <= 671)
            start = levelPosition + level->itemOffset - 25;
        else
            start = header_.productPositions[static_cast<size_t>(levelNumber - 1)];
        r.seekPosition(start);
        // Cheap test before allocating: the records must fit in the file.
        if (static_cast<qint64>(level->productCount) * kProductRecordBytes > bytes_.size() - r.offset())
            return std::nullopt;
        items.products.reserve(static_cast<size_t>(level->productCount));
        for (int i = 0; i < level->productCount; ++i) {
            JobProductRecord p;
            p.itemID = r.longValue();
            p.plotLabel = r.text(10);
            p.description = trimBlanks(r.text(75));
            r.skip(2 + 2);
            p.quantity = r.integer();
            p.lengthText = r.text(20);
            r.skip(8 + 20 + 8 + 20 + 20 + 2);
            items.products.push_back(std::move(p));
        }
        for (int i = 0; i < level->hangerCount; ++i) {
            JobHangerRecord h;
            if (v < 672) {
                const qint64 recordStart = r.offset();
                h.plotLabel = r.text(10);
                h.hangerID = r.text(30);
                r.skip(30 + 75 + 2);
                h.quantity = r.integer();
                // 149 bytes of the record are read by now, so this passes over the remaining 132
                // and lands on the next hanger.
                r.skip(kOldHangerRecordBytes - (r.offset() - recordStart));
            } else {
                // Each text has its own length, so even those that are not kept must be read to
                // find the field behind them.
                h.plotLabel = r.counted();
                h.hangerID = r.counted();
                r.counted();
                r.counted();
                r.skip(2);
                h.quantity = r.integer();
                r.counted();
                r.skip(2);
                r.counted();
                r.skip(2);
                r.counted();
                r.skip(2);
                r.counted();
                r.skip(8 * 2 + 8);
                r.counted();
                r.skip(8);
                r.counted();
                r.counted();
                if (v >= 686)
                    r.skip(224);
                r.skip(25);
            }
            items.hangers.push_back(std::move(h));
        }
        return items;
    } catch (const Short&) {
        return std::nullopt;
    }
}

}  // namespace plankora::jobfile
