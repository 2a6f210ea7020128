/*
 * Keeps a tree of keys with typed values in a text file, as [a\b] headings with name=kind:data
 * lines under them. A query reads the file afresh, gives each line a role and merges the roles
 * into keys, so an object holds no state but the path. A change hands TextLines::update a callback
 * that works out the roles of the lines it receives and edits them in place. Roles and lines are
 * matched by index, so roles must be taken before the first edit. Key paths are brought to one
 * form first, and keys and names are compared without regard to case.
 */
#include "KeyStore.h"

#include "TextLines.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace plankora {

namespace {

// Brings a path to the one form the comparisons below rely on: backslashes between parts, no empty
// parts, no blanks around a part. "/A// B /" becomes "A\B", and a path of separators alone becomes
// the empty key, which stands for the root.
QString normalKey(QString key) {
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (auto& p : parts)
        p = p.trimmed();
    parts.removeAll(QString());
    return parts.join(QLatin1Char('\\'));
}

// Used for value names as well as for key paths.
bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// True at any depth below the parent, but not for the parent itself. Both paths must already be
// normalized. The check for the separator keeps "AB" from counting as below "A".
bool isBelow(const QString& key, const QString& parent) {
    if (parent.isEmpty())
        return !key.isEmpty();
    return key.size() > parent.size() + 1 && key.startsWith(parent, Qt::CaseInsensitive) &&
           key.at(parent.size()) == QLatin1Char('\\');
}

// Keeps a text on one line of the file. The backslash is escaped too, so that a literal backslash
// followed by n is not read back as a line break.
QString escape(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() == 0)
            out += QStringLiteral("\\0");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // A lone backslash at the end has nothing to escape and stays as it is.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        // A character with no special meaning after the backslash stands for itself, which also
        // covers the doubled backslash.
        out += c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('r') ? QChar('\r') : c == QLatin1Char('0') ? QChar(0) : c;
    }
    return out;
}

// The text of a value as the file keeps it; the inverse of readValue.
QString valueText(const KeyValue& v) {
    switch (v.type) {
    case KeyValue::Text:
    case KeyValue::ExpandText: {
        QByteArray bytes = v.data;
        // One closing NUL is left out of the file, and readValue puts it back.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return (v.type == KeyValue::Text ? QStringLiteral("sz:") : QStringLiteral("expand_sz:")) +
               escape(QString::fromUtf8(bytes));
    }
    case KeyValue::TextList: {
        QByteArray bytes = v.data;
        // The last string's NUL and the list's own are left out; the NULs between strings stay,
        // escaped. The bytes of "a" and "b", a NUL after each and one more at the end, become
        // multi_sz:a\0b.
        if (bytes.endsWith(QByteArray(2, '\0')))
            bytes.chop(2);
        else if (bytes.endsWith('\0'))
            bytes.chop(1);
        return QStringLiteral("multi_sz:") + escape(QString::fromUtf8(bytes));
    }
    case KeyValue::Number:
        // 258 is written as dword:00000102. A number that is not four bytes long falls through to
        // the hex form, which keeps its bytes as they are.
        if (v.data.size() == 4)
            return QStringLiteral("dword:%1").arg(qFromLittleEndian<quint32>(v.data.constData()), 8, 16, QLatin1Char('0'));
        break;
    default: break;
    }
    QStringList bytes;
    for (char b : v.data)
        bytes << QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0'));
    // The type is written in decimal and the bytes in hexadecimal, as readValue expects them.
    return QStringLiteral("hex(%1):%2").arg(v.type).arg(bytes.join(QLatin1Char(',')));
}

// Gives nullopt for a missing colon, an unknown kind or a malformed number. Only the first colon
// splits, so a text may hold more of them, and its payload is not trimmed because its blanks
// belong to the value.
std::optional<KeyValue> readValue(const QString& text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = text.left(colon).trimmed().toLower();
    const QString payload = text.mid(colon + 1);
    KeyValue v;
    if (kind == QLatin1String("sz") || kind == QLatin1String("expand_sz")) {
        v.type = kind == QLatin1String("sz") ? KeyValue::Text : KeyValue::ExpandText;
        v.data = unescape(payload).toUtf8() + QByteArray(1, '\0');
    } else if (kind == QLatin1String("multi_sz")) {
        v.type = KeyValue::TextList;
        v.data = unescape(payload).toUtf8() + QByteArray(2, '\0');
    } else if (kind == QLatin1String("dword")) {
        bool ok = false;
        const quint32 n = payload.trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        v = KeyValue::number(n);
    } else if (kind.startsWith(QLatin1String("hex(")) && kind.endsWith(QLatin1Char(')'))) {
        bool ok = false;
        // The 5 takes off "hex(" and ")": for "hex(11)", seven characters long, two are read from
        // position 4.
        v.type = kind.mid(4, kind.size() - 5).toUInt(&ok);
        if (!ok)
            return std::nullopt;
        // An empty payload gives a value with no bytes. One bad byte rejects the whole value
        // rather than shortening it.
        for (const auto& b : payload.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const uint byte = b.trimmed().toUInt(&ok, 16);
            if (!ok || byte > 0xFF)
                return std::nullopt;
            v.data.append(static_cast<char>(byte));
        }
    } else {
        return std::nullopt;
    }
    return v;
}

// The pointer goes into the given vector, so it holds only while that vector lives and does not
// grow.
KeyStore::Key* findKey(std::vector<KeyStore::Key>& keys, const QString& key) {
    for (auto& k : keys)
        if (sameKey(k.path, key))
            return &k;
    return nullptr;
}

}  // namespace

KeyValue KeyValue::text(const QString& value) { return {Text, value.toUtf8() + QByteArray(1, '\0')}; }

// The bytes are little-endian on every platform: 258 is stored as 02 01 00 00.
KeyValue KeyValue::number(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return {Number, bytes};
}

// Each string ends with a NUL and one more closes the list, so an empty list is a single NUL.
KeyValue KeyValue::textList(const QStringList& values) {
    QByteArray bytes;
    for (const auto& v : values)
        bytes += v.toUtf8() + QByteArray(1, '\0');
    return {TextList, bytes + QByteArray(1, '\0')};
}

// An unknown root gives an empty path.
QString KeyStore::storePath(std::uint32_t root, const QString& folder) {
    switch (root) {
    case kLocalMachine: return QDir(folder).filePath(QStringLiteral("LocalMachine.keys"));
    case kCurrentUser: return QDir(folder).filePath(QStringLiteral("CurrentUser.keys"));
    default: return QString();
    }
}

KeyStore::KeyStore(QString path) : path_(std::move(path)) {}

namespace {

// What one line of a store file is: a key's heading, a value of the key
// above it (readable or not), or anything else (a blank, a comment, a line
// before the first heading).
struct LineRole {
    enum Kind { Other, Heading, Value } kind = Other;
    QString key;   // the heading's key, or the key the line stands under
    QString name;  // of a value
    // Empty when the line has the shape of a value but readValue rejects it.
    std::optional<KeyValue> value;
};

// Returns exactly one role per line, in the same order, which lets callers use a role's index as a
// line index.
std::vector<LineRole> rolesOf(const TextLines& lines) {
    std::vector<LineRole> roles;
    // Unset until the first heading, which is different from the empty key that a "[]" heading
    // sets.
    std::optional<QString> current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        // A value keeps its blanks; only the line's start and its name are trimmed.
        const QString line = raw.trimmed();
        LineRole role;
        // Tested before the value form, so a line in brackets is a heading even when it holds an
        // equals sign.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = normalKey(line.mid(1, line.size() - 2));
            role.kind = LineRole::Heading;
            // The first equals sign ends the name, so later ones belong to the value.
            role.key = *current;
        } else if (const int eq = raw.indexOf(QLatin1Char('=')); current && eq >= 0 && !line.isEmpty() &&
                                                                 !line.startsWith(QLatin1Char(';')) && !line.startsWith(QLatin1Char('#'))) {
            role.kind = LineRole::Value;
            role.key = *current;
            role.name = raw.left(eq).trimmed();
            role.value = readValue(raw.mid(eq + 1));
        } else if (current) {
            // Blanks and comments carry the key they stand under, so that deleteKey removes them
            // with it.
            role.key = *current;
        }
        roles.push_back(std::move(role));
    }
    return roles;
}

// Where a new value of the key goes: after the last line of its last
// heading's section that is not blank; -1 when the key has no heading.
qsizetype newValueLine(const TextLines& lines, const std::vector<LineRole>& roles, const QString& key) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineRole& role = roles[static_cast<size_t>(i)];
        // A further heading of the same key moves the place to its section, while another key's
        // heading leaves it alone. With [A], x=sz:1 and a blank line at 0 to 2, the result is 2,
        // so the new value goes above the blank.
        if (role.kind == LineRole::Heading)
            at = sameKey(role.key, key) ? i + 1 : at;
        else if (at >= 0 && sameKey(role.key, key) && !lines[i].trimmed().isEmpty())
            at = i + 1;
    }
    return at;
}

// A new key's heading (and its first value) at the end of the file, a blank
// line before and after it as the store writes its keys.
void appendKey(TextLines& lines, const QString& key, const std::optional<QString>& firstValue = std::nullopt) {
    if (!lines.isEmpty() && !lines[lines.size() - 1].trimmed().isEmpty())
        lines.append(QString());
    lines.append(QLatin1Char('[') + key + QLatin1Char(']'));
    if (firstValue)
        lines.append(*firstValue);
    lines.append(QString());
}

}  // namespace

namespace {

// The keys the lines hold, with their values.
std::vector<KeyStore::Key> keysOf(const TextLines& lines) {
    std::vector<KeyStore::Key> keys;
    // Sections with the same key are merged into the entry made for the first one, which keeps its
    // spelling.
    for (const LineRole& role : rolesOf(lines)) {
        if (role.kind == LineRole::Other)
            continue;
        KeyStore::Key* current = findKey(keys, role.key);
        if (!current) {
            keys.push_back({role.key, {}});
            // Must be taken after push_back, which may move the keys.
            current = &keys.back();
        }
        // An unreadable value is passed over, so an earlier readable line of the same name still
        // counts.
        if (role.kind != LineRole::Value || !role.value)
            continue;
        auto it = std::find_if(current->values.begin(), current->values.end(),
                               [&](const auto& nv) { return sameKey(nv.first, role.name); });
        // The later line wins but keeps the place and the spelling of the first.
        if (it != current->values.end())
            it->second = *role.value;
        else
            current->values.emplace_back(role.name, *role.value);
    }
    return keys;
}

// The root exists even in an empty file, and a key exists without its own heading when one below
// it is stored: [A\B] makes A exist.
bool hasKeyIn(const std::vector<KeyStore::Key>& keys, const QString& k) {
    if (k.isEmpty())
        return true;
    return std::any_of(keys.begin(), keys.end(), [&](const KeyStore::Key& stored) { return sameKey(stored.path, k) || isBelow(stored.path, k); });
}

bool hasKeysBelow(const std::vector<KeyStore::Key>& keys, const QString& k) {
    return std::any_of(keys.begin(), keys.end(), [&](const KeyStore::Key& stored) { return isBelow(stored.path, k); });
}

}  // namespace

std::vector<KeyStore::Key> KeyStore::load() const { return keysOf(TextLines::read(path_)); }

bool KeyStore::hasKey(const QString& key) const { return hasKeyIn(load(), normalKey(key)); }

// Lists direct children only, including those known just through deeper keys. With A\B\C stored,
// asking for A cuts off "A\" and takes "B" from the rest; a child met again in another case is not
// repeated.
QStringList KeyStore::subKeys(const QString& key) const {
    const QString k = normalKey(key);
    QStringList names;
    for (const auto& stored : load()) {
        if (!isBelow(stored.path, k))
            continue;
        const QString rest = stored.path.mid(k.isEmpty() ? 0 : k.size() + 1);
        const QString name = rest.section(QLatin1Char('\\'), 0, 0);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QStringList KeyStore::valueNames(const QString& key) const {
    QStringList names;
    // Held in a local because the pointer from findKey goes into it.
    auto keys = load();
    if (const Key* k = findKey(keys, normalKey(key)))
        for (const auto& nv : k->values)
            names << nv.first;
    return names;
}

std::optional<KeyValue> KeyStore::value(const QString& key, const QString& name) const {
    auto keys = load();
    if (const Key* k = findKey(keys, normalKey(key)))
        for (const auto& [n, v] : k->values)
            if (sameKey(n, name))
                return v;
    return std::nullopt;
}

// Each change rewrites only the lines of what it changes, in the file as it
// stands when it is replaced (TextLines::update): every other line keeps
// its bytes and its line end, and what another program changed a moment
// before is kept.

void KeyStore::createKey(const QString& key) {
    const QString k = normalKey(key);
    if (k.isEmpty())
        return;
    TextLines::update(path_, [&](TextLines& lines) {
        // Returning false tells that the lines were left as they are. A key that exists only
        // through one below it gets no heading of its own.
        if (hasKeyIn(keysOf(lines), k))
            return false;
        appendKey(lines, k);
        return true;
    });
}

// Returns false for the root, for a missing key and for a key that still has others below it.
bool KeyStore::deleteKey(const QString& key) {
    const QString k = normalKey(key);
    if (k.isEmpty())
        return false;
    bool deleted = false;
    TextLines::update(path_, [&](TextLines& lines) {
        const std::vector<Key> keys = keysOf(lines);
        if (!hasKeyIn(keys, k) || hasKeysBelow(keys, k))
            return false;
        const std::vector<LineRole> roles = rolesOf(lines);
        // Every heading of the key goes, with the lines under it.
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (sameKey(roles[static_cast<size_t>(i)].key, k))
                lines.remove(i);
        deleted = true;
        return true;
    });
    return deleted;
}

void KeyStore::setValue(const QString& key, const QString& name, const KeyValue& value) {
    const QString n = name.trimmed();
    // Refused before the file is touched, since such a name would not be read back: an equals sign
    // would cut it short, a line break would split the line, and the opening characters could turn
    // it into a heading or a comment. An empty name is allowed.
    if (n.contains(QLatin1Char('=')) || n.contains(QLatin1Char('\n')) || n.contains(QLatin1Char('\r')) ||
        n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char(';')) || n.startsWith(QLatin1Char('#')))
        throw std::runtime_error(QStringLiteral("the value name %1 cannot be kept").arg(name).toStdString());
    const QString k = normalKey(key);
    const QString line = n + QLatin1Char('=') + valueText(value);
    TextLines::update(path_, [&](TextLines& lines) {
        const std::vector<LineRole> roles = rolesOf(lines);
        // The last line of the name is the one a reader takes.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            const LineRole& role = roles[static_cast<size_t>(i)];
            // An unreadable line counts as well: were it left below the new value, the name would
            // have two lines. The spelling of the name in the file is kept.
            if (role.kind == LineRole::Value && sameKey(role.key, k) && sameKey(role.name, n)) {
                lines.replace(i, role.name + QLatin1Char('=') + valueText(value));
                return true;
            }
        }
        if (const qsizetype at = newValueLine(lines, roles, k); at >= 0)
            lines.insert(at, line);
        else
            appendKey(lines, k, line);
        return true;
    });
}

bool KeyStore::deleteValue(const QString& key, const QString& name) {
    const QString k = normalKey(key);
    const QString n = name.trimmed();
    bool deleted = false;
    TextLines::update(path_, [&](TextLines& lines) {
        const std::vector<LineRole> roles = rolesOf(lines);
        const auto named = [&](const LineRole& role) { return role.kind == LineRole::Value && sameKey(role.key, k) && sameKey(role.name, n); };
        // A value that can be read is there; every line of its name goes.
        deleted = std::any_of(roles.begin(), roles.end(), [&](const LineRole& role) { return named(role) && role.value; });
        if (!deleted)
            return false;
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (named(roles[static_cast<size_t>(i)]))
                lines.remove(i);
        return true;
    });
    return deleted;
}

}  // namespace plankora
