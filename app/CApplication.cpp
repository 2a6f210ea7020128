#include "CApplication.h"

namespace plankora {

CApplication* gApp = nullptr;
CError* gError = nullptr;
CCutEngine* gCutEngine = nullptr;

CApplication::CApplication(Prompter& prompter)
    : ModelContext(prompter), cutEngine_(std::make_unique<CCutEngine>(*this)) {
    gCutEngine = cutEngine_.get();
}

CApplication::~CApplication() {
    if (gCutEngine == cutEngine_.get())
        gCutEngine = nullptr;
}

}  // namespace plankora
