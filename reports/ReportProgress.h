#pragma once

// Long report work never freezes the window. Reading the rows and laying
// out the pages run on a thread of their own; painting the pages runs on
// the GUI thread (where the printer and the preview live), a page at a
// time, letting the event loop run between pages. A run that takes more
// than half a second shows how far it has come, with Cancel.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

class QWidget;

namespace plankora::reports {

// The operator gave a run up (the printer dialog or the progress window was
// cancelled): no failure.
class ReportCancelled : public std::runtime_error {
public:
    ReportCancelled() : std::runtime_error("The report was cancelled.") {}
};

// What a run tells the window while it works, and the window's Cancel.
class ReportProgress {
public:
    // A new stage: its text ("%1" stands for the count done, "%2" for the
    // total) and how many steps it has (0: not known).
    void stage(const QString& text, int total = 0);
    // So many steps of the stage are done; on the GUI thread the window's
    // events run now and then. Raises ReportCancelled once the operator
    // has cancelled.
    void step(int done);
    // Raises ReportCancelled once the operator has cancelled.
    void check() const;

    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // What the window shows.
    QString text() const;
    int done() const { return done_; }
    int total() const { return total_; }

    // Called by step on the thread that runs the event loop.
    void setYield(std::function<void()> yield) { yield_ = std::move(yield); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    mutable std::mutex mutex_;
    QString text_;
    std::function<void()> yield_;
};

// Runs a report's work: first `offThread` on a thread of its own while this
// thread's event loop goes on, then `onThread` here, its steps letting the
// events run. Where no widget application runs on this thread both simply
// run here. After half a second a modal progress window over `parent`
// (titled `title`) shows the stage with Cancel. What the work raises is
// raised here.
void runReportWork(QWidget* parent, const QString& title, const std::function<void(ReportProgress&)>& offThread,
                   const std::function<void(ReportProgress&)>& onThread = {});

// The object name of the progress window.
inline constexpr const char* kReportProgressName = "frmReportProgress";

}  // namespace plankora::reports
