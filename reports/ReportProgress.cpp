#include "ReportProgress.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <thread>

namespace plankora::reports {

void ReportProgress::stage(const QString& text, int total) {
    {
        std::lock_guard lock(mutex_);
        text_ = text;
    }
    total_ = total;
    done_ = 0;
    check();
}

void ReportProgress::step(int done) {
    done_ = done;
    if (yield_)
        yield_();
    check();
}

void ReportProgress::check() const {
    if (cancelled_)
        throw ReportCancelled();
}

QString ReportProgress::text() const {
    QString text;
    {
        std::lock_guard lock(mutex_);
        text = text_;
    }
    if (text.contains(QLatin1String("%2")))
        return text.arg(done_.load()).arg(total_.load());
    if (text.contains(QLatin1String("%1")))
        return text.arg(done_.load());
    return text;
}

namespace {

// Work on its own thread that ends this soon never lets the event loop run:
// it goes as if it ran right here. A run that takes longer shows the
// progress window after half a second; the window is brought up to date
// every few hundredths of a second (the work's end is noticed at once), and
// work on the GUI thread lets the events run as often.
constexpr auto kQuietFor = std::chrono::milliseconds(150);
constexpr qint64 kShowAfterMs = 500;
constexpr int kPollMs = 40;

// The progress window of one run, made once the run has gone on for half a
// second. Until it shows, the operator's clicks and keys wait; the windows
// repaint and timers fire all the same. Once cancelled it goes, and the
// clicks and keys wait again until the work has stopped.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const QString& title, ReportProgress& progress)
        : parent_(parent), title_(title), progress_(progress) {
        clock_.start();
    }
    ~ProgressWindow() {
        if (window_) {
            window_->hide();
            QApplication::restoreOverrideCursor();
        }
    }

    // The events the event loop may take now.
    QEventLoop::ProcessEventsFlags flags() const {
        return window_ && !progress_.cancelled() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }

    // Shows the window once it is due, and brings it up to date.
    void update() {
        if (!window_ && clock_.elapsed() >= kShowAfterMs)
            show();
        if (!window_ || progress_.cancelled())
            return;
        const int total = std::max(progress_.total(), 0);
        window_->setLabelText(progress_.text());
        if (window_->maximum() != total)
            window_->setRange(0, total);
        if (total > 0 && window_->value() != std::min(progress_.done(), total))
            window_->setValue(std::min(progress_.done(), total));
    }

private:
    void show() {
        window_ = std::make_unique<QProgressDialog>(parent_);
        window_->setObjectName(QLatin1String(kReportProgressName));
        window_->setWindowTitle(title_);
        window_->setWindowModality(Qt::ApplicationModal);
        window_->setAutoClose(false);
        window_->setAutoReset(false);
        window_->setMinimumWidth(360);
        window_->setCancelButtonText(QStringLiteral("Cancel"));
        QObject::connect(window_.get(), &QProgressDialog::canceled, window_.get(), [this] { progress_.cancel(); });
        // The caller's hourglass would hide that Cancel can be clicked.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        window_->show();
    }

    QWidget* parent_;
    QString title_;
    ReportProgress& progress_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> window_;
};

}  // namespace

void runReportWork(QWidget* parent, const QString& title, const std::function<void(ReportProgress&)>& offThread,
                   const std::function<void(ReportProgress&)>& onThread) {
    ReportProgress progress;
    auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!gui || QThread::currentThread() != gui->thread()) {
        if (offThread)
            offThread(progress);
        if (onThread)
            onThread(progress);
        return;
    }
    ProgressWindow window(parent, title, progress);

    if (offThread) {
        std::atomic<bool> finished{false};
        std::exception_ptr failure;
        std::promise<void> ended;
        std::future<void> end = ended.get_future();
        // The worker's end wakes the window's loop at once, rather than at
        // the loop's next look.
        QEventLoop loop;
        std::thread worker([&] {
            try {
                offThread(progress);
            } catch (...) {
                failure = std::current_exception();
            }
            finished = true;
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            ended.set_value();
        });
        if (end.wait_for(kQuietFor) != std::future_status::ready) {
            QTimer poll;
            poll.setInterval(kPollMs);
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                window.update();
                // Back to the loop with the events the window allows now.
                loop.quit();
            });
            poll.start();
            while (!finished)
                loop.exec(window.flags());
        }
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    if (onThread) {
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        progress.setYield([&] {
            if (sinceEvents.elapsed() < kPollMs)
                return;
            window.update();
            QCoreApplication::processEvents(window.flags());
            sinceEvents.restart();
        });
        onThread(progress);
        progress.setYield({});
    }
}

}  // namespace plankora::reports
