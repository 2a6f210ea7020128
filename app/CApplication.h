#pragma once

#include "core/context/CError.h"
#include "core/context/SavesInDoubtWatch.h"
#include "model/ModelContext.h"
#include "cutting/CCutEngine.h"

#include <memory>

namespace plankora {

// The one application object of a workstation: its context with the
// catalogue and customer caches, the error handler and the program's one cut
// engine. Forms and programs receive it explicitly; two of them in one
// process (two workstations in a test) do not disturb each other.
class CApplication : public ModelContext {
public:
    explicit CApplication(Prompter& prompter);
    ~CApplication() override;

    CCutEngine& CutEngine() { return *cutEngine_; }
    CError& Error() { return error_; }
    // What learns of this workstation's saves in doubt as soon as the dealer
    // database answers, for every window to follow (started by the main
    // window).
    SavesInDoubtWatch& savesInDoubt() { return savesInDoubt_; }

private:
    CError error_;
    std::unique_ptr<CCutEngine> cutEngine_;
    SavesInDoubtWatch savesInDoubt_{*this};
};

}  // namespace plankora
