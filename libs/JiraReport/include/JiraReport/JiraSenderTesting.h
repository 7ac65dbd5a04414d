#pragma once

// Test-only: the time without a byte from the server after which a filing fails (60000 ms).
namespace jira_sender_testing {
void SetInactivityTimeoutMs(int ms);
} // namespace jira_sender_testing
