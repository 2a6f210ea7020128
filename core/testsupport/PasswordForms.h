#pragma once

// Server entries that carry a password, in every form a dealer may write one
// into Plankora.INI: a URI with and without its scheme, key=value quoted and
// not, a URI in a URI's query and as a database name; the password holding
// "/", "?", "#", "@", ":" and spaces. Every password is made of the same two
// pieces, so whatever shows a piece of one shows a password.

#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace plankora::test {

struct PasswordForm {
    const char* entry;
    // The entry as it is shown; none where more than the password goes
    // with it (the last "@" is the password's own).
    const char* shown;
};

inline const std::vector<PasswordForm>& passwordForms() {
    static const std::vector<PasswordForm> forms = {
        {"postgresql://plankora:Kwx/Zqy9@127.0.0.1:1/plankora", "postgresql://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgresql://plankora:Kwx?Zqy9@127.0.0.1:1/plankora", "postgresql://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgres://plankora:Kwx#Zqy9@127.0.0.1:1/plankora", "postgres://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgresql://plankora:Kwx@Zqy9@127.0.0.1:1/plankora", "postgresql://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgresql://plankora:Kwx:Zqy9@127.0.0.1:1/plankora", "postgresql://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgresql://plankora:Kwx Zqy9@127.0.0.1:1/plankora", "postgresql://plankora:(not shown)@127.0.0.1:1/plankora"},
        {"postgresql://:Kwx /?#@: Zqy9@127.0.0.1:1/plankora", "postgresql://:(not shown)@127.0.0.1:1/plankora"},
        {"counter:Kwx3Zqy9@127.0.0.1:1/pk", "counter:(not shown)@127.0.0.1:1/pk"},
        {"counter:Kwx /?#@: Zqy9@127.0.0.1:1/pk", "counter:(not shown)@127.0.0.1:1/pk"},
        {"host=127.0.0.1 port=1 dbname=pk user=counter password=Kwx/?#@:Zqy9",
         "host=127.0.0.1 port=1 dbname=pk user=counter password=(not shown)"},
        {"host=127.0.0.1 port=1 password=Kwx Zqy9 dbname=pk", "host=127.0.0.1 port=1 password=(not shown) dbname=pk"},
        {"host=127.0.0.1 port=1 dbname=pk PASSWORD = 'Kwx /?#@: Zqy9' user=counter",
         "host=127.0.0.1 port=1 dbname=pk PASSWORD = (not shown) user=counter"},
        {"postgresql://127.0.0.1:1/pk?user=counter&password=Kwx/?#:Zqy9&sslmode=disable",
         "postgresql://127.0.0.1:1/pk?user=counter&password=(not shown)&sslmode=disable"},
        {"postgresql://127.0.0.1:1/pk?user=counter&password=Kwx /?#@: Zqy9&sslmode=disable", nullptr},
        {"host=127.0.0.1 port=1 dbname=postgresql://counter:Kwx /?#Zqy9@127.0.0.1/pk user=counter",
         "host=127.0.0.1 port=1 dbname=postgresql://counter:(not shown)@127.0.0.1/pk user=counter"},
    };
    return forms;
}

// Whether the text shows no piece of the forms' passwords.
inline ::testing::AssertionResult showsNoPassword(const QString& text) {
    for (const char* piece : {"Kwx", "Zqy9"})
        if (text.contains(QLatin1String(piece), Qt::CaseInsensitive))
            return ::testing::AssertionFailure() << "shows '" << piece << "': " << text.toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace plankora::test
