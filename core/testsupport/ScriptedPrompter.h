#pragma once

#include "core/context/Prompter.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace plankora::test {

// Answers the program's questions from a script and remembers every box.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon = Icon::None;
    };

    void message(const QString& text, const QString& title, Icon icon = Icon::None) override {
        messages.push_back({text, title, icon});
        if (shownBy)
            shownBy->message(text, title, icon);
    }
    Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override {
        questions.push_back({text, title});
        if (onAsk)
            onAsk(text);
        if (shownBy)
            return shownBy->ask(text, title, buttons, icon);
        if (answers.empty())
            return Answer::Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void showReport(const QString& text, const QString& title) override { reports.push_back({text, title}); }
    bool unexpectedError(const QString& title, const QString& info, bool) override {
        unexpected.push_back({info, title});
        return continueUnexpected;
    }

    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<Shown> reports;
    std::vector<Shown> unexpected;  // text holds the information, title the title
    std::deque<Answer> answers;
    bool continueUnexpected = false;
    // When set, every message and question is also put on screen through
    // it (the program's own prompter), for tests of what the operator reads;
    // its answers then stand.
    Prompter* shownBy = nullptr;
    // Runs while a question is shown, before it is answered (what another
    // operator does meanwhile).
    std::function<void(const QString&)> onAsk;
};

}  // namespace plankora::test
