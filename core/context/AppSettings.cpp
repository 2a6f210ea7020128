#include "AppSettings.h"

#include "RuntimeError.h"
#include "WorkstationStores.h"

#include "core/config/IniFile.h"
#include "core/text/NumberRules.h"

#include <QDir>
#include <QSettings>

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

QString GetGridColWidths(const GridColumns& grid) {
    QString text;
    for (int32_t col = 0; col < grid.Cols(); ++col)
        text += QString::number(std::max<int32_t>(grid.ColWidth(col), 0)) + QLatin1Char(',');
    return text;
}

void SetGridColWidths(GridColumns& grid, const QString& widths) {
    if (widths.isEmpty())
        return;
    QString list = widths;
    for (int32_t col = 0; col < grid.Cols(); ++col) {
        const int16_t width = PopListValue(list);
        if (width < 0)
            return;
        grid.setColWidth(col, width);
    }
}

int16_t PopListValue(QString& list) {
    const int comma = list.indexOf(QLatin1Char(','));
    if (comma < 0)
        return -1;
    const int16_t value = toInt16(leadingValue(QStringView(list).left(comma)));
    list.remove(0, comma + 1);
    return value;
}

}  // namespace plankora
