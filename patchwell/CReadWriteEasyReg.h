#pragma once

#include "core/config/KeyStore.h"
#include "core/context/Prompter.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace plankora::patchwell {

// One open key of the machine's key store (core/config/KeyStore), with the
// reading and writing of its values. Results that may be a text, a list or
// nothing are a QVariant: an invalid one is "empty", a QString a text, a
// QStringList a list of texts, a QByteArray raw bytes.
class CReadWriteEasyReg {
public:
    static constexpr std::uint32_t HKEY_CURRENT_USER = KeyStore::kCurrentUser;
    static constexpr std::uint32_t HKEY_LOCAL_MACHINE = KeyStore::kLocalMachine;

    // The prompter shows the one message of CreateValue; the stores of the
    // roots live in the folder.
    explicit CReadWriteEasyReg(Prompter& prompter, QString storeFolder = configFolder());
    ~CReadWriteEasyReg();
    CReadWriteEasyReg(const CReadWriteEasyReg&) = delete;
    CReadWriteEasyReg& operator=(const CReadWriteEasyReg&) = delete;

    // The names of the open key's sub keys; nothing when no key is open.
    std::optional<QStringList> GetAllSubDirectories() const;
    bool CreateDirectory(const QString& sNewDirName);
    bool DeleteDirectory(const QString& sKeyName);
    std::optional<QStringList> GetAllValues() const;
    bool CreateValue(const QString& sValueName, const QVariant& vWriteThis, std::uint32_t ldValueDataType,
                     const QVariant& Multi_SZ_AddtlStrings = QVariant());
    bool DeleteValue(const QString& sValueName);
    // The value as a text (a number or bytes as hexadecimal byte texts unless
    // ReturnBinStr), a list for a text list, empty when missing.
    QVariant GetValue(const QString& VarName, bool ReturnBinStr = false) const;

    std::uint32_t RegistryRootKey() const { return root_; }
    QString SubDirectory() const { return subKey_; }
    bool isOpen() const { return open_; }

    // Opens the key (closing the one open before); the key is only read until
    // a writing member is called. False when the root is 0 or unknown or the
    // key does not exist.
    bool OpenRegistry(std::uint32_t RtHKey, const QString& SbDr);
    // Reopens the key one level up. Raises std::invalid_argument when the
    // open key has no level above it.
    void OneBackOnKey();
    bool CloseRegistry();

    // A copy of the list in ascending order.
    static QStringList SortArrayAscending(const QStringList& ValueList);

private:
    static int LastBackslashPosition(const QString& text);
    KeyStore store() const;
    QString childKey(const QString& name) const;

    Prompter& prompter_;
    QString storeFolder_;
    std::uint32_t root_ = 0;
    QString subKey_;
    bool open_ = false;
};

}  // namespace plankora::patchwell
