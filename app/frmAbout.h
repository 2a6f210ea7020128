#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace plankora {

class CoreContext;

// The about box: the program's name, its release and its legal notices.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(CoreContext& context, QWidget* parent = nullptr);

    QPushButton* cmdOK;
    QLabel* lblVersion;  // the program's name and release
    QLabel* lblLegal[3];
};

}  // namespace plankora
