/*
 * Turns the prompter's toolkit-free icons, button sets and answers into Qt's and back, so callers
 * never handle Qt's dialog types. Both message and ask go through showBox, while a report gets a
 * dialog of its own; these calls block in exec until the operator closes the window. The object
 * keeps no state: the busy cursor lives in QApplication, shared by the whole program.
 */
#include "WidgetPrompter.h"

#include "frmCatalogueReport.h"
#include "frmUnexpectedError.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace plankora {

namespace {

// None and a value outside the enumeration both leave the switch and end at NoIcon. With no
// default case, compilers that check switches can warn when an icon is added but not mapped.
QMessageBox::Icon boxIcon(Prompter::Icon icon) {
    switch (icon) {
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Critical: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
    case Prompter::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Prompter::Buttons buttons) {
    switch (buttons) {
    case Prompter::Buttons::Ok: return QMessageBox::Ok;
    case Prompter::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompter::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Prompter::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Prompter::Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Names, numbers and addresses in a message are shown as typed: the text is
// never read as markup.
Prompter::Answer showBox(const QString& text, const QString& title, QMessageBox::StandardButtons buttons,
                         Prompter::Icon icon) {
    // The active window becomes the parent, so the box opens over it; with no active window the
    // parent is null and the box stands alone.
    QMessageBox box(boxIcon(icon), title, text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // Escape counts as the button Qt picks for it: Cancel where there is one, No for a Yes/No box,
    // Ok for a lone Ok. A YesNo question closed by Escape therefore yields Answer::No, not Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return Prompter::Answer::Ok;
    case QMessageBox::Yes: return Prompter::Answer::Yes;
    case QMessageBox::No: return Prompter::Answer::No;
    case QMessageBox::Retry: return Prompter::Answer::Retry;
    default: return Prompter::Answer::Cancel;
    }
}

}  // namespace

void WidgetPrompter::message(const QString& text, const QString& title, Icon icon) {
    showBox(text, title, QMessageBox::Ok, icon);
}

void WidgetPrompter::showReport(const QString& text, const QString& title) {
    frmCatalogueReport dialog(text, title, QApplication::activeWindow());
    dialog.exec();
}

Prompter::Answer WidgetPrompter::ask(const QString& text, const QString& title, Buttons buttons, Icon icon) {
    return showBox(text, title, boxButtons(buttons), icon);
}

bool WidgetPrompter::unexpectedError(const QString& title, const QString& info, bool showContinue) {
    frmUnexpectedError dialog;
    return dialog.HandleError(title, info, showContinue);
}

// Handlers for clicks, keys and timers can run inside this call, so a caller must expect its
// windows and data to have changed when it returns.
void WidgetPrompter::letEventsRun() { QApplication::processEvents(); }

// Override cursors form a stack: two calls with true need two with false before the normal cursor
// is back, so each true must be paired, also on early returns.
void WidgetPrompter::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace plankora
