// Cut preferences: the dealer's order and enabled flags from the global
// defaults, and the blocking limits.

#include "cutting/CCutEngine.h"
#include "cutting/CCutPreferences.h"
#include "cutting/CutSettings.h"

#include "core/context/RuntimeError.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/ModelContext.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Count loads a fresh list on its first call, so calling this also triggers the load.
std::vector<int32_t> order(CCutPreferences& list) {
    std::vector<int32_t> types;
    for (int16_t i = 1; i <= list.Count(); ++i)
        types.push_back(list.Item(i).CutPreferenceType());
    return types;
}

}  // namespace

TEST(CCutPreferences, StoredOrderIsAppliedUpToItsFirstGap) {
    struct Case {
        std::map<int, QVariant> stored;
        std::vector<int32_t> expected;
    };
    // The expected orders follow from swapping on 2, 3, 4, 5. For the full reversal, position 1
    // gives 5, 3, 4, 2, position 2 gives 5, 4, 3, 2, and the last two already fit. For the
    // repeated 4, position 1 gives 4, 3, 2, 5, then position 2 takes the 4 back out of position 1
    // and leaves 3, 4, 2, 5.
    const std::vector<Case> cases = {
        {{}, {2, 3, 4, 5}},
        {{{1, 4}}, {4, 3, 2, 5}},
        {{{1, 5}, {2, 4}, {3, 3}, {4, 2}}, {5, 4, 3, 2}},
        {{{1, 3}, {3, 2}}, {3, 2, 4, 5}},              // position 2 missing
        {{{1, 3}, {2, "x"}, {3, 5}}, {3, 2, 4, 5}},    // not numeric: a gap too
        {{{1, " 4"}, {2, 5}}, {2, 3, 4, 5}},           // a blank makes it not numeric: a gap
        {{{1, 7}, {2, 5}}, {2, 5, 4, 3}},              // a type no position holds changes nothing
        {{{1, "4"}, {2, 4}}, {3, 4, 2, 5}},            // a repeated type is fetched from where it stands
    };
    for (const auto& c : cases) {
        MemoryCutSettings settings;
        for (const auto& [position, value] : c.stored)
            settings.defaults[QStringLiteral("CutPref_Idx%1").arg(position)] = value;
        CCutPreferences list(settings);
        EXPECT_EQ(order(list), c.expected);
        // Loading raises the edit flag around its swaps and has to leave it down again.
        EXPECT_FALSE(list.IsEdit());
    }
}

TEST(CCutPreferences, EnabledFlagsAndPreferencesByEnabledPosition) {
    MemoryCutSettings settings;
    settings.defaults["PrefType_Enabled4"] = 0;
    settings.defaults["PrefType_Enabled3"] = 5;  // any number but 0 enables
    CCutPreferences list(settings);
    EXPECT_TRUE(list.PreferenceByPreferenceType(3)->Enabled());
    EXPECT_FALSE(list.PreferenceByPreferenceType(4)->Enabled());
    EXPECT_EQ(list.PreferenceByPreferenceType(7), nullptr);
    // Types 2, 3 and 5 are enabled, in that order, so index 4 finds nothing; 0 and 5 lie outside
    // the positions 1 to 4.
    EXPECT_EQ(list.Preferences(1), 2);
    EXPECT_EQ(list.Preferences(2), 3);
    EXPECT_EQ(list.Preferences(3), 5);
    EXPECT_EQ(list.Preferences(4), 0);
    EXPECT_EQ(list.Preferences(0), 0);
    EXPECT_EQ(list.Preferences(5), 0);

    // Enabled is saved at once, and CancelEdit does not undo it.
    list.BeginEdit();
    list.PreferenceByPreferenceType(3)->setEnabled(false);
    EXPECT_EQ(settings.defaults["PrefType_Enabled3"].toInt(), 0);
    list.PreferenceByPreferenceType(4)->setEnabled(true);
    EXPECT_EQ(settings.defaults["PrefType_Enabled4"].toInt(), -1);
    list.CancelEdit();
    // CancelEdit has rebuilt the objects from the saved flags, so the preference is looked up
    // again instead of being kept in a pointer. Now 2, 4 and 5 are enabled, which makes 4 the
    // second.
    EXPECT_FALSE(list.PreferenceByPreferenceType(3)->Enabled());
    EXPECT_EQ(list.Preferences(2), 4);
}

TEST(CCutPreferences, TheDialogsSaveSequenceStoresTheOrder) {
    MemoryCutSettings settings;
    CCutPreferences list(settings);
    // This read loads the list; without it the swaps below would throw.
    ASSERT_EQ(list.Count(), 4);
    list.BeginEdit();
    EXPECT_TRUE(list.IsEdit());
    const std::vector<int32_t> wanted{5, 2, 4, 3};
    // The first swap turns 2, 3, 4, 5 into 5, 3, 4, 2 and the second gives 5, 2, 4, 3; positions 3
    // and 4 then hold the wanted types already.
    for (int16_t i = 1; i <= 4; ++i)
        list.SwapPreferencePosition(i, wanted[static_cast<size_t>(i - 1)]);
    EXPECT_TRUE(settings.defaults.empty());  // a swap saves nothing
    list.ApplyEdit();
    EXPECT_FALSE(list.IsEdit());
    EXPECT_EQ(order(list), wanted);
    EXPECT_EQ(settings.defaults["CutPref_Idx1"].toInt(), 5);
    EXPECT_EQ(settings.defaults["CutPref_Idx4"].toInt(), 3);

    // Unsaved swaps are dropped by CancelEdit and by Refresh.
    list.BeginEdit();
    list.SwapPreferencePosition(1, 3);
    list.CancelEdit();
    EXPECT_EQ(order(list), wanted);
    // Swapping works without BeginEdit too. Refresh merely marks the list as not loaded, so the
    // reload happens inside the next call of order, while CancelEdit reloads at once.
    list.SwapPreferencePosition(1, 3);
    list.Refresh();
    EXPECT_EQ(order(list), wanted);
}

TEST(CCutPreferences, CaptionsAndDescriptionsComeFromTheMessagesCatalogue) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx(prompter);
    ctx.stores().OpenDatabases();
    // Stored before the first read of the list, so that the load picks both values up.
    ctx.SaveGlobalDefault("CutPref_Idx1", 4);
    ctx.SaveGlobalDefault("PrefType_Enabled5", static_cast<int16_t>(0));
    CCutEngine engine(ctx);
    CCutPreferences& list = engine.CutPreferenceList();
    EXPECT_EQ(order(list), (std::vector<int32_t>{4, 3, 2, 5}));
    EXPECT_EQ(list.Item(1).Caption(), ctx.GetMessage(15504));
    EXPECT_EQ(list.Item(1).Description(), ctx.GetMessage(15554));
    // Keeps the caption comparison above from passing merely because both texts are empty.
    EXPECT_FALSE(list.Item(1).Caption().isEmpty());
    EXPECT_FALSE(list.PreferenceByPreferenceType(5)->Enabled());
    EXPECT_EQ(engine.MinBlocking(), 0.0f);
    EXPECT_EQ(engine.MaxBlocking(), 0.0f);

    // The engine's Refresh reloads the stored settings.
    ctx.SaveGlobalDefault("CutPref_Idx1", 5);
    // A loaded list does not follow changes in the stored settings until it is refreshed.
    EXPECT_EQ(list.Item(1).CutPreferenceType(), 4);
    engine.Refresh();
    // The reference was taken before the engine's Refresh, so this also needs the engine to keep
    // the same list object.
    EXPECT_EQ(list.Item(1).CutPreferenceType(), 5);
}

TEST(CCutPreferences, EditsBeforeTheListIsReadRaiseAnError) {
    MemoryCutSettings settings;
    CCutPreferences list(settings);
    EXPECT_THROW(list.SwapPreferencePosition(1, 3), RuntimeError);
    EXPECT_THROW(list.ApplyEdit(), RuntimeError);
    // Both calls fail while fetching a slot, before anything reaches the settings.
    EXPECT_TRUE(settings.defaults.empty());
    EXPECT_EQ(list.Count(), 4);
    // Even a loaded list raises an error for a position past 4, unlike Preferences, which answers
    // 0.
    EXPECT_THROW(list.Item(5), RuntimeError);
}

TEST(CCutPreferences, APreferenceBeforeLoadIsEnabledWithoutTypeOrCaption) {
    MemoryCutSettings settings;
    CCutPreference preference(settings);
    EXPECT_TRUE(preference.Enabled());
    EXPECT_EQ(preference.CutPreferenceType(), 0);
    EXPECT_TRUE(preference.Caption().isEmpty());
    EXPECT_TRUE(preference.Description().isEmpty());
}
