/*
 * Registers the widget kit's resources, then this module's compiled resource bundle.
 */
#include "about/AboutResources.h"

#include "widgets/WidgetsKit.h"

#include <QtCore/QtGlobal>

static void InitAboutQrc() { Q_INIT_RESOURCE(about); }

void InitAboutResources()
{
    InitWidgetsKit();
    InitAboutQrc();
}
