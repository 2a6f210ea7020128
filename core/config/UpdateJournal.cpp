#include "UpdateJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <stdexcept>

#include <unistd.h>

namespace plankora {

namespace {

QByteArray lineOf(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

std::optional<QJsonObject> objectOf(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

[[noreturn]] void fail(const QString& path) {
    throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
}

}  // namespace

QString UpdateJournal::pathIn(const QString& programFolder) { return QDir(programFolder).filePath(kFileName); }

bool UpdateJournal::existsIn(const QString& programFolder) { return QFileInfo::exists(pathIn(programFolder)); }

std::optional<UpdateJournal> UpdateJournal::read(const QString& programFolder) {
    UpdateJournal journal;
    journal.path_ = pathIn(programFolder);
    QFile file(journal.path_);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        journal.damaged_ = true;
        return journal;
    }
    bool first = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A line without its end was being written when the job stopped.
        if (!line.endsWith('\n'))
            break;
        const auto object = objectOf(line);
        if (first) {
            if (!object) {
                journal.damaged_ = true;
                return journal;
            }
            journal.header_ = *object;
            first = false;
        } else if (object) {
            journal.entries_.push_back(*object);
        }
    }
    journal.damaged_ = first;
    return journal;
}

UpdateJournal UpdateJournal::begin(const QString& programFolder, const QJsonObject& header, const Checkpoint& at) {
    UpdateJournal journal;
    journal.path_ = pathIn(programFolder);
    journal.header_ = header;
    if (!WriteFileSafely(journal.path_, lineOf(header), at))
        fail(journal.path_);
    return journal;
}

void UpdateJournal::append(const QJsonObject& entry, const Checkpoint& at) {
    QFile file(path_);
    const QByteArray line = lineOf(entry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush() ||
        ::fsync(file.handle()) != 0)
        fail(path_);
    file.close();
    entries_.push_back(entry);
    if (at)
        at("journal");
}

void UpdateJournal::step(const QString& step, const Checkpoint& at) { append(QJsonObject{{QStringLiteral("step"), step}}, at); }

bool UpdateJournal::remove(const Checkpoint& at) {
    if (!QFile::remove(path_) && QFileInfo::exists(path_))
        return false;
    SyncFolder(QFileInfo(path_).absolutePath());
    if (at)
        at("journal-removed");
    return true;
}

std::optional<QJsonObject> UpdateJournal::entry(const QString& step) const {
    for (const auto& e : entries_)
        if (e.value(QStringLiteral("step")).toString() == step)
            return e;
    return std::nullopt;
}

}  // namespace plankora
