#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace plankora {

// A page shown for reading in a browser of pages (the help window's) as
// assistive tools read it: a document, with its text, its caret and its
// selection (a link Tab has reached is the selection). The toolkit reads such
// a page as a label, which a screen reader reads out whole at every turn and
// does not let the person browse. A factory for QAccessible::installFactory.
QAccessibleInterface* accessibleDocument(const QString& className, QObject* object);

}  // namespace plankora
