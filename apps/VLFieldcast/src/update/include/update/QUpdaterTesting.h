#pragma once

class QUpdater;

// Test seam: the time the feed request may take before the check fails.
void SetFeedTimeoutForTesting(QUpdater& updater, int milliseconds);
