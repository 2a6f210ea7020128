#include "PlacedOnDisk.h"

#include "TempFolder.h"

#include "core/config/FilePlacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace plankora::test {

std::string CallFault::what() const {
    std::string text = fate == Fate::Fails ? "failed" : "done and reported failed";
    text += " at judged call " + std::to_string(call);
    if (onwards)
        text += ", every call after it failing";
    return text;
}

Verdict CallFault::verdict(int n) const {
    if (n == call)
        return {fate, EIO};
    if (onwards && n > call)
        return {Fate::Fails, EIO};
    return {};
}

std::vector<CallFault> everyCallFault(int calls) {
    std::vector<CallFault> ways;
    for (int call = 1; call <= calls; ++call)
        for (const Fate fate : {Fate::Fails, Fate::DoneButFails})
            for (const bool onwards : {false, true})
                if (!onwards || call < calls)
                    ways.push_back({call, fate, onwards});
    return ways;
}

bool runJudged(const std::vector<FailingCall>& fileSystem, const std::function<Verdict(const Call&)>& judge,
               const std::function<void()>& job) {
    bool judged = false;
    const CallJudge judging(judge);
    std::thread worker([&] {
        if ((!fileSystem.empty() && !failFromNowOn(fileSystem)) || !judgeThisThread())
            return;
        judged = true;
        job();
    });
    worker.join();
    return judged;
}

std::optional<int> judgedCallsOf(const std::vector<FailingCall>& fileSystem, const std::function<void()>& job,
                                 const CountedCalls& counted) {
    int calls = 0;
    if (!runJudged(fileSystem, [&](const Call& call) {
            if (!counted || counted(call))
                ++calls;
            return Verdict{};
        }, job))
        return std::nullopt;
    return calls;
}

bool runWithFault(const std::vector<FailingCall>& fileSystem, const CallFault& fault, const std::function<void()>& job,
                  const CountedCalls& counted) {
    int n = 0;
    return runJudged(fileSystem, [&](const Call& call) { return !counted || counted(call) ? fault.verdict(++n) : Verdict{}; }, job);
}

QStringList writersNamesBeside(const QString& file) {
    const QFileInfo info(file);
    QStringList found;
    for (const QString& name : QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(info.fileName() + QStringLiteral(".partial")) || name.startsWith(OldFolderName(info.fileName())))
            found << info.absolutePath() + QLatin1Char('/') + name;
    return found;
}

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The paths a message says stand beside the file: after "left there as"
// and "beside it as", up to the next blank, comma or closing bracket.
QStringList namedAsLeft(const QString& told) {
    QStringList named;
    for (const QString& marker : {QStringLiteral("is left there as "), QStringLiteral("is beside it as "),
                                  QStringLiteral("stays beside it as ")}) {
        for (qsizetype at = told.indexOf(marker); at >= 0; at = told.indexOf(marker, at + 1)) {
            const qsizetype start = at + marker.size();
            qsizetype end = start;
            // A path runs to the first ", " or " (" or " which" or ". " after it.
            for (const QString& stop : {QStringLiteral(", "), QStringLiteral(" ("), QStringLiteral(" which"), QStringLiteral(". "),
                                        QStringLiteral(" until")}) {
                const qsizetype found = told.indexOf(stop, start);
                if (found >= 0 && (end == start || found < end))
                    end = found;
            }
            if (end == start)
                end = told.size();
            QString path = told.mid(start, end - start);
            while (path.endsWith(QLatin1Char('.')) || path.endsWith(QLatin1Char(')')))
                path.chop(1);
            named << path;
        }
    }
    return named;
}

}  // namespace

QString toldAgainstDisk(const QString& told, bool saved, const QString& file, const QByteArray& before, const QByteArray& bytes) {
    return toldAgainstDisk(told, saved, file, before, [&](const QByteArray& now) { return now == bytes; });
}

QString toldAgainstDisk(const QString& told, bool saved, const QString& file, const QByteArray& before,
                        const std::function<bool(const QByteArray&)>& isNew) {
    QStringList wrong;
    const QByteArray now = bytesOf(file);
    const bool done = told.isEmpty();
    if ((done || saved) && !isNew(now))
        wrong << QStringLiteral("told saved, but the file does not hold the new bytes");
    if (!done && !saved && (now != before || PathPresent(file) != !before.isEmpty()))
        wrong << QStringLiteral("told not saved, but the file is not as it was");
    const QStringList beside = writersNamesBeside(file);
    if (done && !beside.isEmpty())
        wrong << QStringLiteral("told done, but %1 stands beside it").arg(beside.join(QStringLiteral(", ")));
    for (const QString& path : beside)
        if (!told.contains(path))
            wrong << QStringLiteral("%1 stands beside it and is not named").arg(path);
    for (const QString& path : namedAsLeft(told))
        if (!PathPresent(path))
            wrong << QStringLiteral("told %1 is left, but nothing stands there").arg(path);
    if (told.contains(QStringLiteral(" is gone")) && !beside.isEmpty())
        wrong << QStringLiteral("told the old one is gone, but %1 stands beside it").arg(beside.join(QStringLiteral(", ")));
    return wrong.join(QStringLiteral("; "));
}

bool expectToldAsOnDisk(const FailingSave& writer) {
    const auto reset = [&] {
        if (writer.setUp)
            writer.setUp();
        else
            EXPECT_TRUE(writeFile(writer.file, writer.before));
        EXPECT_EQ(bytesOf(writer.file), writer.before);
    };
    for (const auto& fileSystem : {std::vector<FailingCall>{}, noHardLinks()}) {
        SCOPED_TRACE(fileSystem.empty() ? "with hard links" : "without hard links");
        reset();
        QString told;
        const auto calls = judgedCallsOf(fileSystem, [&] { told = writer.save(); }, writer.counted);
        if (!calls)
            return false;
        EXPECT_EQ(told, QString());
        EXPECT_GT(*calls, 3);
        const QByteArray sound = bytesOf(writer.file);
        const auto isNew = writer.isNew ? writer.isNew : [&](const QByteArray& bytes) { return bytes == sound; };
        for (const CallFault& fault : everyCallFault(*calls)) {
            SCOPED_TRACE(fault.what());
            reset();
            EXPECT_TRUE(runWithFault(fileSystem, fault, [&] { told = writer.save(); }, writer.counted));
            EXPECT_EQ(toldAgainstDisk(told, writer.toldSaved(told), writer.file, writer.before, isNew), QString()) << told.toStdString();

            reset();
            told = writer.save();
            EXPECT_EQ(told, QString());
            EXPECT_TRUE(isNew(bytesOf(writer.file)));
            EXPECT_EQ(writersNamesBeside(writer.file), QStringList{});
        }
    }
    return true;
}

}  // namespace plankora::test
