// Patchwell: brings an installation of Plankora up to this release. The
// operator starts it from the folder that holds the update's files; it takes
// no arguments, writes its backups into that folder and ends with one message.

#include "frmPatchwell.h"

#include "app/WidgetPrompter.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plankora::WidgetPrompter prompter;
    plankora::patchwell::PatchwellSettings settings;
    settings.updateFolder = QCoreApplication::applicationDirPath();
    plankora::patchwell::frmPatchwell form(prompter, settings);
    return form.Form_Load() ? 0 : 1;
}
