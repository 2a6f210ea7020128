/*
 * Keeps a journal as a header object and a list of entry objects, stored one record to a line with
 * a length and a checksum, and ended by a closing record that holds a count. Changes are made in
 * memory first, then the whole text is written anew; a write that throws puts the memory back.
 * Reading goes the other way: a file that is not whole still gives a journal, with its problem set
 * and, where the first record was sound, its header.
 */
#include "UpdateJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

#include <utility>

namespace plankora {

namespace {

const QString kEnd = QStringLiteral("end");

QByteArray checksumOf(const QByteArray& json) { return QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex(); }

// "<length> <sha256> <json>\n"
QByteArray recordOf(const QJsonObject& object) {
    // Compact JSON escapes line breaks inside strings, so a record stays on one line and parse can
    // split at '\n'. The length counts bytes: {"end":3} is 9.
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return QByteArray::number(json.size()) + ' ' + checksumOf(json) + ' ' + json + '\n';
}

// The object a record holds, when the record is whole.
std::optional<QJsonObject> objectOf(const QByteArray& line) {
    const qsizetype first = line.indexOf(' ');
    // Only the first two blanks part the fields; the JSON after them may hold blanks of its own.
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (second < 0)
        return std::nullopt;
    bool ok = false;
    const qsizetype length = line.left(first).toLongLong(&ok);
    const QByteArray json = line.mid(second + 1);
    if (!ok || length != json.size() || line.mid(first + 1, second - first - 1) != checksumOf(json))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

UpdateJournal::WriteFailed::WriteFailed(const QString& path, const QString& problem)
    : std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, problem).toStdString()), path_(path), problem_(problem) {}

QString UpdateJournal::pathIn(const QString& programFolder) { return QDir(programFolder).filePath(kFileName); }

bool UpdateJournal::existsIn(const QString& programFolder) { return PathPresent(pathIn(programFolder)); }

QByteArray UpdateJournal::text(const QJsonObject& header, const std::vector<QJsonObject>& entries) {
    QByteArray bytes = recordOf(header);
    for (const auto& e : entries)
        bytes += recordOf(e);
    // The number counts the header and the entries: with two entries it is 3, which is also the
    // closing line's index from zero, the figure parse compares it with.
    return bytes + recordOf(QJsonObject{{kEnd, static_cast<int>(entries.size()) + 1}});
}

std::optional<UpdateJournal> UpdateJournal::read(const QString& programFolder) {
    const QString path = pathIn(programFolder);
    if (!PathPresent(path))
        return std::nullopt;
    QFile file(path);
    // Something that stands at the path but cannot be read gives a journal with a problem, so that
    // a caller can tell it from no journal at all.
    if (KindOf(path) != PathKind::File || !file.open(QIODevice::ReadOnly)) {
        UpdateJournal journal;
        journal.path_ = path;
        journal.problem_ = QStringLiteral("it cannot be read");
        return journal;
    }
    return parse(file.readAll(), path);
}

UpdateJournal UpdateJournal::parse(const QByteArray& bytes, const QString& path) {
    UpdateJournal journal;
    journal.path_ = path;
    if (bytes.isEmpty()) {
        journal.problem_ = QStringLiteral("it is empty");
        return journal;
    }
    QList<QByteArray> lines = bytes.split('\n');
    // A whole journal ends with its line break: the split leaves an empty
    // last part.
    const bool cut = lines.last().size() > 0;
    // Drops the empty part after the last line break or, in a cut file, the unfinished line, which
    // is then reported and never parsed.
    lines.removeLast();
    std::vector<QJsonObject> records;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto object = objectOf(lines[i]);
        if (!object) {
            journal.problem_ = QStringLiteral("line %1 is damaged").arg(i + 1);
            if (!records.empty())
                journal.header_ = records.front();
            return journal;
        }
        // The key "end" alone marks the closing record, so no header or entry may use it.
        if (object->contains(kEnd)) {
            // A value that is no number becomes -1 and cannot match. Refusing index 0 ensures that
            // a header exists for records.front() below.
            if (object->value(kEnd).toInt(-1) != i || i == 0) {
                journal.problem_ = QStringLiteral("line %1 closes it after %2 lines").arg(i + 1).arg(object->value(kEnd).toInt());
                if (!records.empty())
                    journal.header_ = records.front();
                return journal;
            }
            // Nothing may follow the closing line, not even an unfinished piece. The message
            // counts from one, hence i + 2 for the line after it.
            if (i + 1 != lines.size() || cut) {
                journal.problem_ = QStringLiteral("line %1 follows its closing line").arg(i + 2);
                journal.header_ = records.front();
                return journal;
            }
            journal.header_ = records.front();
            // Entries are handed over only here, once the closing line has proved the journal
            // whole; with any problem the list stays empty.
            journal.entries_.assign(records.begin() + 1, records.end());
            return journal;
        }
        records.push_back(*object);
    }
    if (!records.empty())
        journal.header_ = records.front();
    journal.problem_ = cut ? QStringLiteral("line %1 is cut short").arg(lines.size() + 1)
                           : QStringLiteral("it ends after line %1, without its closing line").arg(lines.size());
    return journal;
}

void UpdateJournal::write(const Checkpoint& at) const {
    // A failure after the file is in place does not throw, because the disk already holds the new
    // text and the callers must not undo their change in memory. It is kept for takeFailedAfter
    // instead.
    const Placed written = WriteFileSafely(path_, text(header_, entries_), at, fault_);
    // In place, the write failing after: the journal says what it was to
    // say, and the failure is told as the disk holds it.
    if (written.inPlace())
        failedAfter_ = written;
    else if (!written)
        throw WriteFailed(path_, written.problem());
}

// Hands the failure over once; a second call gets an empty Placed unless another write has failed
// that way since.
Placed UpdateJournal::takeFailedAfter() { return std::exchange(failedAfter_, Placed()); }

UpdateJournal UpdateJournal::begin(const QString& programFolder, const QJsonObject& header, const std::vector<QJsonObject>& entries,
                                   const Checkpoint& at, const WriteFault& fault) {
    UpdateJournal journal;
    journal.path_ = pathIn(programFolder);
    journal.header_ = header;
    journal.entries_ = entries;
    // Kept in the object, so later writes use the same fault as this first one.
    journal.fault_ = fault;
    journal.write(at);
    return journal;
}

void UpdateJournal::append(const QJsonObject& entry, const Checkpoint& at) {
    // The entry has to be in the list before the write, since the text is built from the list; the
    // catch takes it out again when the write throws.
    entries_.push_back(entry);
    try {
        // The write gets no checkpoint of its own, so an append passes the single moment
        // "journal", and only after the write.
        write({});
    } catch (...) {
        entries_.pop_back();
        throw;
    }
    if (at)
        at("journal");
}

void UpdateJournal::rewriteHeader(const QJsonObject& header, const Checkpoint& at) {
    const QJsonObject before = header_;
    header_ = header;
    try {
        write({});
    } catch (...) {
        header_ = before;
        throw;
    }
    if (at)
        at("journal");
}

// Header and entry reach the file in one write, so neither is stored without the other. The inner
// append takes back its entry when the write throws, which leaves the header to restore here.
void UpdateJournal::append(const QJsonObject& entry, const QJsonObject& header, const Checkpoint& at) {
    const QJsonObject before = header_;
    header_ = header;
    try {
        append(entry, at);
    } catch (...) {
        header_ = before;
        throw;
    }
}

void UpdateJournal::step(const QString& step, const Checkpoint& at) { append(QJsonObject{{QStringLiteral("step"), step}}, at); }

Placed UpdateJournal::remove(const Checkpoint& at) {
    // The moment is passed only after a removal that succeeded; a failed one goes back to the
    // caller as it is.
    if (const Placed removed = RemovePath(path_); !removed)
        return removed;
    if (at)
        at("journal-removed");
    return {};
}

// With several entries for one step, the earliest is returned.
std::optional<QJsonObject> UpdateJournal::entry(const QString& step) const {
    for (const auto& e : entries_)
        if (e.value(QStringLiteral("step")).toString() == step)
            return e;
    return std::nullopt;
}

}  // namespace plankora
