/*
 * Supplies the update feed and server addresses from the per-user settings store, using built-in
 * defaults when unset, and the staging folder path under the user's generic cache location.
 */
#include "update/UpdateSettings.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace {
const char kDefaultFeed[] = "https://update.velmora.com/fieldcast/update.xml";
const char kDefaultServer[] = "https://update.velmora.com/fieldcast/";
} // namespace

SUpdateSettings ReadUpdateSettings()
{
    const QSettings store(QStringLiteral("Velmora"), QStringLiteral("Fieldcast"));
    return {store.value(QStringLiteral("UpdateFeedAddress"), QLatin1String(kDefaultFeed)).toString(),
            store.value(QStringLiteral("UpdateServerAddress"), QLatin1String(kDefaultServer)).toString()};
}

QString UpdateStagingFolder()
{
    // The trailing slash lets callers append file names directly, as the flow's constructor does.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Velmora Mixdesk Fieldcast/Update/");
}
