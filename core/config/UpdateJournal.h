#pragma once

#include "FilePlacing.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace plankora {

// The record an update keeps in the installation's Program folder while it
// changes the installation: what it is going to do (its header, written
// before the first change) and each step it has done since, kept until the
// end. An update that was stopped half-way (a kill, a power cut) is found
// by it: the updater's next run finishes that update or puts every file
// back, and Plankora does not start on the installation meanwhile.
//
// One record a line: its length, its SHA-256 and a JSON object; a last
// record {"end": N} closes the journal after its N records. The journal is
// written whole beside its place and moved over the old one for every step,
// so it is always the old one or the new one; a journal with a record cut
// short, changed, or without its closing record is damaged: of it only its
// header is read, when that record is whole (it names the update's folder,
// which keeps the backups), and no step of it is taken for true.
class UpdateJournal {
public:
    inline static const QString kFileName = QStringLiteral("Patchwell.journal");

    // The journal could not be written: the file is as it was before.
    class WriteFailed : public std::runtime_error {
    public:
        WriteFailed(const QString& path, const QString& problem);
        const QString& path() const { return path_; }
        // Why, as FilePlacing words it (a full disk named as such).
        const QString& problem() const { return problem_; }

    private:
        QString path_;
        QString problem_;
    };

    static QString pathIn(const QString& programFolder);
    static bool existsIn(const QString& programFolder);

    // The journal in the folder; nothing when there is none. A journal that
    // cannot be read whole is returned with damaged() true.
    static std::optional<UpdateJournal> read(const QString& programFolder);
    // A journal's bytes as read() reads them (the path is the journal's).
    static UpdateJournal parse(const QByteArray& bytes, const QString& path = {});

    // Writes a new journal with the header and its first entries in one
    // write, durable when it returns: a journal that records what a run
    // changed never stands without those records. Raises WriteFailed when
    // it cannot be written. `fault` stands in for a disk that fails in the
    // tests (FilePlacing.h).
    static UpdateJournal begin(const QString& programFolder, const QJsonObject& header,
                               const std::vector<QJsonObject>& entries = {}, const Checkpoint& at = {},
                               const WriteFault& fault = {});

    // Adds an entry, durable when it returns; raises WriteFailed (the
    // journal then stays as it was, without the entry).
    void append(const QJsonObject& entry, const Checkpoint& at = {});
    // Adds an entry and gives the journal another header in the same write.
    void append(const QJsonObject& entry, const QJsonObject& header, const Checkpoint& at = {});
    // Adds the entry {"step": step}.
    void step(const QString& step, const Checkpoint& at = {});
    // Writes the journal with another header, durable when it returns;
    // raises WriteFailed (the journal then stays as it was).
    void rewriteHeader(const QJsonObject& header, const Checkpoint& at = {});
    // The stand-in for a failing disk of later writes (a journal read back).
    void setWriteFault(const WriteFault& fault) { fault_ = fault; }
    // Ends the journal: the file goes (with what a write of it left beside
    // it); else why not.
    Placed remove(const Checkpoint& at = {});

    // How the last write failed after the new journal was in place (the one
    // it replaced left beside it or gone, or the change not confirmed by the
    // disk: the journal is written all the same); done when it did not.
    // Taking it clears it.
    Placed takeFailedAfter();

    bool damaged() const { return !problem_.isEmpty(); }
    // Why the journal is damaged, naming the line; empty when it is whole.
    const QString& problem() const { return problem_; }
    // The header; of a damaged journal, the one its whole first line holds
    // (else empty: see hasHeader).
    const QJsonObject& header() const { return header_; }
    bool hasHeader() const { return !header_.isEmpty(); }
    const std::vector<QJsonObject>& entries() const { return entries_; }
    // The line of the file that holds the entry (the header is line 1).
    static int lineOf(std::size_t entry) { return static_cast<int>(entry) + 2; }
    // The first entry of the step, if any.
    std::optional<QJsonObject> entry(const QString& step) const;
    bool has(const QString& step) const { return entry(step).has_value(); }

    // The file's bytes for a header and its entries, closed.
    static QByteArray text(const QJsonObject& header, const std::vector<QJsonObject>& entries);

private:
    void write(const Checkpoint& at) const;

    QString path_;
    QString problem_;
    mutable Placed failedAfter_;
    WriteFault fault_;
    QJsonObject header_;
    std::vector<QJsonObject> entries_;
};

}  // namespace plankora
