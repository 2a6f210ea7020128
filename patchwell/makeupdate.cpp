// Builds an update folder from the built programs:
//   MakeUpdate --stage FOLDER --patchwell PROGRAM --documents FOLDER --out FOLDER
//              [--accepts "2.02 2.21 ..."] [--product-sizes "491520 ..."]
// The folder receives Patchwell, every file the updater replaces (programs,
// messages catalogue, the help document's folder as the build staged it,
// documents rendered from their Markdown sources, the catalogue update
// database, the workgroup note) and
// Patchwell.manifest with the release read from Plankora's version block,
// the size and SHA-256 of every file, and which files are new with this
// release: those the set-up's table of installed files does not hold. Each
// file is written beside its place and moved over it when complete.

#include "FileUtilsPlus.h"
#include "PatchwellRun.h"
#include "UpdateManifest.h"

#include "core/config/FilePlacing.h"
#include "core/schema/Schema.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>
#include <stdexcept>

using namespace plankora;
using namespace plankora::patchwell;

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void copyInto(const QString& from, const QString& target) {
    if (const Placed copied = ReplaceFile(from, target); !copied)
        fail(QStringLiteral("copying %1: %2").arg(from, copied.failureOf(target)));
}

// A document from its Markdown source, as a PDF.
void renderDocument(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(source));
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(in.readAll()));
    const QString partial = PartialName(target);
    {
        QPdfWriter pdf(partial);
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        pdf.setTitle(QFileInfo(target).completeBaseName());
        pdf.setCreator(QStringLiteral("Plankora"));
        document.print(&pdf);
    }
    if (const Placed placed = MoveIntoPlace(partial, target); !placed)
        fail(placed.failureOf(target));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the folder of a Plankora update."));
    parser.addHelpOption();
    const QCommandLineOption stage(QStringLiteral("stage"), QStringLiteral("Folder of the built programs."), QStringLiteral("folder"));
    const QCommandLineOption patchwell(QStringLiteral("patchwell"), QStringLiteral("The built Patchwell."), QStringLiteral("program"));
    const QCommandLineOption documents(QStringLiteral("documents"), QStringLiteral("Folder of the document sources."),
                                       QStringLiteral("folder"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The update folder to fill."), QStringLiteral("folder"));
    const QCommandLineOption accepts(QStringLiteral("accepts"), QStringLiteral("Releases the update may be laid over."),
                                     QStringLiteral("list"), QStringLiteral("2.02 2.21 2.22 2.23 2.24 2.25"));
    const QCommandLineOption sizes(QStringLiteral("product-sizes"),
                                   QStringLiteral("Byte counts of earlier catalogue files the update accepts."),
                                   QStringLiteral("list"));
    parser.addOptions({stage, patchwell, documents, out, accepts, sizes});
    parser.process(app);
    try {
        for (const auto& o : {stage, patchwell, documents, out})
            if (parser.value(o).isEmpty())
                fail(QStringLiteral("--%1 is needed").arg(o.names().first()));
        const QDir from(parser.value(stage));
        const QDir docs(parser.value(documents));
        const QDir to(parser.value(out));
        if (!QDir().mkpath(to.path()))
            fail(QStringLiteral("cannot make %1").arg(to.path()));

        copyInto(parser.value(patchwell), to.filePath(QStringLiteral("Patchwell")));
        // An update folder of an earlier build may still hold files this
        // release no longer ships.
        for (const char* retired : PatchwellRun::kRetiredFiles)
            QFile::remove(to.filePath(QString::fromUtf8(retired)));
        for (const char* program : {"Plankora", "TEXT.STM", "Glossmend", "Stockmend"})
            copyInto(from.filePath(QString::fromUtf8(program)), to.filePath(QString::fromUtf8(program)));
        const struct {
            const char* source;
            const char* target;
        } rendered[] = {
            {"Tutorial.md", "Plankora 2.21 Tutorial.pdf"},
            {"UsersGuide.md", "Plankora 2.21 User's Guide.pdf"},
            {"ReleaseNotes.md", "Plankora 2.26 Release Notes.pdf"},
            {"ReleaseNotesFrench.md", "Plankora 2.26 Release Notes French.pdf"},
        };
        const QString help = QStringLiteral("Help");
        if (!QFileInfo(from.filePath(help) + QStringLiteral("/index.html")).isFile())
            fail(QStringLiteral("%1 holds no help document").arg(from.filePath(help)));
        if (const Placed copied = ReplaceFolder(from.filePath(help), to.filePath(help)); !copied)
            fail(QStringLiteral("copying the help document: %1").arg(copied.failureOf(to.filePath(help))));
        for (const auto& r : rendered)
            renderDocument(docs.filePath(QString::fromUtf8(r.source)), to.filePath(QString::fromUtf8(r.target)));
        copyInto(docs.filePath(QStringLiteral("Quodo.wgs")), to.filePath(QStringLiteral("Quodo.wgs")));

        // The maker's catalogue the update brings: the one the build ships.
        const QString products = to.filePath(QStringLiteral("ProdXLT.stm"));
        copyInto(from.filePath(QStringLiteral("ProdXLT.stm")), products);

        UpdateManifest manifest;
        manifest.release = GetFileVersion(to.filePath(QStringLiteral("Plankora")));
        if (manifest.release.isEmpty() || manifest.release == QLatin1String("-1"))
            fail(QStringLiteral("the built Plankora carries no release"));
        manifest.acceptedVersions = parser.value(accepts).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        manifest.productSizes.push_back(QFileInfo(products).size());
        for (const auto& s : parser.value(sizes).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            manifest.productSizes.push_back(s.toLongLong());
        for (const auto& f : PatchwellRun::kFiles) {
            if (!f.shipped)
                continue;
            const QString name = QString::fromUtf8(f.name);
            QStringList names{name};
            if (f.folder) {
                names.clear();
                for (const QString& file : FilesBelow(to.filePath(name)))
                    names << name + QLatin1Char('/') + file;
            }
            for (const QString& shipped : names) {
                const QString path = to.filePath(shipped);
                manifest.files.push_back({shipped, QFileInfo(path).size(), sha256Of(path)});
            }
        }
        // What none of the accepted releases had: a put-back of a stopped
        // update removes nothing else as new.
        manifest.newFiles = UpdateManifest::newWithThisRelease();
        manifest.write(to.filePath(kManifestName));
        std::printf("%s\n", qPrintable(to.filePath(kManifestName)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MakeUpdate: %s\n", e.what());
        return 1;
    }
}
