#pragma once

// How a file compares text without regard to letter case (FileCaseRules.cpp).

struct sqlite3;

namespace plankora::db::file {

// Gives the connection its NOCASE collation and its LIKE: both ignore the
// case of every letter (not only A to Z) and keep accents, so that
// "Épinette" equals "ÉPINETTE" and differs from "Epinette", as on a server.
// Returns false when the connection refused either.
bool installCaseRules(sqlite3* handle);

// Compares two UTF-8 texts ignoring letter case as NOCASE does: below zero,
// zero or above zero.
int compareIgnoringCase(const char* a, int aLength, const char* b, int bLength);

// Whether the text matches the LIKE pattern, letter case ignored; the
// escape character (0 for none) makes the character after it literal.
bool likeMatches(const char* pattern, int patternLength, const char* text, int textLength, char32_t escape);

}  // namespace plankora::db::file
