#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace plankora {

class CCutPreferences;
class CutSettings;

// One cut preference: a stage of the cut search after the perfect match,
// identified by its type (2 accept maximum waste, 3 return preferred lengths
// to stock, 4 use off-cuts for blocking, 5 return longest off-cuts to stock).
class CCutPreference {
public:
    explicit CCutPreference(CutSettings& settings) : settings_(settings) {}

    // Reads the enabled flag ("PrefType_Enabled" and the type; enabled when
    // missing) and the caption.
    void Load(int32_t type);
    bool Enabled() const { return enabled_; }
    // Sets the flag and saves it at once, in or out of edit mode.
    void setEnabled(bool enabled);
    QString Caption() const { return caption_; }
    // Fetched from the messages catalogue on first use.
    QString Description();
    int32_t CutPreferenceType() const { return type_; }
    void setParent(CCutPreferences* parent) { parent_ = parent; }
    CCutPreferences* Parent() const { return parent_; }

private:
    CutSettings& settings_;
    int32_t type_ = 0;
    QString caption_;
    QString description_;
    bool enabled_ = true;
    CCutPreferences* parent_ = nullptr;
};

// The four cut preferences in the dealer's order ("CutPref_Idx" and the
// position hold the type at each position). Loaded on first use and again
// after Refresh. Positions count from 1.
class CCutPreferences {
public:
    explicit CCutPreferences(CutSettings& settings) : settings_(settings) {}

    void BeginEdit() { isEdit_ = true; }
    bool IsEdit() const { return isEdit_; }
    CCutPreference& Item(int16_t index);
    CCutPreference& PreferenceList(int16_t index) { return Item(index); }
    int16_t Count();
    // None when no preference has the type.
    CCutPreference* PreferenceByPreferenceType(int32_t type);
    // The type of the index-th enabled preference in position order; 0 when
    // there is none.
    int32_t Preferences(int16_t index);
    // Saves the order.
    void ApplyEdit();
    // Rebuilds the order from the stored settings.
    void CancelEdit();
    void Refresh() { isLoaded_ = false; }
    // Brings the preference of the type to the position by exchanging it with
    // the one there; saves nothing. A type no position holds changes nothing.
    void SwapPreferencePosition(int16_t index, int32_t type);

private:
    void ensureLoaded();
    void LoadPreferences();
    int16_t GetStoredPosition(int16_t position);
    std::unique_ptr<CCutPreference>& slot(int16_t index);

    CutSettings& settings_;
    std::array<std::unique_ptr<CCutPreference>, 4> slots_;
    bool isLoaded_ = false;
    bool isEdit_ = false;
};

}  // namespace plankora
