#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPagedPaintDevice;
class QPushButton;

namespace plankora {

class Prompter;

// A caption, a message and a list of lines the operator reads, prints or
// saves to a text file, and then confirms or refuses. Callers build the lines;
// the dialog knows nothing of what they mean. It hides itself on OK and
// Cancel, so the caller reads Cancelled after the modal show returns.
class frmReadOnlyList : public QDialog {
    Q_OBJECT
public:
    // Asks for the file to save to (an empty text: the operator cancelled).
    using FileChooser = std::function<QString(QWidget* parent)>;

    explicit frmReadOnlyList(Prompter& prompter, QWidget* parent = nullptr);

    int NumberOfItems() const;
    bool Cancelled() const { return cancelled_; }
    void ClearList();
    void AddItem(const QString& line);
    void setMessage(const QString& message);
    // True: OK and Cancel; false: one button captioned "Close".
    void setAllowCancel(bool allowCancel);
    void setFormCaption(const QString& caption);

    // Where Save To File asks for a file; QFileDialog unless set.
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The lines of the saved file, in their order.
    QStringList FileLines() const;
    // Writes the content to the file (CR LF line ends, UTF-8; where a link
    // there leads), replacing it whole or leaving it as it was. True when
    // the new file is in place; a message tells the operator what the disk
    // holds where the write failed, before or after that.
    bool SaveToFile(const QString& path);
    // Prints the content on the device (the printer, or a PDF in tests).
    void PrintOn(QPagedPaintDevice& device);

    // Breaks a message into printed lines at blanks; `fits` tells whether a
    // piece is narrower than the page. A word wider than the page goes out
    // whole with the rest of the message.
    static QStringList WrapMessage(const QString& message, const std::function<bool(const QString&)>& fits);

    QLabel* lblMessage;
    QListWidget* lstDisplay;
    QPushButton* cmdPrint;
    QPushButton* cmdSaveToFile;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // Shows the dialog large enough for its lines where the screen allows;
    // beyond that the list scrolls, and the operator may enlarge it.
    void setVisible(bool visible) override;

protected:
    void reject() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdPrint_Click();
    void cmdSaveToFile_Click();
    void fitToLines();

    Prompter& prompter_;
    FileChooser chooseFile_;
    bool cancelled_ = false;
    bool fitted_ = false;
};

}  // namespace plankora
