#pragma once

#include <QString>

namespace plankora {

// The release of this build ("2.26"): the one number the windows' titles,
// the login and the about box show, and the one every program's version
// block carries for the updater.
QString plankoraRelease();

// "Version 2.26", with the catalogue's word for it.
class CoreContext;
QString versionText(CoreContext& context);

}  // namespace plankora
