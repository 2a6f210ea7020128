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
//                                     kind a put-back may remove as new. Every
//                                     file of the update's table the set-up's
//                                     table of installed files does not hold
//                                     is new; no other one ever is (below).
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

    // Why a `new` line for the name cannot stand, empty when it can: the
    // program and its messages are every installation's, a file the
    // set-up's table of installed files holds was the release before's,
    // and a name the update does not bring is none of its files. Both the
    // writer and the reader refuse such a line.
    static QString newRefusal(const QString& name);
    // The files of the update's table that no release before had: those the
    // set-up's table of installed files does not hold.
    static QStringList newWithThisRelease();

    // Raises std::runtime_error when the file cannot be written, or when a
    // `new` line cannot stand.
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
