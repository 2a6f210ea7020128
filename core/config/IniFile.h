#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plankora {

// An INI file read and written the way the program's settings have always
// been kept: sections and keys without regard to letter case, values of at
// most 255 characters, and a write that creates the file (and its section)
// when missing. Every call reads or writes the file anew, so several
// programs can share it.
class IniFile {
public:
    static constexpr int kMaxValueLength = 255;

    explicit IniFile(QString path);

    QString path() const { return path_; }

    // The value, or the default when the file, the section or the key is
    // missing. Values are trimmed. A value longer than 255 characters is
    // never given cut short: reading it raises std::runtime_error naming
    // its section and key (see problem()).
    QString read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    std::optional<QString> find(const QString& section, const QString& key) const;
    // Why the file cannot be used as it stands, as the operator reads it:
    // the first value longer than 255 characters, named by its section and
    // key. Empty when every value can be read whole (or the file is missing).
    QString problem() const;
    // Writes the value, keeping every other line of the file as it was.
    // Raises std::runtime_error when the file cannot be written, and, with
    // nothing written, when the value cannot be stored whole (refusal()).
    void write(const QString& section, const QString& key, const QString& value);

    // Why a value cannot be stored whole, as the operator reads it: it is
    // longer than 255 characters (a read would cut it), or it holds a line
    // break (the rest would read as lines of their own). Empty when it can.
    static QString refusal(const QString& value);

private:
    QString path_;
};

// The folder that holds the program's configuration: PLANKORA_CONFIG_DIR
// when set, else $XDG_CONFIG_HOME/plankora, else ~/.config/plankora.
QString configFolder();

// Plankora.INI in the configuration folder, found without regard to the
// letter case of its name; the path it would have when it does not exist yet.
QString iniFilePath();

inline const QString kIniFileName = QStringLiteral("Plankora.INI");

}  // namespace plankora
