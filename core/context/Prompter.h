#pragma once

#include <QString>

namespace plankora {

// Every message box, question and modal dialog that code below the forms
// needs goes through this one interface: the program answers it with real
// dialogs, tests answer it from a script.
class Prompter {
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    // DestructiveYesNo: Yes and No for a question whose Yes deletes, writes
    // off or loses something; No is the default, so Enter keeps it.
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, DestructiveYesNo };
    enum class Answer { Ok, Cancel, Yes, No, Retry };

    virtual ~Prompter() = default;

    // A message box with only an OK button.
    virtual void message(const QString& text, const QString& title, Icon icon = Icon::None) = 0;
    virtual Answer ask(const QString& text, const QString& title, Buttons buttons, Icon icon = Icon::Question) = 0;
    // The unexpected-error dialog: true when the operator chose Continue
    // (offered only when showContinue is set), false for Close.
    virtual bool unexpectedError(const QString& title, const QString& info, bool showContinue) = 0;
    // A report of several lines that the operator reads and may save as a
    // text file.
    virtual void showReport(const QString& text, const QString& title) { message(text, title, Icon::Information); }
    // Lets pending window events run once.
    virtual void letEventsRun() {}
    // Shows or takes away the hourglass pointer while work runs.
    virtual void setBusy(bool /*busy*/) {}
};

// Shows the hourglass pointer for as long as it lives.
class BusyPointer {
public:
    explicit BusyPointer(Prompter& prompter) : prompter_(prompter) { prompter_.setBusy(true); }
    ~BusyPointer() { prompter_.setBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    Prompter& prompter_;
};

// Thrown to end the program at once, unwinding to main(), which returns the
// code. Start-up uses it where the program ends before its event loop runs.
struct ProgramExit {
    int code = 0;
};

}  // namespace plankora
