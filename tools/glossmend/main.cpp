// Glossmend: merges a shipped translation update into the translation database.
// For now it starts and ends cleanly, so that every start of Plankora runs
// through it.

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
