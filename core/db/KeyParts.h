#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace plankora::db {

// A list of keys for "... IN (%1)", in parts, so that no statement binds
// more values than an engine takes: each part's marks ("?, ?, ?") and its
// values, in the keys' order.
struct KeyPart {
    QString marks;
    QVariantList values;
};

template <class Key>
std::vector<KeyPart> keyParts(const std::vector<Key>& keys, size_t part = 500) {
    std::vector<KeyPart> parts;
    for (size_t from = 0; from < keys.size(); from += part) {
        QStringList marks;
        KeyPart p;
        for (size_t i = from; i < std::min(keys.size(), from + part); ++i) {
            marks << QStringLiteral("?");
            p.values << keys[i];
        }
        p.marks = marks.join(QStringLiteral(", "));
        parts.push_back(std::move(p));
    }
    return parts;
}

}  // namespace plankora::db
