/*
 * Gives an empty OS display string, so no OS line is written.
 */
#include "JiraReport/SystemHardwareInfo.h"

QString GetOSDisplayString() { return QString(); }
