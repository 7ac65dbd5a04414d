#pragma once

class QUpdater;
class QVLFieldcastUpdateFlow;

// Test seams (in the test-only library fieldcast_update_testing): shorter guard and countdown
// times, and the flow's updater.
struct SUpdateFlowTestAccess {
    static void SetTimes(QVLFieldcastUpdateFlow& flow, int guardMs, int countdownMs);
    static QUpdater& Updater(QVLFieldcastUpdateFlow& flow);
};
