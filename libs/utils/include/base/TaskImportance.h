#pragma once

namespace base {

// How urgent the work of a task queue or capture session is; stored and passed along only.
enum ETaskImportance : int {
    eTaskImportanceLow = 0,
    eTaskImportanceNormal = 1,
    eTaskImportanceHigh = 2,
    eTaskImportanceCritical = 3,
};

} // namespace base
