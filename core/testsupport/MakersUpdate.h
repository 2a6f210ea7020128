#pragma once

// A maker's catalogue update, as the updater lays it into a workstation's
// Database folder, for the tests of the workstations and of an update: a
// product type renamed and one withdrawn, a hanger withdrawn, a new hanger of
// an existing group and new items of every kind, under a newer version.

#include <QStringList>

namespace plankora::test {

inline const QStringList kMakersUpdate{
    "INSERT INTO ADDKVOInfo (\"Program Name\", Version, Date) VALUES ('Translation data', '1.1', '2026-12-10'),"
    " ('Sample catalogue', '1.1', '2026-12-10')",
    "INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable) VALUES"
    " (3, 30, 'Quennor Rim Boards', 0, 1), (2, 20, 'Brevalt Laminated Beams', 1, 1)",
    "INSERT INTO ADDHangerTranslation (VelstronID, VelstronGroupID, ProdTypeTranslationID, IsDeleted, RevisionCode) VALUES"
    " ('TF-36118', 'Top-Flange Hangers', 5, 1, 'B'), ('TF-2014', 'Top-Flange Hangers', 5, 0, 'B')",
    "INSERT INTO ADDProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, IsMiscAccessoryInVLS, VelstronLabel,"
    " VelstronProductType, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID, IsDeleted, BundleCount, ProductDepth) VALUES"
    " (1006, 0, NULL, 0, 'OJ-60 18\"', 100, 1, 1, 1, 0, 16, 18), (5004, 1, 10, 0, 'WS 16 pair', NULL, 0, 0, 4, 0, 1, 0)",
};

}  // namespace plankora::test
