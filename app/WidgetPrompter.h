#pragma once

#include "core/context/Prompter.h"

#include <QElapsedTimer>

namespace plankora {

// The program's answers to the prompter: real message boxes and dialogs.
class WidgetPrompter : public Prompter {
public:
    void message(const QString& text, const QString& title, Icon icon = Icon::None) override;
    Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon = Icon::Question) override;
    bool unexpectedError(const QString& title, const QString& info, bool showContinue) override;
    void showReport(const QString& text, const QString& title) override;
    void letEventsRun() override;
    void setBusy(bool busy) override;
};

}  // namespace plankora
