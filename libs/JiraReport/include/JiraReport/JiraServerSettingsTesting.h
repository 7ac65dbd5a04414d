#pragma once

#include <QString>

// Test-only: read the server settings from this file instead of the user's (empty: the user's).
namespace jira_settings_testing {
void SetSettingsFile(const QString& path);
} // namespace jira_settings_testing
