#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace plankora::patchwell {

// The installation's folders a file of the update goes to.
enum class Target { Program, User, Database, Shared };

struct UpdateFile {
    const char* name;
    Target target;
    bool shipped;   // copied from the update (else only kept safe while the run lasts)
    bool verified;  // its installed size is checked at the end
    // A folder shipped whole: the manifest lists each of its files as
    // "<folder>/<path>"; it is backed up, replaced and restored whole.
    bool folder;
};

// The files an update handles, in the order they are copied.
inline constexpr std::array<UpdateFile, 14> kUpdateFiles{{
    {"Plankora", Target::Program, true, true, false},
    {"TEXT.STM", Target::Program, true, false, false},
    {"Help", Target::Program, true, true, true},  // the help document's pages and pictures
    {"Glossmend", Target::Program, true, true, false},
    {"Stockmend", Target::Program, true, true, false},
    {"Plankora 2.21 Tutorial.pdf", Target::User, true, true, false},
    {"Plankora 2.21 User's Guide.pdf", Target::User, true, true, false},
    {"Plankora 2.26 Release Notes.pdf", Target::User, true, true, false},
    {"Plankora 2.26 Release Notes French.pdf", Target::User, true, true, false},
    {"ProdXLT.stm", Target::Database, true, true, false},
    {"Quodo.wgs", Target::Shared, true, true, false},
    // Glossmend writes the translation database: it is kept safe too.
    {"XltProd.stm", Target::Database, false, false, false},
    {"XltProd.stm-wal", Target::Database, false, false, false},
    {"XltProd.stm-shm", Target::Database, false, false, false},
}};
inline constexpr std::size_t kRows = kUpdateFiles.size();

// The rows of the files an installation can never be without: the program
// and its messages. No update removes them, whatever it says of them.
inline constexpr std::size_t kProgramRow = 0;
inline constexpr std::size_t kMessagesRow = 1;
// The row of the translation database Glossmend merges into.
inline constexpr std::size_t kTranslationRow = 11;

// The row of the database whose journal (-wal, -shm) the row is.
constexpr std::optional<std::size_t> databaseOfJournal(std::size_t row) {
    return row == kTranslationRow + 1 || row == kTranslationRow + 2 ? std::optional<std::size_t>(kTranslationRow) : std::nullopt;
}

// The name of a folder of the installation as the set-up lays it out.
constexpr const char* folderName(Target target) {
    switch (target) {
    case Target::Program: return "Program";
    case Target::User: return "User";
    case Target::Database: return "Database";
    case Target::Shared: return "Shared";
    }
    return "";
}

// Files of earlier releases that this release no longer has: removed from
// the program folder once the update has succeeded (a failed run leaves
// them where they were).
inline constexpr std::array<const char*, 1> kRetiredFiles{{"Plankora.chm"}};

}  // namespace plankora::patchwell
