#pragma once

namespace vl_fieldcast {

// Status codes of the control protocol's error replies and of the core's session calls.
enum EFieldcastErrors : int {
    FieldcastOk = 0,
    FieldcastNoContent = 5,
    FieldcastNoProtocolVersion = 8,
    FieldcastWrongProtocolVersion = 9,
    FieldcastNoSessionValue = 10,
    FieldcastUndefinedError = 11,
    FieldcastInnerError = 12,
    FieldcastMirroringException = 13,
    FieldcastStartException = 15,
    FieldcastStopException = 16,
    FieldcastInfoException = 17,
    FieldcastStateException = 18,
    FieldcastHeartbeatException = 19,
    FieldcastUpdateException = 20,
    FieldcastSessionRunning = 22,
    FieldcastBadNetworkParams = 23,
};

} // namespace vl_fieldcast
