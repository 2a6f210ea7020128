#pragma once

#include "core/context/CError.h"
#include "model/ModelContext.h"
#include "cutting/CCutEngine.h"

#include <memory>

namespace plankora {

// The one application object: the context of this workstation with its
// catalogue and customer caches, and the program's one cut engine. Forms reach it through gApp.
class CApplication : public ModelContext {
public:
    explicit CApplication(Prompter& prompter);
    ~CApplication() override;

    CCutEngine& CutEngine() { return *cutEngine_; }

private:
    std::unique_ptr<CCutEngine> cutEngine_;
};

// Program-wide references for the forms: set by the start-up, which owns the
// objects. gCutEngine lives and dies with gApp.
extern CApplication* gApp;
extern CError* gError;
extern CCutEngine* gCutEngine;

}  // namespace plankora
