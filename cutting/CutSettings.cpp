/*
 * Answers the engine's settings questions from two sources: one class passes each call on to the
 * program's context, the other looks in its own maps and falls back on built-in captions.
 */
#include "CutSettings.h"

#include "core/context/CoreContext.h"

namespace plankora {

std::optional<QVariant> ContextCutSettings::globalDefault(const QString& token) {
    QVariant value;
    // The context reports a missing row by its return value, which becomes an empty optional,
    // distinct from a row that holds an empty value.
    if (!context_.GetGlobalDefault(token, value))
        return std::nullopt;
    return value;
}

void ContextCutSettings::saveGlobalDefault(const QString& token, const QVariant& value) {
    context_.SaveGlobalDefault(token, value);
}

QString ContextCutSettings::message(int32_t number) { return context_.GetMessage(number); }
bool ContextCutSettings::useFixedInventory() { return context_.UseFixedInventory(); }
int32_t ContextCutSettings::units() { return context_.Units(); }

std::optional<QVariant> MemoryCutSettings::globalDefault(const QString& token) {
    // Looking up with find leaves the map unchanged when the token is missing.
    const auto it = defaults.find(token);
    if (it == defaults.end())
        return std::nullopt;
    return it->second;
}

QString MemoryCutSettings::message(int32_t number) {
    const auto it = messages.find(number);
    // A text placed in the map wins over the built-in caption; a number known to neither gives a
    // null string.
    if (it != messages.end())
        return it->second;
    switch (number) {
    case 15502: return QStringLiteral("Accept Maximum Waste");
    case 15503: return QStringLiteral("Return Preferred Lengths to Stock");
    case 15504: return QStringLiteral("Use Off-cuts for Blocking");
    case 15505: return QStringLiteral("Return Longest Off-cuts to Stock");
    default: return QString();
    }
}

}  // namespace plankora
