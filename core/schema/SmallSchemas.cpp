// The databases besides the dealer's: messages catalogue, user and factory
// defaults, print database and translation tables.

#include "Schema.h"

namespace plankora::schema {

std::vector<Step> messagesSteps() {
    return {[](db::Database& d) {
        d.execute(QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT COLLATE NOCASE)")
                      .arg(db::quoteIdentifier(kMessagesTable), db::quoteIdentifier(kMessageNumber),
                           db::quoteIdentifier(kMessageText)));
    }};
}

std::vector<Step> defaultsSteps() {
    // Data takes whatever kind of value a setting has.
    return {[](db::Database& d) {
        d.execute(QStringLiteral("CREATE TABLE %1 (%2 VARCHAR(255) NOT NULL PRIMARY KEY COLLATE NOCASE, %3)")
                      .arg(db::quoteIdentifier(kDefaultsTable), db::quoteIdentifier(kDefaultsKey),
                           db::quoteIdentifier(kDefaultsData)));
    }};
}

// The report tables come with the reports.
std::vector<Step> printSteps() { return {}; }

// The translation tables come with the job-file import and the catalogue tools.
std::vector<Step> translationSteps() { return {}; }

}  // namespace plankora::schema
