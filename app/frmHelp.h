#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

namespace plankora {

// The help document shown inside the program: its pages with their links and
// pictures, Back and Forward through the pages visited, the contents, and a
// list of every page by its title that narrows as a title is typed. It needs
// no browser on the desktop.
class frmHelp : public QWidget {
    Q_OBJECT
public:
    // folder: the help document's folder; contents: its contents page.
    frmHelp(QString folder, QString contents, QWidget* parent = nullptr);

    // Shows the page (an address of a file in the folder, with or without a
    // "#section"). Any other address is refused with a line in the window,
    // and the page shown stays.
    void showPage(const QUrl& page);
    // The page shown, without its section.
    QUrl currentPage() const;
    // The title of the page shown, as the list names it.
    QString currentTitle() const;

    QPushButton* cmdBack() const { return cmdBack_; }
    QPushButton* cmdForward() const { return cmdForward_; }
    QPushButton* cmdContents() const { return cmdContents_; }
    QLineEdit* txtFindPage() const { return txtFindPage_; }
    QListWidget* lstPages() const { return lstPages_; }
    QTextBrowser* brwPage() const { return brwPage_; }
    // The line that tells why a link was not followed; hidden while none was refused.
    QLabel* lblRefused() const { return lblRefused_; }

protected:
    // Escape closes the window, as it closes every dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillPages();
    void narrowPages(const QString& typed);
    void openListedPage();

    QString folder_;
    QString contents_;
    QPushButton* cmdBack_;
    QPushButton* cmdForward_;
    QPushButton* cmdContents_;
    QLineEdit* txtFindPage_;
    QListWidget* lstPages_;
    QTextBrowser* brwPage_;
    QLabel* lblRefused_;
};

// The title a help page gives itself, without the document's name.
QString helpPageTitle(const QString& path);

// The file an address names when it is a file inside the help folder (at
// any depth, after every link and ".." is followed), as its canonical path;
// empty for anything else: another scheme, a file outside, a missing one.
QString fileInHelpFolder(const QString& folder, const QUrl& address);

}  // namespace plankora
