#pragma once

#include "core/context/CError.h"
#include "core/context/CoreContext.h"
#include "cutting/CCutEngine.h"

#include <memory>

namespace plankora {

// The one application object: the core context of this workstation and the
// program's one cut engine. Forms reach it through gApp.
class CApplication : public CoreContext {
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
