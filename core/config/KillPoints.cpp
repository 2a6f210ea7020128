/*
 * Turns a choice into a name and a count, then counts matching moments as they pass and raises
 * SIGKILL at the chosen one.
 */
#include "KillPoints.h"

#include <csignal>

namespace plankora {

KillPoints::KillPoints(const QString& choice) {
    const QString text = choice.trimmed();
    if (text.isEmpty())
        return;
    // "copy#3" gives "copy" and 3; "#3" leaves the name empty, which matches every moment.
    const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
    name_ = hash < 0 ? text : text.left(hash);
    bool ok = true;
    nth_ = hash < 0 ? 1 : text.mid(hash + 1).toInt(&ok);
    if (!ok || nth_ < 1)
        nth_ = 0;  // not understood: nothing is chosen
}

KillPoints KillPoints::fromEnvironment() { return KillPoints(qEnvironmentVariable("PLANKORA_KILL_AT")); }

void KillPoints::pass(const char* moment) {
    if (nth_ == 0 || (!name_.isEmpty() && name_ != QLatin1String(moment)))
        return;
    if (++seen_ == nth_)
        std::raise(SIGKILL);
}

Checkpoint KillPoints::checkpoint() {
    if (nth_ == 0)
        return {};
    // Captures this, so copies of the callable share one count.
    return [this](const char* moment) { pass(moment); };
}

}  // namespace plankora
