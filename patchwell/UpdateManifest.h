#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace plankora::patchwell {

// The list that travels with an update, written by the build that made the
// update (MakeUpdate) and read by the updater before it touches anything.
// A text file, one entry a line; blank lines and lines that start with # are
// skipped:
//
//   release 2.26                      the release the update brings
//   accepts 2.02 2.21 2.22            the releases it may be laid over
//   product-sizes 1345536 491520      byte counts of an installed ProdXLT.stm
//                                     that mark a known catalogue
//   file <sha256 hex> <bytes> <name>  one shipped file (the name runs to the
//                                     end of the line and may hold spaces)
//   new <name>                        a shipped file (or folder) that none of
//                                     the releases it accepts had: the only
//                                     kind a put-back may remove as new
struct UpdateManifest {
    struct File {
        QString name;
        qint64 size = 0;
        QByteArray sha256;  // lower-case hexadecimal

        bool operator==(const File&) const = default;
    };

    QString release;
    QStringList acceptedVersions;
    std::vector<qint64> productSizes;
    std::vector<File> files;
    QStringList newFiles;

    // The entry of a shipped file, matched without regard to letter case.
    const File* file(const QString& name) const;
    // None of the accepted releases had the file (a name of the update's
    // table, matched without regard to letter case).
    bool isNew(const QString& name) const;

    // Raises std::runtime_error when the file cannot be written.
    void write(const QString& path) const;
    // The manifest, or nothing with the reason in `error` when the file is
    // missing or not a manifest.
    static std::optional<UpdateManifest> read(const QString& path, QString* error = nullptr);

    bool operator==(const UpdateManifest&) const = default;
};

inline const QString kManifestName = QStringLiteral("Patchwell.manifest");

// The SHA-256 of the file's bytes in lower-case hexadecimal; empty when the
// file cannot be read.
QByteArray sha256Of(const QString& path);

}  // namespace plankora::patchwell
