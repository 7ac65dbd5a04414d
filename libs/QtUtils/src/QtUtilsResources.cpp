#include "QtUtils/QtUtilsResources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE names a global function, so it is called from outside any namespace.
static void InitQtUtilsQrc() { Q_INIT_RESOURCE(QtUtils); }

void RegisterQtUtilsResources() { InitQtUtilsQrc(); }
