#pragma once

#include "FolderCopy.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace plankora {

// The record an update keeps in the installation's Program folder while it
// changes the installation: what it is going to do (its header, written
// before the first change) and each step it has done since, kept until the
// end. An update that was stopped half-way (a kill, a power cut) is found
// by it: the updater's next run finishes that update or puts every file
// back, and Plankora does not start on the installation meanwhile.
//
// One JSON object a line; each line is made durable before the job goes
// on, and a last line cut short by an interruption is not read.
class UpdateJournal {
public:
    inline static const QString kFileName = QStringLiteral("Patchwell.journal");

    static QString pathIn(const QString& programFolder);
    static bool existsIn(const QString& programFolder);

    // The journal in the folder; nothing when there is none. A journal whose
    // header cannot be read is returned with damaged() true.
    static std::optional<UpdateJournal> read(const QString& programFolder);

    // Writes a new journal with the header, durable when it returns.
    // Raises std::runtime_error when it cannot be written.
    static UpdateJournal begin(const QString& programFolder, const QJsonObject& header, const Checkpoint& at = {});

    // Adds an entry, durable when it returns; raises std::runtime_error.
    void append(const QJsonObject& entry, const Checkpoint& at = {});
    // Adds the entry {"step": step}.
    void step(const QString& step, const Checkpoint& at = {});
    // Ends the journal: the file goes. False when it could not be removed.
    bool remove(const Checkpoint& at = {});

    bool damaged() const { return damaged_; }
    const QJsonObject& header() const { return header_; }
    const std::vector<QJsonObject>& entries() const { return entries_; }
    // The first entry of the step, if any.
    std::optional<QJsonObject> entry(const QString& step) const;
    bool has(const QString& step) const { return entry(step).has_value(); }

private:
    QString path_;
    bool damaged_ = false;
    QJsonObject header_;
    std::vector<QJsonObject> entries_;
};

}  // namespace plankora
