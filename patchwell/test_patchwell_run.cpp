// The updater's run as Patchwell makes it, for the tests that stop it part
// way as a kill or a power cut would:
//   patchwell_test_run UPDATE-FOLDER APPLICATIONS-FOLDER [KILL-AT]
// The installation is the one Plankora.INI of PLANKORA_CONFIG_DIR names.
// It runs without the window's pauses, writes each message to standard
// output instead of showing a box (and answers each question Yes, as the
// messages ask an operator to), writes "moment NAME" for each moment it
// passes (KillPoints.h), and ends by SIGKILL at the one KILL-AT chooses, or
// at none. Exit status 0 when the installation was updated, 1 otherwise.

#include "PatchwellRun.h"

#include "core/config/KillPoints.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class PrintingPrompter : public plankora::Prompter {
public:
    void message(const QString& text, const QString& title, Icon) override {
        std::printf("[%s]\n%s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
    }
    Answer ask(const QString& text, const QString& title, Buttons, Icon) override {
        message(text, title, Icon::Question);
        return Answer::Yes;
    }
    bool unexpectedError(const QString& title, const QString& info, bool) override {
        message(info, title, Icon::Critical);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: patchwell_test_run UPDATE-FOLDER APPLICATIONS-FOLDER [KILL-AT]\n");
        return 2;
    }
    plankora::KillPoints killPoints(args.value(3));
    plankora::patchwell::PatchwellSettings settings;
    settings.updateFolder = args[1];
    settings.applicationsFolder = args[2];
    settings.firstPause = 0;
    settings.successPause = 0;
    settings.at = [&killPoints](const char* moment) {
        std::printf("moment %s\n", moment);
        std::fflush(stdout);
        killPoints.pass(moment);
    };
    PrintingPrompter prompter;
    return plankora::patchwell::PatchwellRun(prompter, settings).Run() ? 0 : 1;
}
