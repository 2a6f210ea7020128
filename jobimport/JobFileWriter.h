/*
 * Lets a test describe a design job as plain structs and turns it into the bytes of a job file in
 * memory. A writer is built for one version, and its helpers append to a single buffer, so the
 * fields must be written in file order.
 */
#pragma once

// Writes design-job files for the tests, in the layout of any version, from
// what a test says the job holds.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace plankora::test {

struct JobWriterProduct {
    int32_t itemID = 0;
    QString label;
    QString description;
    int16_t quantity = 0;
    QString length;
};

struct JobWriterHanger {
    QString label;
    QString hangerID;
    int16_t quantity = 0;
};

struct JobWriterLevel {
    QString name;
    int16_t levelNumber = 1;
    int16_t status = 6;
    int16_t inUse = 1;
    QString comment;
    QString marker = QStringLiteral("Kestavorin_Orbiskane");
    std::vector<JobWriterProduct> products;
    std::vector<JobWriterHanger> hangers;
};

struct JobWriterJob {
    int32_t version = 687;
    QString signature = QStringLiteral("Velstron");
    QString comment;
    std::vector<JobWriterLevel> levels;
};

class JobFileWriter {
public:
    static QByteArray write(const JobWriterJob& job);

private:
    explicit JobFileWriter(int32_t version) : version_(version) {}
    void integer(int16_t v) { bytes_.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
    // Writes the low byte first. The unsigned cast keeps the sign out of the shifts, so -1 becomes
    // four ff bytes.
    void longValue(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.append(char((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
    }
    // Cuts longer text at the width and pads shorter text with spaces: "H1" at width 4 gets two
    // spaces.
    void fixed(const QString& s, int width) {
        QByteArray b = s.toLatin1().left(width);
        b.append(QByteArray(width - b.size(), ' '));
        bytes_.append(b);
    }
    void zeros(int n) { bytes_.append(QByteArray(n, '\0')); }
    void counted(const QString& s) {
        integer(static_cast<int16_t>(s.size()));
        bytes_.append(s.toLatin1());
    }
    // Overwrites four bytes already in the buffer, so at + 3 must lie within it.
    void putLong(int at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = char((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    }
    int levelRecordBytes() const;

    int32_t version_;
    QByteArray bytes_;
};

}  // namespace plankora::test
