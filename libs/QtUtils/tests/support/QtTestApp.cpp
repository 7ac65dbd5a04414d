/*
 * Provides the QApplication that the widget tests run under, plus helpers for comparing screen
 * grabs. A GoogleTest global environment is registered during static initialisation. Its SetUp
 * requires DISPLAY and creates the application; its TearDown pins the loaded OpenGL drivers and
 * then destroys it. SaveShot writes a widget grab to disk, PartOf cuts a child's area out of a
 * window grab, PixelsApart counts differing pixels, and TextFits compares a widget's size with its
 * size hint.
 */
#include "QtTestApp.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The application's end closes the X connection, which unloads Mesa's driver; what the driver
// keeps for good could then not be named by LeakSanitizer. Loaded drivers stay mapped.
void KeepOpenGlDriversLoaded()
{
    // Visits each loaded object. RTLD_NOLOAD only takes a reference to an object that is already
    // loaded and whose path holds "/dri/". RTLD_NODELETE keeps that object mapped even after the
    // application's teardown unloads it.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells dl_iterate_phdr to go on to the next object.
            return 0;
        },
        nullptr);
}

class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display)
            << "These tests need an X server on DISPLAY; run them through scripts/with-services.sh";
        // QApplication keeps references to argc and argv, so both are members that outlive it.
        m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    }

    void TearDown() override
    {
        // Must come before the reset, because destroying the application is what unloads the
        // drivers.
        KeepOpenGlDriversLoaded();
        m_App.reset();
    }

private:
    int m_Argc = 1;
    char m_Name[16] = "qt-tests";
    char* m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QApplication> m_App;
};

// Registration happens during static initialisation, before RUN_ALL_TESTS; GoogleTest takes
// ownership of the environment.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);
} // namespace

QString SaveShot(QWidget& widget, const QString& name)
{
    QCoreApplication::sendPostedEvents(); // pending layouts first
    const QString dir = QDir::temp().filePath(QStringLiteral("vl-shots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}

int PixelsApart(const QImage& a, const QImage& b, int threshold)
{
    const QImage p = a.convertToFormat(QImage::Format_ARGB32), q = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    // Only the overlapping area is compared; pixels outside the smaller picture are not counted.
    for (int y = 0; y < std::min(p.height(), q.height()); ++y) {
        for (int x = 0; x < std::min(p.width(), q.width()); ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            // A pixel counts when its largest channel difference exceeds the threshold. With
            // threshold 2, a red difference of 3 counts but 2 does not.
            if (std::max({std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)), std::abs(qBlue(u) - qBlue(v)),
                          std::abs(qAlpha(u) - qAlpha(v))}) > threshold)
                ++count;
        }
    }
    return count;
}

QImage PartOf(const QImage& shot, const QWidget& window, const QWidget& widget)
{
    // mapTo gives the widget's origin in window coordinates, which is where its pixels lie in a
    // grab taken at the window's origin.
    return shot.copy(QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()));
}

bool TextFits(const QWidget& widget)
{
    const QSize hint = widget.sizeHint();
    // The hint height is capped by maximumHeight, so a widget held below its hint height still
    // counts as fitting.
    return widget.width() >= hint.width() && widget.height() >= std::min(hint.height(), widget.maximumHeight());
}
