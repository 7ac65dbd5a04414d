#include "QtTestApp.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {
class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display)
            << "These tests need an X server on DISPLAY; run them through scripts/with-services.sh";
        m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    }

    void TearDown() override { m_App.reset(); }

private:
    int m_Argc = 1;
    char m_Name[16] = "qt-tests";
    char* m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QApplication> m_App;
};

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
