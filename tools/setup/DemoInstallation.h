#pragma once

#include <QString>
#include <QStringList>

#include "core/config/FilePlacing.h"

namespace plankora {
class ModelContext;
class Prompter;
}  // namespace plankora

namespace plankora::setup {

// A demo installation: a whole installation in a folder of its own, with its
// own configuration folder (<folder>/config, for PLANKORA_CONFIG_DIR), filled
// with something to cut from: the sample catalogue with product numbers,
// stock lengths and counts for every product that is cut, two customers with
// a location each and open orders typed in feet and inches and in
// millimetres. The first administrator logs in as "admin" with
// kDemoPassword.

inline const QString kDemoPassword = QStringLiteral("demo-admin");
// The file that marks a folder as a demo installation.
inline const QString kDemoMarker = QStringLiteral("PLANKORA-DEMO.txt");

// Where a demo goes when no folder is given.
QString defaultDemoFolder();
// The configuration folder of a demo installation.
QString demoConfigFolder(const QString& demoFolder);

// How far a demo in a folder is laid out, as its mark says: none there,
// begun and not finished (a set-up stopped part-way), or finished.
enum class DemoState { None, Unfinished, Finished };
DemoState demoState(const QString& demoFolder);

// Lays out (or updates the programs of) the demo installation in the folder.
// Refuses, touching nothing, a folder that holds an installation that is not
// a demo. A new demo is filled once, and marked finished only when its last
// step is done; a finished demo keeps what was done in it. A demo an earlier
// set-up began and did not finish (stopped, or failed) is finished: each
// step adds only what is missing, and the run says so. PLANKORA_CONFIG_DIR
// must name demoConfigFolder(demoFolder). `at` is passed at each move of a
// file or folder and after each step of the demo ("demo-marked",
// "demo-laid-out", "demo-merged", and fillDemo's), for tests to stop the
// set-up there (KillPoints.h). Returns what it did, a line each; raises
// std::runtime_error on failure.
QStringList layOutDemo(const QString& stageFolder, const QString& demoFolder, Prompter& prompter, const Checkpoint& at = {});

// Fills the dealer database of the context's installation (its catalogue
// brought in from the maker's already) as a demo, logged in as the first
// administrator: what a fill stopped part-way left is kept, and only what
// is missing is added. `at` is passed after each save: "demo-numbered",
// "demo-cut-settings", "demo-stocked", "demo-blocking", "demo-customer",
// "demo-location", "demo-order".
// Returns what it added, a line each.
QStringList fillDemo(ModelContext& context, const Checkpoint& at = {});

}  // namespace plankora::setup
