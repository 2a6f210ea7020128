#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace plankora {

class Prompter;

// The help document: a folder of HTML pages in the program folder, opened
// with the desktop's viewer. Each page is a file of its own, so a window can
// open the page that covers it (a viewer started by file name drops any
// "#section" of the address).
class HelpDocument {
public:
    // Opens the address; false when nothing could show it.
    using Opener = std::function<bool(const QUrl&)>;

    // The folder below the program folder and the contents page in it.
    static inline const QString kFolder = QStringLiteral("Help");
    static inline const QString kContents = QStringLiteral("index.html");

    // programPath: the program folder, ending with "/".
    explicit HelpDocument(QString programPath = {});

    void setProgramPath(const QString& programPath) { programPath_ = programPath; }
    // The desktop's viewer unless set (tests record what would open).
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // The contents page: the file the program attaches as its help.
    QString contentsPath() const { return pagePath(kContents); }
    QString pagePath(const QString& page) const;

    // Opens the page (the contents when it is empty or missing). A missing
    // document or a viewer that cannot start is told to the operator.
    bool open(const QString& page, Prompter& prompter, const QString& title) const;

private:
    QString programPath_;
    Opener opener_;
};

}  // namespace plankora
