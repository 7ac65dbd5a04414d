#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The widget application for every test of this program, on the test run's X server.
class CApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "render_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            FAIL() << "no X server: run the tests with scripts/with-services.sh";
        m_Application = new QApplication(argc, argv);
    }

private:
    QApplication* m_Application = nullptr;
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CApplicationEnvironment);

} // namespace

// Read by ThreadSanitizer where the tests are built with it: Qt, Mesa and libdbus are not built
// for it, and hand memory between their own threads (Qt's D-Bus and X event threads, Mesa's
// rasteriser threads) through locks it cannot see. Only what our code calls is watched.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
