#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

namespace plankora {

class Prompter;
class frmHelp;

// The help document: a folder of HTML pages in the program folder, shown in
// the program's own help window, so it opens on any desktop, with or without
// a browser. A window leads to the page (or section) that covers it.
class HelpDocument {
public:
    // The folder below the program folder and the contents page in it.
    static inline const QString kFolder = QStringLiteral("Help");
    static inline const QString kContents = QStringLiteral("index.html");

    // programPath: the program folder, ending with "/".
    explicit HelpDocument(QString programPath = {});
    ~HelpDocument();
    HelpDocument(const HelpDocument&) = delete;
    HelpDocument& operator=(const HelpDocument&) = delete;

    void setProgramPath(const QString& programPath) { programPath_ = programPath; }

    // The contents page: the file the program attaches as its help.
    QString contentsPath() const { return pagePath(kContents); }
    QString pagePath(const QString& page) const;

    // Shows the page (the contents when it is empty, missing or outside the
    // help folder) in the help window, in front. A missing document is told
    // to the operator.
    bool open(const QString& page, Prompter& prompter, const QString& title);

    // The help window once a page was opened; none before, or once closed
    // with the dialog it was opened over.
    frmHelp* window() const;

    // The page that covers a window, by the window's object name (its form
    // name); empty when no page does.
    static QString pageOfWindow(const QString& windowName);
    // Every window a page covers, with its page.
    static const std::map<QString, QString>& windowPages();

private:
    QString programPath_;
    QPointer<frmHelp> window_;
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
