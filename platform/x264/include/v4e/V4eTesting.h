#pragma once

// Faults the H.264 kit can simulate for tests; each applies to the encoders opened after it is set.
namespace v4e_testing {

enum class EFault {
    None,
    EmptyUnit,         // a unit of length 0 comes before the units of each picture
    NoEndOfAccessUnit, // no unit ends an access unit, and the end-of-stream call fails
    HoldUntilEnd,      // no unit is ready before the end-of-stream call
};

void SetFault(EFault fault);
// Units made by the kit and not yet released or freed by the close call.
int LiveUnits();
// Pictures handed to the kit so far, refused ones included.
int SubmittedPictures();

} // namespace v4e_testing
