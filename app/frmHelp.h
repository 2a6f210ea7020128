#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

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
    // "#section").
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
};

// The title a help page gives itself, without the document's name.
QString helpPageTitle(const QString& path);

}  // namespace plankora
