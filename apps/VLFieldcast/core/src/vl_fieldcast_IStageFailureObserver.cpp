/*
 * Logs an error that ended a pipeline stage, with its tag and the message escaped, and then
 * notifies the failure observer if one is given. A normal end, with no error, does nothing.
 */
#include "vl_fieldcast/IStageFailureObserver.h"

#include "LogEscape.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

void ReportStageEnd(const char* tag, const std::exception* error, IStageFailureObserver* observer)
{
    if (error == nullptr)
        return;
    base::LogRecord(base::CFmtTxt<char>("%0% Stage ended by an error: %1%").Arg(tag).Arg(EscapeForLog(error->what())),
                    utils::LogError);
    if (observer != nullptr)
        observer->OnStageFailed();
}

} // namespace vl_fieldcast
