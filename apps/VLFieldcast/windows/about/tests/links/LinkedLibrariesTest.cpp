/*
 * Checks the about box's licence notices against what the built program actually loads. readelf -d
 * lists the program's NEEDED libraries. Libraries found in its own RUNPATH or RPATH directories
 * are dropped, and so are the C and compiler runtime libraries and the dynamic loader. The rest is
 * compared with LibraryNotices() in both directions. A second test checks that the box's
 * licenseNotes text names each notice in bold and lists each of its libraries. The tests need
 * readelf on the path and an ELF program at VL_FIELDCAST_PROGRAM.
 */
#include "LibraryNotices.h"
#include "about/QVLAboutSettingsWnd.h"

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtWidgets/QLabel>

namespace {

// The compiler's and the C library's own run-time libraries, which need no notice.
const QSet<QString> kRuntime = {"libc",  "libm",    "libstdc++", "libgcc_s", "libpthread", "libdl",
                                "librt", "libasan", "libubsan",  "libtsan",  "liblsan"};

QString DynamicSection(const QString& program)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), program});
    // A failure is recorded but the output is still parsed; empty output gives an empty set, and
    // then the libQt5Core assertion stops the test.
    EXPECT_TRUE(readelf.waitForFinished(30000));
    EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(readelf.readAllStandardOutput());
}

// The values of one kind of entry of the dynamic section: "(NEEDED)", "(RUNPATH)", ...
QStringList Entries(const QString& section, const QString& tag)
{
    QStringList values;
    // The tag is escaped so its parentheses match literally. For "0x1 (NEEDED)  Shared library:
    // [libz.so.1]", the pattern skips up to "[" and captures "libz.so.1".
    const QRegularExpression line(QRegularExpression::escape(tag) + QStringLiteral(R"(\s+[^\[]*\[([^\]]*)\])"));
    for (auto match = line.globalMatch(section); match.hasNext();)
        values << match.next().captured(1);
    return values;
}

// The third-party libraries the program links, by file name up to ".so": what the loader finds
// in the program's own run paths is the project's, and the run-time libraries need no notice.
QSet<QString> LinkedThirdParty(const QString& program)
{
    const QString section = DynamicSection(program);
    QStringList runPaths;
    for (const QString& paths : Entries(section, QStringLiteral("(RUNPATH)")) + Entries(section, "(RPATH)"))
        runPaths += paths.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QSet<QString> linked;
    for (const QString& soname : Entries(section, QStringLiteral("(NEEDED)"))) {
        // "libQt5Core.so.5" gives "libQt5Core". A name with no ".so" gives indexOf -1, and
        // left(-1) keeps the whole string.
        const QString stem = soname.left(soname.indexOf(QStringLiteral(".so")));
        const bool own = std::any_of(runPaths.begin(), runPaths.end(),
                                     [&](const QString& dir) { return QFileInfo::exists(QDir(dir).filePath(soname)); });
        // The loader is matched by its prefix because the rest of its name differs from one
        // architecture to another.
        if (!own && !kRuntime.contains(stem) && !stem.startsWith(QStringLiteral("ld-linux")))
            linked.insert(stem);
    }
    return linked;
}

std::string Sorted(const QSet<QString>& names)
{
    // Sorting makes the joined string stable, so EXPECT_EQ can compare it, and an empty set gives
    // "".
    QStringList list = names.values();
    list.sort();
    return list.join(QStringLiteral(", ")).toStdString();
}

TEST(AboutBoxNotices, NameEveryLibraryTheProgramLinksAndNoOther)
{
    const QSet<QString> linked = LinkedThirdParty(QStringLiteral(VL_FIELDCAST_PROGRAM));
    ASSERT_TRUE(linked.contains(QStringLiteral("libQt5Core"))) << Sorted(linked);
    QSet<QString> noticed;
    for (const SLibraryNotice& notice : LibraryNotices()) {
        EXPECT_FALSE(notice.libraries.isEmpty()) << notice.name.toStdString();
        for (const QString& library : notice.libraries)
            noticed.insert(library);
    }
    // The set differences are checked both ways, so both a missing notice and a stale notice fail.
    EXPECT_EQ(Sorted(linked - noticed), "") << "linked without a notice";
    EXPECT_EQ(Sorted(noticed - linked), "") << "noticed but not linked";
}

TEST(AboutBoxNotices, TheBoxShowsEachNoticeWithItsLibraries)
{
    QVLAboutSettingsWnd box;
    const QString notes = box.findChild<QLabel*>(QStringLiteral("licenseNotes"))->text();
    for (const SLibraryNotice& notice : LibraryNotices()) {
        EXPECT_TRUE(notes.contains(QStringLiteral("<b>%1</b>").arg(notice.name))) << notice.name.toStdString();
        for (const QString& library : notice.libraries)
            EXPECT_TRUE(notes.contains(
                QRegularExpression(QStringLiteral("[(, ]%1[,)]").arg(QRegularExpression::escape(library)))))
                << library.toStdString();
    }
}

} // namespace
