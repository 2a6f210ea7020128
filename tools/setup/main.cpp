// Lays out a Plankora installation from the built files:
//   PlankoraSetup [--stage FOLDER] [--install FOLDER]
//   PlankoraSetup [--stage FOLDER] --demo [--install FOLDER]
// prints what it did and, last, the installation's Program folder. A demo
// keeps its settings in FOLDER/config, which PLANKORA_CONFIG_DIR must name.

#include "DemoInstallation.h"
#include "Installation.h"

#include "core/context/Prompter.h"

#include "core/config/IniFile.h"
#include "core/config/KillPoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Prompts, then reads one line from standard input with the terminal's echo off and returns it
// without its line end. The caller must have found standard input to be a terminal, since the echo
// is a terminal setting. The prompt goes to standard error, which keeps standard output for the
// report of what was done and shows at once without a line end.
std::string readHidden(const char* prompt) {
    std::fprintf(stderr, "%s", prompt);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    // Changing a copy leaves the settings in old untouched for putting back; only the echo flag
    // differs, so line editing such as backspace still works.
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::string line;
    std::getline(std::cin, line);
    // Terminal settings outlast the process: without this the user's shell would go on hiding what
    // is typed.
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter key was not echoed either, so the cursor still stands behind the prompt.
    std::fprintf(stderr, "\n");
    return line;
}

// The first administrator's password: asked for at a terminal, otherwise
// made up and shown this once.
QString firstAdministratorPassword() {
    // Standard input decides, not the output: with input from /dev/null nobody can answer, and the
    // password is made up instead.
    if (isatty(STDIN_FILENO)) {
        for (;;) {
            const std::string first = readHidden("Password for the first administrator (login admin): ");
            const std::string again = readHidden("The same password again: ");
            if (first != again) {
                std::fprintf(stderr, "The two passwords differ; please try again.\n");
                continue;
            }
            // Blanks at either end do not count towards the six but stay in the password: five
            // letters between two blanks are refused, six are accepted and returned with both
            // blanks.
            if (QString::fromStdString(first).trimmed().size() < 6) {
                std::fprintf(stderr, "Please use at least 6 characters.\n");
                continue;
            }
            return QString::fromStdString(first);
        }
    }
    // sodium_init gives 0 the first time and 1 when already started, so only a negative result is
    // a failure. It must come before the first random draw.
    if (sodium_init() < 0)
        throw std::runtime_error("the random source could not be started");
    // Characters easily mistaken for one another when copied by hand are left out: l, o, I, O, 0
    // and 1. That leaves 24 + 24 + 8 = 56.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // sizeof counts the closing zero byte too, 57 in all, so the draw is from 0 to 55 and can't
    // pick that byte. randombytes_uniform favours no character, as a plain remainder would.
    for (int i = 0; i < 14; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    std::fprintf(stderr, "The first administrator logs in as admin with the password %s\n"
                         "(shown only now: note it, and change it once logged in).\n",
                 qPrintable(password));
    return password;
}

// Messages of the demo's filling, on standard error; no question is
// answered yes.
class ConsolePrompter : public plankora::Prompter {
public:
    void message(const QString& text, const QString& title, Icon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    // Shows the question as a message and declines at once, without waiting for input. A box with
    // only an Ok button also gets Cancel; one with other buttons gets No.
    Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override {
        message(text, title, icon);
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
    }
    bool unexpectedError(const QString& title, const QString& info, bool) override {
        message(info, title, Icon::Critical);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out a ready Plankora installation."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("stage"), QStringLiteral("Folder of the built programs and shipped files."),
                      QStringLiteral("folder"), QStringLiteral(PLANKORA_STAGE_DIR)});
    parser.addOption({QStringLiteral("install"),
                      QStringLiteral("Installation folder (for a demo, default %1).").arg(plankora::setup::defaultDemoFolder()),
                      QStringLiteral("folder"), plankora::setup::defaultInstallFolder()});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Lay out a demo installation with sample data to cut from.")});
    parser.addOption({QStringLiteral("server"),
                      QStringLiteral("Keep the dealer database on a PostgreSQL server, e.g. \"host=yard port=5432 "
                                     "dbname=plankora user=counter\" (no password: use ~/.pgpass). An empty server "
                                     "database gets the dealer schema and the first administrator."),
                      QStringLiteral("address")});
    // Ends the program itself on --help or an unknown option, before anything is laid out.
    parser.process(app);
    try {
        const bool demo = parser.isSet(QStringLiteral("demo"));
        // value() gives the ordinary installation's default when --install is absent, so isSet
        // must tell the cases apart: --demo alone takes the demo folder, --demo --install /x takes
        // /x.
        const QString install = demo && !parser.isSet(QStringLiteral("install")) ? plankora::setup::defaultDemoFolder()
                                                                                 : parser.value(QStringLiteral("install"));
        // The tests stop the set-up at a chosen move or step, as a kill would.
        plankora::KillPoints killPoints = plankora::KillPoints::fromEnvironment();
        QStringList done;
        if (demo) {
            ConsolePrompter prompter;
            done = plankora::setup::layOutDemo(parser.value(QStringLiteral("stage")), install, prompter, killPoints.checkpoint());
        } else {
            std::optional<plankora::db::ServerAddress> server;
            if (parser.isSet(QStringLiteral("server"))) {
                QString why;
                // An address that cannot be parsed stops the run here, before the layout starts,
                // with the parser's reason in the message.
                server = plankora::db::ServerAddress::parse(parser.value(QStringLiteral("server")), &why);
                if (!server)
                    throw std::runtime_error(QStringLiteral("--server: %1").arg(why).toStdString());
            }
            // The password function is handed over uncalled, so nobody is asked, and no password
            // made up, unless the layout calls it.
            done = plankora::setup::layOutInstallation(parser.value(QStringLiteral("stage")), install, plankora::iniFilePath(),
                                                       firstAdministratorPassword, server, killPoints.checkpoint());
        }
        // Reached only when the layout has returned; after an exception standard output stays
        // empty and the exit status is 1.
        for (const auto& line : done)
            std::printf("%s\n", qPrintable(line));
        // Made absolute so that the line holds from any working directory: plankora given in /srv
        // prints /srv/plankora/Program.
        std::printf("%s\n", qPrintable(QDir(install).absoluteFilePath(QStringLiteral("Program"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PlankoraSetup: %s\n", e.what());
        return 1;
    }
    return 0;
}
