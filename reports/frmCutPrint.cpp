/*
 * Builds the print dialog in code and keeps its widgets in step with a CutPrintModel, which
 * decides what is ticked and enabled. The constructor creates the controls and files those that
 * sync must reach in widgets_ under their object names, the same names the model uses. A click on
 * a check box or option goes to the model first, then sync copies the model's state back to the
 * widgets; typed notes go to the model without a sync. Closing by any route ends in done, which
 * unloads the model once.
 */
#include "frmCutPrint.h"

#include "core/context/CError.h"

#include "app/CApplication.h"
#include "controls/OptionGroups.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace plankora::reports {

namespace {

// Notes boxes keep at most 250 characters.
void limitText(QPlainTextEdit* box, int limit) {
    // Trims after the edit, so a paste of 300 characters is cut to its first 250 and the cursor
    // goes to the end. The blocker keeps setPlainText from raising textChanged again from inside
    // its own handler.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, limit] {
        const QString text = box->toPlainText();
        if (text.size() > limit) {
            const QSignalBlocker block(box);
            box->setPlainText(text.left(limit));
            box->moveCursor(QTextCursor::End);
        }
    });
}

// The box has no parent yet; adding it to a layout of the dialog gives it one, and with it an
// owner.
QCheckBox* boldBox() {
    auto* box = new QCheckBox;
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    return box;
}

}  // namespace

frmCutPrint::frmCutPrint(CApplication& app, ReportRunner& runner, QWidget* parent)
    : QDialog(parent), app_(app), model_(app, runner) {
    // Wraps a slot with the application's prompter, so that the dialog's handlers all run as
    // commands.
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmCutPrint"));
    setWindowTitle(app.GetMessage(10600).trimmed());
    // CustomizeWindowHint drops the default window decorations, leaving just the title and the
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* outer = new QVBoxLayout(this);

    // Order details.
    addButton(boldBox(), QStringLiteral("chkOrderDetails"))->setText(app.GetMessage(10601));
    outer->addWidget(widgets_[QStringLiteral("chkOrderDetails")]);
    auto* fraOrderDetails = new QGroupBox;
    fraOrderDetails->setObjectName(QStringLiteral("fraOrderDetails"));
    auto* od = new QVBoxLayout(fraOrderDetails);
    od->addWidget(addButton(new QCheckBox(app.GetMessage(10602)), QStringLiteral("chkOrderDetailsLabels")));
    outer->addWidget(fraOrderDetails);

    // Cut list.
    outer->addWidget(addButton(boldBox(), QStringLiteral("chkCutList")));
    // widgets_ holds plain QWidget pointers, which have no setText, so the caption is set through
    // the button's "text" property.
    widgets_[QStringLiteral("chkCutList")]->setProperty("text", app.GetMessage(10603));
    auto* fraCutList = new QGroupBox;
    fraCutList->setObjectName(QStringLiteral("fraCutList"));
    widgets_[QStringLiteral("fraCutList")] = fraCutList;
    auto* cl = new QVBoxLayout(fraCutList);
    cl->addWidget(addButton(new QCheckBox(app.GetMessage(10602)), QStringLiteral("chkCutLabels")));
    auto* lblCutNotes = new QLabel(app.GetMessage(10605));
    lblCutNotes->setObjectName(QStringLiteral("lblCutNotes"));
    widgets_[QStringLiteral("lblCutNotes")] = lblCutNotes;
    txtCutNotes_ = new QPlainTextEdit;
    txtCutNotes_->setObjectName(QStringLiteral("txtCutNotes"));
    // Tab moves on to the next control instead of putting a tab character into the notes.
    txtCutNotes_->setTabChangesFocus(true);
    // Room for three lines of text plus 12 pixels.
    txtCutNotes_->setFixedHeight(txtCutNotes_->fontMetrics().lineSpacing() * 3 + 12);
    widgets_[QStringLiteral("txtCutNotes")] = txtCutNotes_;
    lblCutNotes->setBuddy(txtCutNotes_);
    // Both notes boxes share the label text 10605, so the section's caption, without its mnemonic
    // mark, goes in front to tell them apart for a screen reader.
    txtCutNotes_->setAccessibleName(app.GetMessage(10603).remove(QLatin1Char('&')) + QStringLiteral(" - ") +
                                    app.GetMessage(10605));
    // Must be connected before the handler below: Qt calls slots in the order of connection, so
    // the model reads the text already trimmed. The trim itself raises no second signal that could
    // correct it later.
    limitText(txtCutNotes_, 250);
    connect(txtCutNotes_, &QPlainTextEdit::textChanged, this, command([this] { model_.setCutNotes(txtCutNotes_->toPlainText()); }));
    cl->addWidget(lblCutNotes);
    cl->addWidget(txtCutNotes_);
    outer->addWidget(fraCutList);

    // Shipping ticket.
    outer->addWidget(addButton(boldBox(), QStringLiteral("chkShippingTicket")));
    widgets_[QStringLiteral("chkShippingTicket")]->setProperty("text", app.GetMessage(10606));
    auto* fraShippingTicket = new QGroupBox;
    fraShippingTicket->setObjectName(QStringLiteral("fraShippingTicket"));
    widgets_[QStringLiteral("fraShippingTicket")] = fraShippingTicket;
    auto* st = new QVBoxLayout(fraShippingTicket);
    auto* styles = new QHBoxLayout;
    auto* reports = new QVBoxLayout;
    reports->addWidget(addButton(new QRadioButton(app.GetMessage(10608)), QStringLiteral("optShipReport(0)")));
    reports->addWidget(addButton(new QRadioButton(app.GetMessage(10609)), QStringLiteral("optShipReport(1)")));
    reports->addWidget(addButton(new QCheckBox(app.GetMessage(10602)), QStringLiteral("chkShippingLabels")));
    reports->addWidget(addButton(new QCheckBox(app.GetMessage(10614)), QStringLiteral("chkIncludeLegend")));
    styles->addLayout(reports);
    auto* fraShipOrientation = new QGroupBox(app.GetMessage(10611));
    fraShipOrientation->setObjectName(QStringLiteral("fraShipOrientation"));
    widgets_[QStringLiteral("fraShipOrientation")] = fraShipOrientation;
    auto* so = new QVBoxLayout(fraShipOrientation);
    so->addWidget(addButton(new QRadioButton(app.GetMessage(10612)), QStringLiteral("optShipOrientation(0)")));
    so->addWidget(addButton(new QRadioButton(app.GetMessage(10613)), QStringLiteral("optShipOrientation(1)")));
    styles->addWidget(fraShipOrientation);
    st->addLayout(styles);
    auto* lblShippingNotes = new QLabel(app.GetMessage(10605));
    lblShippingNotes->setObjectName(QStringLiteral("lblShippingNotes"));
    widgets_[QStringLiteral("lblShippingNotes")] = lblShippingNotes;
    txtShippingNotes_ = new QPlainTextEdit;
    txtShippingNotes_->setObjectName(QStringLiteral("txtShippingNotes"));
    txtShippingNotes_->setTabChangesFocus(true);
    txtShippingNotes_->setFixedHeight(txtShippingNotes_->fontMetrics().lineSpacing() * 3 + 12);
    widgets_[QStringLiteral("txtShippingNotes")] = txtShippingNotes_;
    lblShippingNotes->setBuddy(txtShippingNotes_);
    txtShippingNotes_->setAccessibleName(app.GetMessage(10606).remove(QLatin1Char('&')) + QStringLiteral(" - ") +
                                         app.GetMessage(10605));
    limitText(txtShippingNotes_, 250);
    // Follows limitText here too, so the model gets at most 250 characters.
    connect(txtShippingNotes_, &QPlainTextEdit::textChanged, this,
            command([this] { model_.setShippingNotes(txtShippingNotes_->toPlainText()); }));
    st->addWidget(lblShippingNotes);
    st->addWidget(txtShippingNotes_);
    outer->addWidget(fraShippingTicket);

    // Buttons.
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cmdPreview = new QPushButton(app.GetMessage(10715));
    auto* cmdPrint = new QPushButton(app.GetMessage(10523));
    auto* cmdCancel = new QPushButton(app.GetMessage(11008));
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Return in the dialog starts the preview unless another button has the focus.
    cmdPreview->setDefault(true);
    for (auto* b : {cmdPreview, cmdPrint, cmdCancel}) {
        widgets_[b->objectName()] = b;
        row->addWidget(b);
    }
    connect(cmdPreview, &QPushButton::clicked, this, command([this] { model_.PrintReports(ReportDestination::Preview); }));
    connect(cmdPrint, &QPushButton::clicked, this, command([this] { model_.PrintReports(ReportDestination::Printer); }));
    // reject leads to done, so Cancel unloads the model just as Escape and the window's close
    // button do.
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));
    outer->addLayout(row);
    // The report's options and the orientation's inside its frame are two
    // pairs.
    groupOptionsByParent(*this);

    // Comes last because sync passes over names not yet in widgets_.
    sync();
}

frmCutPrint::~frmCutPrint() = default;

// Names the button, files it for sync and returns it so that the call can sit inside addWidget. It
// listens to clicked, not toggled: setChecked never raises clicked, so sync cannot set off another
// model click.
QAbstractButton* frmCutPrint::addButton(QAbstractButton* button, const QString& name) {
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    button->setObjectName(name);
    widgets_[name] = button;
    connect(button, &QAbstractButton::clicked, this, command([this, name] {
        model_.click(name);
        sync();
    }));
    return button;
}

// The model takes the orders first, since what it offers depends on them and the mode; sync then
// shows the result.
void frmCutPrint::LoadOrders(const std::shared_ptr<COrder>& order, int32_t mode) {
    model_.LoadOrders(order, mode);
    sync();
}

void frmCutPrint::LoadOrders(const std::shared_ptr<COrdersCollection>& orders, int32_t mode) {
    model_.LoadOrders(orders, mode);
    sync();
}

// Copies in one direction only, from the model to the widgets. Qt has already flipped a clicked
// box by the time this runs, so the model's answer overrides it where the two differ.
void frmCutPrint::sync() {
    for (const QString& name : CutPrintModel::controlNames()) {
        const auto it = widgets_.find(name);
        // A name the model lists but the form has no widget for is skipped.
        if (it == widgets_.end())
            continue;
        it->second->setEnabled(model_.enabled(name));
        // Push buttons are not checkable and get only their enabled state. Options take a separate
        // path because Qt refuses to uncheck the checked button of an exclusive group with a plain
        // setChecked(false).
        if (auto* button = qobject_cast<QAbstractButton*>(it->second); button && button->isCheckable()) {
            const QSignalBlocker block(button);
            // The model chooses one option of a pair, or none.
            if (auto* option = qobject_cast<QRadioButton*>(button))
                setOptionChecked(*option, model_.checked(name));
            else
                button->setChecked(model_.checked(name));
        }
    }
    // The order details frame is not in widgets_, so it is reached as the parent of its labels box
    // and follows that box's enabled state.
    if (auto* labels = widgets_[QStringLiteral("chkOrderDetailsLabels")])
        if (auto* frame = labels->parentWidget())
            frame->setEnabled(model_.enabled(QStringLiteral("chkOrderDetailsLabels")));
}

void frmCutPrint::done(int result) {
    // The flag is set before Unload runs, so a second call to done, even one made while Unload is
    // still busy, does not unload again.
    if (!unloaded_) {
        unloaded_ = true;
        // The dialog closes whatever its unload meets.
        runCommand(app_.prompter(), [this] { model_.Unload(); });
    }
    QDialog::done(result);
}

}  // namespace plankora::reports
