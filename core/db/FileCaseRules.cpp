// SQLite's own NOCASE and LIKE fold only the letters A to Z, so a name with
// an accented capital would be another name on a file than on a server,
// whose case-insensitive text folds every letter with lower(). Each file
// connection gets its own NOCASE and LIKE instead, folding each character
// to its small letter by Unicode; accents stay, so "e" and "é" differ.

#include "FileCaseRules.h"

#include <QChar>

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace plankora::db::file {

namespace {

// Reads one character of UTF-8 text; a byte that starts no valid sequence
// counts as a character of its own, so any text compares somehow.
char32_t nextCharacter(const unsigned char*& p, const unsigned char* end) {
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return lead;
    }
    if (end - p < extra)
        return lead;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return lead;
        c = (c << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return c;
}

char32_t folded(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return QChar::toLower(c);
}

std::vector<char32_t> foldedCharacters(const char* text, int length) {
    std::vector<char32_t> out;
    out.reserve(static_cast<size_t>(length));
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end)
        out.push_back(folded(nextCharacter(p, end)));
    return out;
}

int nocase(void*, int aLength, const void* a, int bLength, const void* b) {
    return compareIgnoringCase(static_cast<const char*>(a), aLength, static_cast<const char*>(b), bLength);
}

// like(pattern, text[, escape]), which "text LIKE pattern ESCAPE escape" calls.
void like(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return;  // NULL, as any comparison with NULL
    char32_t escape = 0;
    if (argc == 3) {
        const auto* e = sqlite3_value_text(argv[2]);
        const int length = sqlite3_value_bytes(argv[2]);
        const auto* p = e;
        if (length > 0)
            escape = nextCharacter(p, e + length);
        if (length == 0 || p != e + length) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = folded(escape);
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternLength = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textLength = sqlite3_value_bytes(argv[1]);
    if (!pattern || !text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context, likeMatches(pattern, patternLength, text, textLength, escape) ? 1 : 0);
}

}  // namespace

int compareIgnoringCase(const char* a, int aLength, const char* b, int bLength) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* pEnd = p + aLength;
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    const auto* qEnd = q + bLength;
    while (p < pEnd && q < qEnd) {
        const char32_t x = folded(nextCharacter(p, pEnd));
        const char32_t y = folded(nextCharacter(q, qEnd));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (p < pEnd)
        return 1;
    return q < qEnd ? -1 : 0;
}

bool likeMatches(const char* patternText, int patternLength, const char* textText, int textLength, char32_t escape) {
    // The pattern as characters, each marked whether it is a wildcard.
    struct Item {
        char32_t c;
        bool wildcard;
    };
    std::vector<Item> pattern;
    {
        const std::vector<char32_t> raw = foldedCharacters(patternText, patternLength);
        pattern.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (escape != 0 && raw[i] == escape) {
                if (++i == raw.size())
                    return false;  // an escape with nothing after it matches nothing
                pattern.push_back({raw[i], false});
            } else {
                pattern.push_back({raw[i], raw[i] == U'%' || raw[i] == U'_'});
            }
        }
    }
    const std::vector<char32_t> text = foldedCharacters(textText, textLength);

    // Wildcard matching that goes back to the last % on a mismatch.
    size_t p = 0;
    size_t t = 0;
    size_t starP = SIZE_MAX;
    size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].wildcard && pattern[p].c == U'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p].wildcard || pattern[p].c == text[t])) {
            ++p;
            ++t;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].wildcard && pattern[p].c == U'%')
        ++p;
    return p == pattern.size();
}

bool installCaseRules(sqlite3* handle) {
    if (!handle)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_collation_v2(handle, "NOCASE", SQLITE_UTF8, nullptr, nocase, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace plankora::db::file
