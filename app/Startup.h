#pragma once

#include "CApplication.h"

#include "core/context/CError.h"
#include "core/context/Prompter.h"

#include <QLockFile>

#include <exception>
#include <functional>
#include <memory>

namespace plankora {

// Plankora from its start to the point where the operator logs in, and the
// owner of the application object for the whole run.
class PlankoraProgram {
public:
    // showSplash is the last step of the start: it shows the splash, which
    // takes the start on to the login.
    using SplashStep = std::function<void(CApplication&)>;

    PlankoraProgram(Prompter& prompter, SplashStep showSplash);
    ~PlankoraProgram();

    // The start. True when the program goes on to its event loop; false when
    // it ends here (a second copy, an installation whose update has not been
    // finished, or a dealer database that cannot be opened). Ending at once
    // is thrown as ProgramExit.
    bool Main();

    // The message that refuses a start on an installation whose Program
    // folder holds the journal of an unfinished update; empty when there is
    // none.
    static QString HalfUpdatedMessage(const QString& programFolder);

    // The application object while the program has one.
    CApplication* application() const { return app_.get(); }

    // Runs Stockmend from the Program folder and waits for it. Tells the
    // operator when it failed, found this workstation's catalogue older
    // than the dealer's or refused a value of the maker's catalogue, and
    // shows its report of what the maker's withdrawals removed and kept; the
    // start goes on either way.
    void RunProductUpdate();

    // Ends the application object (and with it the cut engine).
    void ReleaseApplication();

    // An error the start or the login cannot go on from: the unexpected-error
    // dialog, then the orderly end (the small databases closed and
    // RepairDatabases set to "NO"; the event loop left when it runs).
    void EndAfterError(const QString& title, const std::exception& error);

    static constexpr auto kStartErrorTitle = "Error starting Plankora";

    static constexpr auto kSecondCopyMessage = "You may only run one copy of Plankora at a time.";
    // Stockmend's exit status when the dealer database's schema could not be
    // brought up to date; its error text is then the critical message.
    static constexpr int kStockmendUpgradeFailed = 3;
    // Stockmend's exit status when this workstation's catalogue is older than
    // the one the dealer's was last merged from: it merged nothing, and its
    // error text tells the operator how to update the workstation.
    static constexpr int kStockmendOlderCatalogue = 5;
    // Stockmend's exit status when the maker's catalogue holds a value the
    // dealer's cannot take: it merged nothing, and its error text names the
    // product, the field, the value and the file.
    static constexpr int kStockmendCatalogueRefused = 6;

private:
    bool claimSingleCopy();

    Prompter& prompter_;
    SplashStep showSplash_;
    std::unique_ptr<QLockFile> singleCopy_;
    std::unique_ptr<CApplication> app_;
};

}  // namespace plankora
