/*
 * Lets tests shorten a QVLFieldcastUpdateFlow's start-up guard and countdown interval, and reach
 * the QUpdater it holds so they can attach spies or change its settings.
 */
#include "update/QVLFieldcastUpdateFlowTesting.h"

#include "update/QUpdater.h"
#include "update/QVLFieldcastUpdateFlow.h"

void SUpdateFlowTestAccess::SetTimes(QVLFieldcastUpdateFlow& flow, int guardMs, int countdownMs)
{
    flow.m_GuardMs = guardMs;
    flow.m_WaitingWindowTimer.setInterval(countdownMs);
}

QUpdater& SUpdateFlowTestAccess::Updater(QVLFieldcastUpdateFlow& flow) { return *flow.m_Updater; }
