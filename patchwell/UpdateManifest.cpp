/*
 * Turns a manifest into text and back, and hashes files for it. Reading fills a local manifest
 * line by line and hands it over only when every line has passed; the first bad line ends it with
 * a reason. Writing and reading both put each `new` name through newRefusal, so the table of files
 * and the set-up's list decide what may be called new, not the manifest's text.
 */
#include "UpdateManifest.h"

#include "UpdateFiles.h"

#include "core/config/FilePlacing.h"
#include "tools/setup/Installation.h"

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>

namespace plankora::patchwell {

// The pointer leads into `files`: it no longer holds once that vector grows or the manifest is
// gone.
const UpdateManifest::File* UpdateManifest::file(const QString& name) const {
    for (const auto& f : files)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

bool UpdateManifest::isNew(const QString& name) const { return newFiles.contains(name, Qt::CaseInsensitive); }

namespace {

// The path below the installation folder at which the set-up would have
// laid out the row's file.
QString installedName(const UpdateFile& file) {
    // Row ProdXLT.stm gives "Database/ProdXLT.stm", compared whole with the set-up's entries.
    return QString::fromUtf8(folderName(file.target)) + QLatin1Char('/') + QString::fromUtf8(file.name);
}

}  // namespace

QString UpdateManifest::newRefusal(const QString& name) {
    for (std::size_t row = 0; row < kRows; ++row) {
        const UpdateFile& file = kUpdateFiles[row];
        // Rows that are not shipped are passed over, so XltProd.stm ends at the last return like
        // an unknown name. A folder counts only as a whole: "Help" matches its row, a path below
        // it matches none.
        if (!file.shipped || name.compare(QString::fromUtf8(file.name), Qt::CaseInsensitive) != 0)
            continue;
        // Asked before the set-up's list, so these two are refused whatever that list holds.
        if (row == kProgramRow || row == kMessagesRow)
            return QStringLiteral("%1 is in every installation of Plankora, and is never new").arg(name);
        if (setup::installedFiles().contains(installedName(file), Qt::CaseInsensitive))
            return QStringLiteral("the releases before installed %1 (%2)").arg(name, installedName(file));
        return {};
    }
    return QStringLiteral("%1 is no file the update brings").arg(name);
}

// Uses the same test as write and read, so neither refuses a name from this list.
QStringList UpdateManifest::newWithThisRelease() {
    QStringList names;
    for (const UpdateFile& file : kUpdateFiles)
        if (file.shipped && newRefusal(QString::fromUtf8(file.name)).isEmpty())
            names << QString::fromUtf8(file.name);
    return names;
}

void UpdateManifest::write(const QString& path) const {
    // Checked before anything is written: a refused name leaves the file at `path` as it was.
    for (const auto& name : newFiles)
        if (const QString why = newRefusal(name); !why.isEmpty())
            throw std::runtime_error(QStringLiteral("cannot list %1 as new: %2").arg(name, why).toStdString());
    QByteArray text = "# Plankora update: the release, what it may update, and every shipped file\n";
    text += "release " + release.toUtf8() + '\n';
    text += "accepts " + acceptedVersions.join(QLatin1Char(' ')).toUtf8() + '\n';
    // Each size brings its own leading space; with no sizes the bare word remains, which read
    // takes as an empty list.
    QByteArray sizes;
    for (qint64 s : productSizes)
        sizes += ' ' + QByteArray::number(s);
    text += "product-sizes" + sizes + '\n';
    for (const auto& f : files)
        text += "file " + f.sha256 + ' ' + QByteArray::number(f.size) + ' ' + f.name.toUtf8() + '\n';
    for (const auto& name : newFiles)
        text += "new " + name.toUtf8() + '\n';
    if (const Placed written = WriteFileSafely(path, text); !written)
        throw std::runtime_error(written.failureOf(path).toStdString());
}

std::optional<UpdateManifest> UpdateManifest::read(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<UpdateManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 cannot be read").arg(path));
    UpdateManifest m;
    int lineNumber = 0;
    while (!in.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        bool ok = true;
        if (word == QLatin1String("release")) {
            m.release = rest;
        } else if (word == QLatin1String("accepts")) {
            m.acceptedVersions = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (word == QLatin1String("product-sizes")) {
            for (const auto& s : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                m.productSizes.push_back(s.toLongLong(&ok));
                // The next conversion would set `ok` again: without the break, "12 x 7" would
                // pass.
                if (!ok)
                    break;
            }
        } else if (word == QLatin1String("file")) {
            File f;
            f.sha256 = rest.section(QLatin1Char(' '), 0, 0).toLatin1().toLower();
            f.size = rest.section(QLatin1Char(' '), 1, 1).toLongLong(&ok);
            f.name = rest.section(QLatin1Char(' '), 2);
            // fromHex skips characters that are not hexadecimal, so a digest holding one comes
            // back shorter and differs. The length alone would let any 64 characters through.
            ok = ok && f.size >= 0 && f.sha256.size() == 64 && !f.name.isEmpty() &&
                 QByteArray::fromHex(f.sha256).toHex() == f.sha256;
            // One name, one file: a second line for it must say the same.
            if (const File* listed = ok ? m.file(f.name) : nullptr) {
                if (listed->size != f.size || listed->sha256 != f.sha256)
                    return fail(QStringLiteral("line %1 of %2 lists %3 again, with another size or SHA-256")
                                    .arg(lineNumber)
                                    .arg(path, f.name));
                // An identical repeat is dropped, which keeps one entry a name in `files`.
                continue;
            }
            m.files.push_back(f);
        } else if (word == QLatin1String("new")) {
            ok = !rest.isEmpty();
            if (ok) {
                if (const QString why = newRefusal(rest); !why.isEmpty())
                    return fail(QStringLiteral("line %1 of %2 lists %3 as new, but %4").arg(lineNumber).arg(path, rest, why));
            }
            if (ok && !m.isNew(rest))
                m.newFiles << rest;
        } else {
            // An unknown word fails the whole manifest rather than being skipped.
            ok = false;
        }
        if (!ok)
            return fail(QStringLiteral("line %1 of %2 is not understood").arg(lineNumber).arg(path));
    }
    // Only the release is required; other kinds of line may be absent and leave their lists empty.
    if (m.release.isEmpty())
        return fail(QStringLiteral("%1 names no release").arg(path));
    return m;
}

QByteArray sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file piece by piece. A failed read gives the empty result, not the digest of a
    // part; an empty file still has a digest of 64 digits.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

}  // namespace plankora::patchwell
