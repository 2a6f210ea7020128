#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace plankora {

// The tab strips as assistive tools read them: each tab by its caption,
// selected while its page shows, and unavailable while it is disabled (the
// toolkit's own reading reports a disabled tab as available). A factory for
// QAccessible::installFactory.
QAccessibleInterface* accessibleTabBar(const QString& className, QObject* object);

}  // namespace plankora
