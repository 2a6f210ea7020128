#include "AppSettings.h"

#include "RuntimeError.h"
#include "WorkstationStores.h"

#include "core/config/IniFile.h"
#include "core/text/NumberRules.h"

#include <QDir>
#include <QSettings>

#include <algorithm>
#include <limits>
#include <optional>

namespace plankora {

namespace {

const QString kSection = QStringLiteral("Settings");

QString settingKey(const QString& key) { return kSection + QLatin1Char('/') + key; }

}  // namespace

QString appSettingsPath() {
    // Not ".ini": the configuration folder's Plankora.INI is found without
    // regard to letter case and must stay the only file of that name.
    return QDir(configFolder()).filePath(kAppTitle + QStringLiteral(".conf"));
}

void SaveAppSetting(const QString& key, const QString& value) {
    QSettings settings(appSettingsPath(), QSettings::IniFormat);
    settings.setValue(settingKey(key), value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw RuntimeError(75, QStringLiteral("Path/File access error: the settings could not be written to %1.").arg(appSettingsPath()));
}

QString GetAppSetting(const QString& key) {
    const QSettings settings(appSettingsPath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw RuntimeError(75, QStringLiteral("Path/File access error: the settings could not be read from %1.").arg(appSettingsPath()));
    return settings.value(settingKey(key)).toString();
}

namespace {

// The widest a stored column may be: the widths are read back as 16-bit
// numbers.
constexpr int32_t kWidestColumn = std::numeric_limits<int16_t>::max();

// Takes the first entry off a comma-separated list, with its comma; nothing,
// with the list unchanged, when no comma ends it.
std::optional<QString> popListEntry(QString& list) {
    const int comma = list.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    QString entry = list.left(comma);
    list.remove(0, comma + 1);
    return entry;
}

// A stored width as a grid can take it. A width too wide to read back (a
// column dragged wide on a large screen, a store written by hand) is brought
// to the widest a column may be; one that is no number at all (a word, an
// empty entry, a number beyond any range) leaves the column as the form made
// it, where reading it as 0 would hide the column.
std::optional<int16_t> storedWidth(const QString& entry) {
    if (!hasLeadingNumber(entry))
        return std::nullopt;
    try {
        return toInt16(std::clamp<double>(leadingValue(entry), std::numeric_limits<int16_t>::min(), kWidestColumn));
    } catch (const NumberError&) {
        return std::nullopt;
    }
}

}  // namespace

QString GetGridColWidths(const GridColumns& grid) {
    QString text;
    for (int32_t col = 0; col < grid.Cols(); ++col)
        text += QString::number(std::clamp<int32_t>(grid.ColWidth(col), 0, kWidestColumn)) + QLatin1Char(',');
    return text;
}

void SetGridColWidths(GridColumns& grid, const QString& widths) {
    if (widths.isEmpty())
        return;
    QString list = widths;
    for (int32_t col = 0; col < grid.Cols(); ++col) {
        const std::optional<QString> entry = popListEntry(list);
        if (!entry)
            return;
        const std::optional<int16_t> width = storedWidth(*entry);
        if (!width)
            continue;
        if (*width < 0)
            return;
        grid.setColWidth(col, *width);
    }
}

int16_t PopListValue(QString& list) {
    QString rest = list;
    const std::optional<QString> entry = popListEntry(rest);
    if (!entry)
        return -1;
    const int16_t value = toInt16(leadingValue(*entry));
    list = rest;
    return value;
}

}  // namespace plankora
