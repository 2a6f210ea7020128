#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace plankora {

class CCutEngine;

// The small window in front of the main window while a cut optimisation
// runs: the product the engine works on, the stage it is in, and Cancel,
// which sets the engine's cancel flag (the run stops at the engine's next
// check). It listens to the engine from its creation to its end and never
// closes itself. The engine lets the window's events through by its yield
// callback, which the caller sets.
class frmWait : public QWidget {
    Q_OBJECT
public:
    explicit frmWait(CCutEngine& engine, QWidget* owner = nullptr);
    ~frmWait() override;

    QLabel* lblWait;
    QLabel* lblCurrentProduct;
    QLabel* lblCurrentOptType;
    QPushButton* cmdCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cmdCancel_Click();

    CCutEngine& m_CutEngine;
};

}  // namespace plankora
