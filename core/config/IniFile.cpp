#include "IniFile.h"

#include "TextLines.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace plankora {

namespace {

// The file's lines as text; a missing file has none.
QStringList readLines(const QString& path) {
    const TextLines file = TextLines::read(path);
    QStringList lines;
    for (qsizetype i = 0; i < file.size(); ++i)
        lines << file[i];
    return lines;
}

// "[Name]" -> "Name"; nothing for other lines.
std::optional<QString> sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith('[') && t.endsWith(']'))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// "Key = value" -> the key and the value, trimmed; nothing for comments,
// section headings and lines without a key.
std::optional<std::pair<QString, QString>> entryOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(';') || t.startsWith('['))
        return std::nullopt;
    const int eq = t.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    return std::pair{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
}

bool isKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const auto entry = entryOf(line);
    if (!entry || entry->first.compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = entry->second;
    return true;
}

// A value the file holds longer than a setting may be: whatever reads it
// would take a cut-off path or server name for the real one.
QString overlongText(const QString& path, const QString& section, const QString& key, qsizetype length) {
    return QStringLiteral("The value of [%1] %2 in %3 is %4 characters long; a setting there holds at most %5 "
                          "characters, and none is used cut short. Shorten it in that file.")
        .arg(section, key, path)
        .arg(length)
        .arg(IniFile::kMaxValueLength);
}

// Gives the key of the section the value, in the line that holds it, or in
// a line added after the section's last one that is not blank (the section
// added at the end when missing).
void setKey(TextLines& lines, const QString& section, const QString& key, const QString& value) {
    qsizetype sectionStart = -1;
    qsizetype insertAt = -1;  // after the last non-blank line of the section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto s = sectionOf(lines[i])) {
            if (sectionStart >= 0)
                break;
            if (s->compare(section, Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (isKeyLine(lines[i], key)) {
            // Keep the key as the file spells it.
            const QString t = lines[i].trimmed();
            lines.replace(i, t.left(t.indexOf('=')).trimmed() + '=' + value);
            return;
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    const QString entry = key + '=' + value;
    if (sectionStart >= 0) {
        lines.insert(insertAt, entry);
        return;
    }
    if (!lines.isEmpty() && !lines[lines.size() - 1].trimmed().isEmpty())
        lines.append(QString());
    lines.append('[' + section + ']');
    lines.append(entry);
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

std::optional<QString> IniFile::find(const QString& section, const QString& key) const {
    std::optional<QString> inSection;  // as the file spells it
    for (const auto& line : readLines(path_)) {
        if (const auto s = sectionOf(line)) {
            inSection = s->compare(section, Qt::CaseInsensitive) == 0 ? s : std::nullopt;
            continue;
        }
        const auto entry = inSection ? entryOf(line) : std::nullopt;
        if (!entry || entry->first.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (entry->second.size() > kMaxValueLength)
            throw std::runtime_error(overlongText(path_, *inSection, entry->first, entry->second.size()).toStdString());
        return entry->second;
    }
    return std::nullopt;
}

QString IniFile::problem() const {
    QString section;
    for (const auto& line : readLines(path_)) {
        if (const auto s = sectionOf(line)) {
            section = *s;
            continue;
        }
        if (const auto entry = entryOf(line); entry && entry->second.size() > kMaxValueLength)
            return overlongText(path_, section, entry->first, entry->second.size());
    }
    return {};
}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const {
    return find(section, key).value_or(defaultValue.left(kMaxValueLength));
}

QString IniFile::refusal(const QString& value) {
    const QString shown = value.size() > 60 ? value.left(60) + QStringLiteral("...") : value;
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return QStringLiteral("\"%1\" cannot be kept in %2: a setting there holds one line only.")
            .arg(shown.simplified(), kIniFileName);
    if (value.trimmed().size() > kMaxValueLength)
        return QStringLiteral("\"%1\" cannot be kept in %2: it is %3 characters long, and a setting there holds at most %4.")
            .arg(shown, kIniFileName)
            .arg(value.trimmed().size())
            .arg(kMaxValueLength);
    return {};
}

void IniFile::write(const QString& section, const QString& key, const QString& value) {
    if (const QString why = refusal(value); !why.isEmpty())
        throw std::runtime_error((why + QStringLiteral(" Nothing was changed.")).toStdString());
    // Only the line of the key (or the lines added for it) changes: every
    // other line keeps its bytes and its line end, as the file stands when
    // it is replaced (another program's change a moment before is kept).
    TextLines::update(path_, [&](TextLines& lines) {
        setKey(lines, section, key, value);
        return true;
    });
}

QString configFolder() {
    const QString explicitFolder = qEnvironmentVariable("PLANKORA_CONFIG_DIR");
    if (!explicitFolder.isEmpty())
        return QDir::cleanPath(explicitFolder);
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/plankora"));
}

QString iniFilePath() {
    const QDir dir(configFolder());
    for (const auto& name : dir.entryList(QDir::Files))
        if (name.compare(kIniFileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return dir.filePath(kIniFileName);
}

}  // namespace plankora
