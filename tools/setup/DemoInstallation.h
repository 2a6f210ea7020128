#pragma once

#include <QString>
#include <QStringList>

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

// Lays out (or updates the programs of) the demo installation in the folder.
// Refuses, touching nothing, a folder that holds an installation that is not
// a demo. A new demo is filled once; a demo laid out earlier keeps what was
// done in it. PLANKORA_CONFIG_DIR must name demoConfigFolder(demoFolder).
// Returns what it did, a line each; raises std::runtime_error on failure.
QStringList layOutDemo(const QString& stageFolder, const QString& demoFolder, Prompter& prompter);

// Fills the dealer database of the context's installation (its catalogue
// brought in from the maker's already) as a demo, logged in as the first
// administrator. Returns what it added, a line each.
QStringList fillDemo(ModelContext& context);

}  // namespace plankora::setup
