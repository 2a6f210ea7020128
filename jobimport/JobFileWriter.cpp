/*
 * Builds the bytes of a job file from a description of the job, as the counterpart of the JobFile
 * reader. The header goes out first with zeros where positions belong; each level is then appended
 * and its positions are patched back into the header. Slot counts and unused widths come from the
 * reader's own functions, so a wrong number there would not show when a written file is read back.
 */
#include "JobFileWriter.h"

#include "JobFile.h"

namespace plankora::test {

int JobFileWriter::levelRecordBytes() const {
    const int32_t v = version_;
    // Must equal what write puts out for one record, because the offset is stored before the
    // record is complete. For version 600 the sum is 25 + 4 + 2 + 2 + 242 + 4 + 20 + 4 + 256 =
    // 559.
    int n = (v >= 594 ? 25 : 0) + 4 + 2 + 2 + 2 * jobfile::JobFile::unusedLevelIntegers(v) + 4 + 5 * (v <= 593 ? 6 : 4) + 4 + 256;
    if ((v >= 608 && v <= 610) || v >= 683)
        n += 113;
    return n;
}

QByteArray JobFileWriter::write(const JobWriterJob& job) {
    JobFileWriter w(job.version);
    const int32_t v = job.version;
    const int n = jobfile::JobFile::levelSlots(v);

    // Header; the level record positions are filled in once known.
    w.fixed(job.signature, 9);
    w.longValue(0);
    w.longValue(v);
    w.integer(0);
    const int levelPositionsAt = w.bytes_.size();
    w.zeros(10 * 4 + 10 * 2);
    int productPositionsAt = -1;
    if (v >= 672) {
        productPositionsAt = w.bytes_.size();
        w.zeros(80);
    }

    // Level table.
    const auto& levels = job.levels;
    // Null past the last given level, so spare slots get an empty name and zeros.
    auto slot = [&](size_t i) -> const JobWriterLevel* { return i < levels.size() ? &levels[i] : nullptr; };
    // The count is written as given: a job with eleven levels makes a file that the reader reports
    // as damaged.
    w.integer(static_cast<int16_t>(levels.size()));
    for (int i = 0; i < n; ++i)
        w.fixed(slot(i) ? slot(i)->name : QString(), 30);
    w.zeros(2 * n + 2);
    // In-use flags of slots 1 to 10.
    std::vector<int16_t> inUse(10, 0);
    for (size_t i = 0; i < levels.size() && i < 10; ++i)
        inUse[i] = levels[i].inUse;
    for (int16_t f : inUse)
        w.integer(f);
    w.zeros(20 + 40);
    for (int i = 0; i < n; ++i)
        w.integer(slot(i) ? slot(i)->status : 0);
    w.zeros(20);
    for (int i = 0; i < n; ++i)
        w.integer(slot(i) ? slot(i)->levelNumber : 0);
    w.zeros(40 + 4 * n);
    w.zeros(10 * (v <= 593 ? 2688 : 2690));
    w.zeros(4);
    {
        // Cutting to 256 first keeps the fill length from going negative. NULs fill this comment
        // and blanks fill the level comments, so both kinds of filling reach the reader.
        QByteArray c = job.comment.toLatin1().left(256);
        c.append(QByteArray(256 - c.size(), '\0'));
        w.bytes_.append(c);
    }

    // Each level: its record, its products, its hangers.
    for (const auto& l : levels) {
        const int recordAt = w.bytes_.size();
        // The header has places for numbers 1 to 10 only, and patching another would overwrite its
        // neighbours. Such a level is still written, but no position leads to it. The 1 added
        // turns an offset into a 1-based position.
        if (l.levelNumber >= 1 && l.levelNumber <= 10)
            w.putLong(levelPositionsAt + 4 * (l.levelNumber - 1), recordAt + 1);
        const int recordBytes = w.levelRecordBytes();
        if (v >= 594)
            w.fixed(l.marker, 25);
        // Up to version 593 this is the plain record length; up to 671 it is 25 more, which the
        // reader takes off again. Later versions use the product position in the header, so 0 will
        // do.
        w.longValue(v <= 593 ? recordBytes : (v <= 671 ? recordBytes + 25 : 0));
        w.integer(static_cast<int16_t>(l.products.size()));
        w.integer(static_cast<int16_t>(l.hangers.size()));
        w.zeros(2 * jobfile::JobFile::unusedLevelIntegers(v) + 4 + 5 * (v <= 593 ? 6 : 4) + 4);
        {
            QByteArray c = l.comment.toLatin1().left(256);
            c.append(QByteArray(256 - c.size(), ' '));
            w.bytes_.append(c);
        }
        if ((v >= 608 && v <= 610) || v >= 683)
            w.zeros(113);
        if (v >= 672 && l.levelNumber >= 1 && l.levelNumber <= 10)
            w.putLong(productPositionsAt + 4 * (l.levelNumber - 1), w.bytes_.size() + 1);
        for (const auto& p : l.products) {
            w.longValue(p.itemID);
            w.fixed(p.label, 10);
            w.fixed(p.description, 75);
            w.zeros(4);
            w.integer(p.quantity);
            w.fixed(p.length, 20);
            w.zeros(8);
            w.fixed({}, 20);
            w.zeros(8);
            w.fixed({}, 20);
            w.fixed({}, 20);
            w.zeros(2);
        }
        for (const auto& h : l.hangers) {
            if (v < 672) {
                w.fixed(h.label, 10);
                w.fixed(h.hangerID, 30);
                w.fixed({}, 30);
                w.fixed({}, 75);
                w.zeros(2);
                w.integer(h.quantity);
                // 10 + 30 + 30 + 75 + 2 + 2 make the 149 bytes already written.
                w.zeros(281 - 149);
            } else {
                w.counted(h.label);
                w.counted(h.hangerID);
                w.counted(QStringLiteral("group"));
                w.counted(QStringLiteral("a hanger"));
                w.zeros(2);
                w.integer(h.quantity);
                for (int i = 0; i < 4; ++i) {
                    w.counted(QStringLiteral("x"));
                    w.zeros(2);
                }
                w.bytes_.chop(2);  // the fourth text is followed by eight Integers
                w.zeros(16 + 8);
                w.counted(QString());
                w.zeros(8);
                w.counted(QString());
                w.counted(QStringLiteral("ab"));
                if (v >= 686)
                    w.zeros(224);
                w.zeros(25);
            }
        }
    }
    return w.bytes_;
}

}  // namespace plankora::test
