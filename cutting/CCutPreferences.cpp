/*
 * Keeps four cut preferences in a configurable order and stores that order and the enabled flags
 * in the global defaults. Reads such as Item and Count load the list on first use; LoadPreferences
 * builds it in type order, then replays the stored positions as swaps. Swaps stay in memory until
 * ApplyEdit saves the order, whereas an enabled flag is saved at once. SwapPreferencePosition and
 * ApplyEdit do not load, so a read or CancelEdit must come before them.
 */
#include "CCutPreferences.h"

#include "CutSettings.h"

#include "core/context/Convert.h"
#include "core/context/RuntimeError.h"
#include "core/text/NumberRules.h"

namespace plankora {

namespace {

QString enabledToken(int32_t type) { return QStringLiteral("PrefType_Enabled") + QString::number(type); }
QString positionToken(int position) { return QStringLiteral("CutPref_Idx") + QString::number(position); }

}  // namespace

void CCutPreference::Load(int32_t type) {
    enabled_ = true;
    if (const auto stored = settings_.globalDefault(enabledToken(type)))
        enabled_ = convert::to<int16_t>(*stored) != 0;
    caption_ = settings_.message(15500 + type);
    type_ = type;
}

void CCutPreference::setEnabled(bool enabled) {
    enabled_ = enabled;
    settings_.saveGlobalDefault(enabledToken(type_), static_cast<int16_t>(enabled ? -1 : 0));
}

QString CCutPreference::Description() {
    // A preference that was never loaded has type 0 and gets no catalogue lookup.
    if (description_.isEmpty() && type_ > 0)
        description_ = settings_.message(15550 + type_);
    return description_;
}

// Hands out the owning pointer by reference, so that a swap can exchange two slots in place.
std::unique_ptr<CCutPreference>& CCutPreferences::slot(int16_t index) {
    if (index < 1 || index > 4)
        throw RuntimeError(9, QStringLiteral("Subscript out of range"));
    auto& held = slots_[static_cast<size_t>(index - 1)];
    // The list is not loaded: a swap or an edit before any read.
    if (!held)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return held;
}

void CCutPreferences::ensureLoaded() {
    if (!isLoaded_) {
        LoadPreferences();
        // Set after the load, so that a load that throws is tried again at the next read.
        isLoaded_ = true;
    }
}

CCutPreference& CCutPreferences::Item(int16_t index) {
    ensureLoaded();
    return *slot(index);
}

int16_t CCutPreferences::Count() {
    ensureLoaded();
    return 4;
}

CCutPreference* CCutPreferences::PreferenceByPreferenceType(int32_t type) {
    ensureLoaded();
    for (auto& p : slots_)
        if (p->CutPreferenceType() == type)
            return p.get();
    return nullptr;
}

int32_t CCutPreferences::Preferences(int16_t index) {
    ensureLoaded();
    if (index < 1 || index > 4)
        return 0;
    int16_t enabled = 0;
    for (auto& p : slots_) {
        // The count advances on enabled entries alone: with 2, 3 and 5 enabled and 4 not, index 3
        // passes over 4 and gives 5.
        if (p->Enabled() && ++enabled == index)
            return p->CutPreferenceType();
    }
    return 0;
}

void CCutPreferences::ApplyEdit() {
    for (int16_t position = 1; position <= 4; ++position)
        settings_.saveGlobalDefault(positionToken(position), slot(position)->CutPreferenceType());
    isEdit_ = false;
}

void CCutPreferences::CancelEdit() {
    LoadPreferences();
    isEdit_ = false;
}

void CCutPreferences::SwapPreferencePosition(int16_t index, int32_t type) {
    auto& target = slot(index);
    if (target->CutPreferenceType() == type)
        return;
    for (auto& other : slots_) {
        if (other->CutPreferenceType() == type) {
            std::swap(target, other);
            return;
        }
    }
}

// Replaces all four objects, so pointers and references taken from the list before a reload must
// not be used after it.
void CCutPreferences::LoadPreferences() {
    for (int32_t type = 2; type <= 5; ++type) {
        auto preference = std::make_unique<CCutPreference>(settings_);
        preference->Load(type);
        preference->setParent(this);
        slots_[static_cast<size_t>(type - 2)] = std::move(preference);
    }
    // Ascending order matters, as a later swap may move an entry placed earlier.
    for (int16_t position = 1; position <= 4; ++position) {
        const int16_t type = GetStoredPosition(position);
        if (type == 0)
            break;
        isEdit_ = true;
        SwapPreferencePosition(position, type);
        isEdit_ = false;
    }
}

int16_t CCutPreferences::GetStoredPosition(int16_t position) {
    const auto stored = settings_.globalDefault(positionToken(position));
    if (!stored)
        return 0;
    const QString text = convert::to<QString>(*stored);
    // No preference has type 0, so 0 can stand for a missing or non-numeric entry and end the
    // replay.
    if (!isNumeric(text))
        return 0;
    return toInt16(leadingValue(text));
}

}  // namespace plankora
