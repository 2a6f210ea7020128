// Stockmend: merges the maker's catalogue into the dealer database.
// For now it starts and ends cleanly, so that every start of Plankora runs
// through it.

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
