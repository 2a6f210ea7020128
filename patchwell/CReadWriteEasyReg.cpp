/*
 * Keeps a position in the key store, made of a root, a path and an open flag, and reads and writes
 * the keys and values there. OpenRegistry sets the position, and the members that read or write
 * the store answer with false or nothing until it has succeeded. Each of them builds a KeyStore
 * for the root at the moment of the call, so no store is held in between. The writing members turn
 * exceptions of the store into false, while the reading ones let them through.
 */
#include "CReadWriteEasyReg.h"

#include <QtEndian>

#include <stdexcept>

namespace plankora::patchwell {

CReadWriteEasyReg::CReadWriteEasyReg(Prompter& prompter, QString storeFolder)
    : prompter_(prompter), storeFolder_(std::move(storeFolder)) {}

CReadWriteEasyReg::~CReadWriteEasyReg() {
    if (open_)
        CloseRegistry();
}

KeyStore CReadWriteEasyReg::store() const { return KeyStore(KeyStore::storePath(root_, storeFolder_)); }

// With the root itself open the path is empty, and a leading backslash would then give a different
// key name; hence the separator is added only below another key.
QString CReadWriteEasyReg::childKey(const QString& name) const {
    return subKey_.isEmpty() ? name : subKey_ + QLatin1Char('\\') + name;
}

bool CReadWriteEasyReg::OpenRegistry(std::uint32_t RtHKey, const QString& SbDr) {
    // A root of 0 closes the object but leaves the root and path of the last opening in place.
    if (RtHKey == 0) {
        open_ = false;
        return false;
    }
    // Root and path are taken over before the key is looked for, so after a failed opening
    // SubDirectory gives the path that was asked for while isOpen is false.
    root_ = RtHKey;
    subKey_ = SbDr;
    if (open_) {
        CloseRegistry();
        open_ = false;
    }
    // An unknown root has an empty store path; this is tested first so that no store is built on
    // an empty path.
    if (KeyStore::storePath(root_, storeFolder_).isEmpty() || !store().hasKey(subKey_))
        return false;
    open_ = true;
    return true;
}

bool CReadWriteEasyReg::CloseRegistry() {
    if (!open_)
        return false;
    // There is no handle to release: closing clears the flag, and root and path stay readable.
    // OneBackOnKey relies on the root staying.
    open_ = false;
    return true;
}

// Counts from 1, so 0 means that there is no backslash.
int CReadWriteEasyReg::LastBackslashPosition(const QString& text) { return static_cast<int>(text.lastIndexOf(QLatin1Char('\\'))) + 1; }

void CReadWriteEasyReg::OneBackOnKey() {
    const int at = LastBackslashPosition(subKey_);
    // Thrown before anything changes, so the key stays open. For "Software\Kestavorin\Plankora"
    // the position is 20, and the 19 characters before it are "Software\Kestavorin"; for
    // "Software" it is 0.
    if (at < 1)
        throw std::invalid_argument("the open key has no level above it");
    const QString up = subKey_.left(at - 1);
    CloseRegistry();
    // The result is not passed on: if the upper key cannot be opened, the object is left closed,
    // which isOpen tells.
    OpenRegistry(root_, up);
}

QVariant CReadWriteEasyReg::GetValue(const QString& VarName, bool ReturnBinStr) const {
    if (!open_)
        return {};
    const auto value = store().value(subKey_, VarName);
    if (!value)
        return {};
    const QByteArray& data = value->data;
    switch (value->type) {
    case KeyValue::Text:
    case KeyValue::ExpandText:
        // Takes off one closing NUL if there is one, since a stored text may come with or without
        // it.
        return QString::fromUtf8(data.endsWith('\0') ? data.left(data.size() - 1) : data);
    case KeyValue::Binary:
    case KeyValue::Number: {
        if (ReturnBinStr)
            return data;
        QString hex;
        // The cast keeps bytes from 80 up from being extended as negative numbers. Every byte is
        // followed by a space, the last one too: the number 1, stored lowest byte first, reads "01
        // 00 00 00 ".
        for (char b : data)
            hex += QStringLiteral("%1 ").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper();
        return hex;
    }
    // Given as raw bytes whatever ReturnBinStr says, unlike the two types above.
    case KeyValue::NumberBigEndian: return data;
    case KeyValue::TextList: {
        // The texts between the NULs; the empty text before the closing NUL
        // is the last one.
        QByteArray bytes = data;
        // Only the last NUL goes. The bytes a, NUL, b, NUL, NUL become a, NUL, b, NUL, which split
        // into "a", "b" and an empty text, so a reader of the list must expect that last entry.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        QStringList texts;
        for (const auto& part : bytes.split('\0'))
            texts << QString::fromUtf8(part);
        return texts;
    }
    case KeyValue::None: return QStringLiteral("Not defined value_type=REG_NONE");
    case KeyValue::Link: return QStringLiteral("Not defined value_type=REG_LINK");
    case KeyValue::ResourceList: return QStringLiteral("Not defined value_type=REG_RESOURCE_LIST");
    case KeyValue::FullResourceDescriptor: return QStringLiteral("Not defined value_type=REG_FULL_RESOURCE_DESCRIPTOR");
    case KeyValue::ResourceRequirementsList:
        return QStringLiteral("Not defined value_type=REG_RESOURCE_REQUIREMENTS_LIST");
    default: return QStringLiteral("value_type=%1").arg(value->type);
    }
}

std::optional<QStringList> CReadWriteEasyReg::GetAllSubDirectories() const {
    if (!open_)
        return std::nullopt;
    return store().subKeys(subKey_);
}

std::optional<QStringList> CReadWriteEasyReg::GetAllValues() const {
    if (!open_)
        return std::nullopt;
    return store().valueNames(subKey_);
}

bool CReadWriteEasyReg::CreateDirectory(const QString& sNewDirName) {
    if (!open_)
        return false;
    try {
        auto s = store();
        // The name is taken relative to the open key, and the open key stays the same; to work in
        // the new one, open it.
        s.createKey(childKey(sNewDirName));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CReadWriteEasyReg::DeleteDirectory(const QString& sKeyName) {
    if (!open_)
        return false;
    try {
        auto s = store();
        return s.deleteKey(childKey(sKeyName));
    } catch (const std::exception&) {
        return false;
    }
}

bool CReadWriteEasyReg::DeleteValue(const QString& sValueName) {
    if (!open_)
        return false;
    try {
        auto s = store();
        return s.deleteValue(subKey_, sValueName);
    } catch (const std::exception&) {
        return false;
    }
}

bool CReadWriteEasyReg::CreateValue(const QString& sValueName, const QVariant& vWriteThis, std::uint32_t ldValueDataType,
                                    const QVariant& Multi_SZ_AddtlStrings) {
    if (!open_)
        return false;
    KeyValue value;
    // The value is put together completely before the store is touched, so a refused type leaves
    // the store as it was.
    switch (ldValueDataType) {
    case KeyValue::Text:
    case KeyValue::ExpandText:
        value = KeyValue::text(vWriteThis.toString());
        // The text helper makes the value, and the type is then set to the one asked for, so that
        // both text types share one path.
        value.type = ldValueDataType;
        break;
    // Keeps the low 32 bits: -1 is stored as 4294967295, and a text that is no number as 0.
    case KeyValue::Number: value = KeyValue::number(static_cast<std::uint32_t>(vWriteThis.toLongLong())); break;
    case KeyValue::TextList: {
        // The first text is kept even when empty; the filter below applies to the additional ones
        // only, which may come as a list or as a single text.
        QStringList texts{vWriteThis.toString()};
        const QStringList more = Multi_SZ_AddtlStrings.typeId() == QMetaType::QStringList
                                     ? Multi_SZ_AddtlStrings.toStringList()
                                     : (Multi_SZ_AddtlStrings.isValid() ? QStringList{Multi_SZ_AddtlStrings.toString()} : QStringList{});
        for (const auto& t : more)
            if (!t.isEmpty() && t != QString(QChar(0)))
                texts << t;
        value = KeyValue::textList(texts);
        break;
    }
    default:
        prompter_.message(QStringLiteral("Unable To process that Type of data."), QString(), Prompter::Icon::None);
        return false;
    }
    try {
        auto s = store();
        s.setValue(subKey_, sValueName, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QStringList CReadWriteEasyReg::SortArrayAscending(const QStringList& ValueList) {
    QStringList sorted = ValueList;
    // Compares by character code and not by locale, so "B" sorts before "a".
    std::stable_sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace plankora::patchwell
