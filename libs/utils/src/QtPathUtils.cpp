/*
 * Joins and normalises paths with QDir; a trailing separator is added only when neither slash form
 * ends the path.
 */
#include "utils/QtPathUtils.h"

#include <QDir>

QString QtDirAppendPath(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QDir::separator() + name);
}

QString QtPathWithTrailingSlash(QString path)
{
    path = QDir::toNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QDir::separator();
    return path;
}
