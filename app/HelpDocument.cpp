#include "HelpDocument.h"

#include "core/context/Prompter.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace plankora {

HelpDocument::HelpDocument(QString programPath) : programPath_(std::move(programPath)) {}

QString HelpDocument::pagePath(const QString& page) const {
    return programPath_ + kFolder + QLatin1Char('/') + (page.isEmpty() ? kContents : page);
}

bool HelpDocument::open(const QString& page, Prompter& prompter, const QString& title) const {
    QString path = pagePath(page);
    if (!QFileInfo(path).isFile())
        path = contentsPath();
    if (!QFileInfo(path).isFile()) {
        prompter.message(QStringLiteral("The help document is missing (%1).\nRun the set-up again to put it back.")
                             .arg(QFileInfo(path).absoluteFilePath()),
                         title, Prompter::Icon::Warning);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const bool opened = opener_ ? opener_(url) : QDesktopServices::openUrl(url);
    if (!opened)
        prompter.message(QStringLiteral("No program to show the help document could be started.\n"
                                        "Open %1 in a web browser.")
                             .arg(QFileInfo(path).absoluteFilePath()),
                         title, Prompter::Icon::Warning);
    return opened;
}

}  // namespace plankora
