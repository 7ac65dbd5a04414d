#pragma once

#include <exception>

namespace vl_fieldcast {

// Told on a session stage's own thread when an error ends the stage.
class IStageFailureObserver {
public:
    virtual void OnStageFailed() = 0;

protected:
    ~IStageFailureObserver() = default;
};

// The end of the stage tagged `tag` (as "[ENCODER]"): an error is logged at error level and told
// to `observer` (may be null); a normal end does nothing.
void ReportStageEnd(const char* tag, const std::exception* error, IStageFailureObserver* observer);

} // namespace vl_fieldcast
