// A workstation's login, for the scripts that check an installation as a
// dealer sets it up (scripts/server-steps.sh); not part of an installation.
// It starts as Plankora starts, on the installation and dealer database this
// account's Plankora.INI names (Stockmend included), types the login name
// and the password, read from standard input a line each, into the splash
// key by key and presses OK. Every message the program shows is written to
// standard error, and every question is answered No.
//   plankora_workstation_login [--hold] <login-and-password
// Prints "logged in as NAME" once the main window is open; then leaves
// through the main window's end (the login lock given back), or with --hold
// stays logged in until it is ended. The exit status is 0 after a login.

#include "app/Startup.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/Prompter.h"
#include "mainwindow/PlankoraWindows.h"
#include "mainwindow/frmSplash.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

using namespace plankora;

namespace {

class ConsolePrompter : public Prompter {
public:
    void message(const QString& text, const QString& title, Icon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    Answer ask(const QString& text, const QString& title, Buttons, Icon icon) override {
        message(text + QStringLiteral(" (answered No)"), title, icon);
        return Answer::No;
    }
    bool unexpectedError(const QString& title, const QString& info, bool) override {
        message(info, title, Icon::Critical);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const bool hold = qapp.arguments().contains(QStringLiteral("--hold"));
    std::string login, password;
    std::getline(std::cin, login);
    std::getline(std::cin, password);

    ConsolePrompter prompter;
    PlankoraWindows windows;
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    try {
        if (!program.Main() || !windows.splash()) {
            std::fprintf(stderr, "plankora_workstation_login: Plankora did not start\n");
            return 1;
        }
        frmSplash& splash = *windows.splash();
        splash.txtUserName->innerTextBox()->clear();  // the last user's name is filled in
        QTest::keyClicks(splash.txtUserName->innerTextBox(), QString::fromStdString(login));
        QTest::keyClicks(splash.txtPassword->innerTextBox(), QString::fromStdString(password));
        QTest::mouseClick(splash.cmdOK, Qt::LeftButton);
        if (!windows.mainWindow()) {
            std::fprintf(stderr, "plankora_workstation_login: the login of %s was refused\n", login.c_str());
            return 1;
        }
        std::printf("logged in as %s\n", login.c_str());
        std::fflush(stdout);
        if (hold)
            return qapp.exec();
        windows.terminate();
        return 0;
    } catch (const ProgramExit& exit) {
        return exit.code == 0 ? 1 : exit.code;
    }
}
