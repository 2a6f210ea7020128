/*
 * Supplies the release compiled in as PLANKORA_RELEASE, alone or after the catalogue's word for
 * it.
 */
#include "Release.h"

#include "core/context/CoreContext.h"

namespace plankora {

QString plankoraRelease() { return QStringLiteral(PLANKORA_RELEASE); }

QString versionText(CoreContext& context) { return context.GetMessage(11501) + QLatin1Char(' ') + plankoraRelease(); }

}  // namespace plankora
