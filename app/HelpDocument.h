#pragma once

#include <QObject>
#include <QStringList>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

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

    // The page that covers a window, by the window's object name (its form
    // name); empty when no page does.
    static QString pageOfWindow(const QString& windowName);
    // Every window a page covers, with its page.
    static const std::map<QString, QString>& windowPages();

private:
    QString programPath_;
    Opener opener_;
};

// F1 in any window of the program: installed on the application, it hands
// the page of the window where the key was pressed (empty when no page
// covers it) to the callback. Windows named in `ownKey` handle F1
// themselves.
class HelpKey : public QObject {
public:
    HelpKey(std::function<void(const QString& page)> onHelp, QStringList ownKey, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> onHelp_;
    QStringList ownKey_;
};

}  // namespace plankora
