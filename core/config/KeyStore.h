#pragma once

#include "IniFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace plankora {

// A typed value of the key store: its type number and its bytes as they are
// kept (a text ends in a NUL, a number is four bytes low byte first).
struct KeyValue {
    enum Type : std::uint32_t {
        None = 0,
        Text = 1,
        ExpandText = 2,
        Binary = 3,
        Number = 4,
        NumberBigEndian = 5,
        Link = 6,
        TextList = 7,
        ResourceList = 8,
        FullResourceDescriptor = 9,
        ResourceRequirementsList = 10,
    };

    std::uint32_t type = None;
    QByteArray data;

    static KeyValue text(const QString& value);
    static KeyValue number(std::uint32_t value);
    static KeyValue textList(const QStringList& values);

    bool operator==(const KeyValue&) const = default;
};

// The machine-wide keys an installation leaves for its updater (where it was
// installed, its region, its shared folder): a tree of keys, named by paths
// with "\" between the parts and compared without regard to letter case, each
// holding named typed values. It lives in one text file per root in the
// configuration folder, for example:
//
//   [Software\Kestavorin]
//   Continent=sz:1
//   KVSharedPath=sz:/srv/plankora/Shared/
//   Installed=dword:00000001
//   Blob=hex(3):01,02,ff
//   Names=multi_sz:first\0second
//
// Texts keep "\\", "\n" and "\0" as escapes. Every call reads or writes the
// file anew; a write replaces the file whole, so a reader never sees half of
// it, and changes only the lines of what it changes: every other line keeps
// its bytes and its line end. Writers raise std::runtime_error when the file
// cannot be written.
class KeyStore {
public:
    static constexpr std::uint32_t kCurrentUser = 0x80000001;
    static constexpr std::uint32_t kLocalMachine = 0x80000002;

    // The file that holds the keys under a root; empty for a root the store
    // does not keep.
    static QString storePath(std::uint32_t root, const QString& folder = configFolder());

    explicit KeyStore(QString path);

    QString path() const { return path_; }

    // The empty path names the root, which always exists.
    bool hasKey(const QString& key) const;
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;
    std::optional<KeyValue> value(const QString& key, const QString& name) const;

    // Makes the key and every key above it.
    void createKey(const QString& key);
    // False when the key is missing or still has keys below it.
    bool deleteKey(const QString& key);
    // Makes the key when missing. A value name holds no "=" and no line
    // break, and starts with none of "[", ";" and "#" (the file would read it
    // as a heading or a comment).
    void setValue(const QString& key, const QString& name, const KeyValue& value);
    bool deleteValue(const QString& key, const QString& name);

    struct Key {
        QString path;
        std::vector<std::pair<QString, KeyValue>> values;
    };

private:
    std::vector<Key> load() const;

    QString path_;
};

}  // namespace plankora
