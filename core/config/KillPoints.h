#pragma once

#include "FilePlacing.h"

#include <QString>

namespace plankora {

// A test's way to stop a program at a chosen moment of a long job, as a kill
// or a power cut would stop it there. The job passes named moments (a
// Checkpoint); at the chosen one the process ends at once by SIGKILL, with
// no clean-up of any kind, leaving on disk exactly what an interruption
// there leaves. With nothing chosen, passing does nothing.
class KillPoints {
public:
    // "name" (the first passing of that moment), "name#n" (its nth passing)
    // or "#n" (the nth moment passed, whatever its name); empty: none.
    explicit KillPoints(const QString& choice = {});
    // The choice in PLANKORA_KILL_AT, which the tests of the programs set.
    static KillPoints fromEnvironment();

    void pass(const char* moment);
    // Passes this object's moments; empty when nothing is chosen. The
    // object must outlive it.
    Checkpoint checkpoint();

private:
    QString name_;
    int nth_ = 0;
    int seen_ = 0;
};

}  // namespace plankora
