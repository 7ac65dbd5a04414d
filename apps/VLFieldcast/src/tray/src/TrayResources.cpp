/*
 * Q_INIT_RESOURCE sits in a global-scope function because the macro cannot be used inside a
 * namespace.
 */
#include "TrayResources.h"

#include <QtCore/QtGlobal>

static void InitTrayQrc() { Q_INIT_RESOURCE(tray); }

void InitTrayResources() { InitTrayQrc(); }
