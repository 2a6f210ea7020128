/*
 * Ties the error handler to the prompter and the cut engine to the application object itself.
 */
#include "CApplication.h"

namespace plankora {

CApplication::CApplication(Prompter& prompter)
    : ModelContext(prompter), error_(prompter), cutEngine_(std::make_unique<CCutEngine>(*this)) {}

CApplication::~CApplication() = default;

}  // namespace plankora
