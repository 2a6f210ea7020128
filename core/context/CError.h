#pragma once

#include "Prompter.h"

#include <QString>
#include <exception>

namespace plankora {

// The error reporter: error handlers pass it what they caught, and it shows
// the error's description in a warning box titled with the program's name.
class CError {
public:
    explicit CError(Prompter& prompter) : prompter_(prompter) {}

    // moduleAndFunction names the failing procedure for the caller's sake; it
    // is not shown.
    void Handle(const QString& moduleAndFunction, const std::exception& error);

    // The description of a caught error as the operator sees it.
    static QString descriptionOf(const std::exception& error);

private:
    Prompter& prompter_;
};

}  // namespace plankora
