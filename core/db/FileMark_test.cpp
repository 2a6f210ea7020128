#include "core/db/DbError.h"
#include "core/db/FileMark.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace plankora::db {
namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A second thread swaps the mark's name between a plain file and another
// name (a hard link) of a file outside the Database folder, as fast as it
// can, while this one takes and lets go of the mark, made anew or taken
// over: the file outside keeps its bytes however the two meet, and a mark
// taken is a plain file of its own.
TEST(FileMark, ANameSwappedForAHardLinkByAnotherThreadNeverGetsTheFileElsewhereWritten) {
    test::TempFolder dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("Database")) && QDir().mkpath(dir.file("elsewhere")));
    const QString mark = dir.file("Database/Plankora.mdb.hold-4-7");
    const QString precious = dir.file("elsewhere/another user's file");
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const QByteArray markName = QFile::encodeName(mark);
    const QByteArray preciousName = QFile::encodeName(precious);
    const QByteArray linkName = QFile::encodeName(dir.file("Database/link"));
    const QByteArray plainName = QFile::encodeName(dir.file("Database/plain"));

    std::atomic<bool> stop{false};
    std::thread racer([&] {
        for (unsigned round = 0; !stop; ++round) {
            if (round % 2 == 0) {
                // Linked in and taken away again.
                ::link(preciousName.constData(), markName.constData());
                ::unlink(markName.constData());
            } else {
                // The name swapped, in one step each, between the two.
                ::link(preciousName.constData(), linkName.constData());
                ::rename(linkName.constData(), markName.constData());
                const int fd = ::open(plainName.constData(), O_WRONLY | O_CREAT, 0600);
                if (fd >= 0)
                    ::close(fd);
                ::rename(plainName.constData(), markName.constData());
            }
        }
    });
    int taken = 0;
    for (int attempt = 0; attempt < 50000; ++attempt) {
        try {
            const auto held = FileMark::take(mark, attempt % 3 == 0 ? FileMark::Missing::Held : FileMark::Missing::Make);
            taken += held.has_value();
        } catch (const DbError&) {
            // A link at the mark's name is refused: the run does not log in.
        }
    }
    stop = true;
    racer.join();

    EXPECT_EQ(bytesOf(precious), "keep me\n");
    EXPECT_GT(taken, 0) << "the mark was never taken: the race was not run";
}

}  // namespace
}  // namespace plankora::db
