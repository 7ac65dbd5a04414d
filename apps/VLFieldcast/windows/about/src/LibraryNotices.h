#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

// One third-party library's notice in the about box, with the shared libraries of it that the
// program links, named by their file names up to ".so".
struct SLibraryNotice {
    QString name;
    QStringList libraries;
    QString terms; // rich text: copyright and licence
};

// The notices of every library the program links, in the order the about box shows them.
const std::vector<SLibraryNotice>& LibraryNotices();

// The about box's notes: the program's own licence, then one paragraph per notice.
QString LibraryNoticesText();
