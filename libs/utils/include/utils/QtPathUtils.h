#pragma once

#include <QString>

// folder + separator + name, cleaned: doubled separators, "." and ".." parts and a trailing
// separator disappear.
QString QtDirAppendPath(const QString& folder, const QString& name);
// The path in native separators, ending in one.
QString QtPathWithTrailingSlash(QString path);
