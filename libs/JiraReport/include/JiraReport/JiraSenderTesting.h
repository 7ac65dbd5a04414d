#pragma once

#include "JiraReport/JiraSender.h"

// Test-only: the bounds of a filing (JiraSender::STimeouts{} are the program's).
namespace jira_sender_testing {
void SetTimeouts(const JiraSender::STimeouts& timeouts);
} // namespace jira_sender_testing
