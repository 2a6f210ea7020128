#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace plankora {

// The drop-down lists as assistive tools read them: by their name (the one
// the form gave, else their label's text) with the entry shown as their
// value. The toolkit's own reading on this desktop names a list by the entry
// it shows, so that a person hears "Anna" where the box is "Operator". A
// factory for QAccessible::installFactory.
QAccessibleInterface* accessibleComboBox(const QString& className, QObject* object);

}  // namespace plankora
