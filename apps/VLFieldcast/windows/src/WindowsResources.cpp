/*
 * Registers the resource bundles exactly once per process, using a thread-safe function-local
 * static initializer.
 */
#include "WindowsResources.h"

#include <widgets/WidgetsKit.h>

#include <QtCore/QDir>

static void InitWindowsQrc() { Q_INIT_RESOURCE(windows); }

void InitWindowsResources()
{
    static const bool done = [] {
        InitWindowsQrc();
        InitWidgetsKit();
        return true;
    }();
    (void)done;
}
