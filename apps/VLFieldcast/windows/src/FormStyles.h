#pragma once

// Style sheet rules that several forms share.

// Push buttons drawn from the gray-blue border images in every state, 11-pixel text #bfbfbf
// (#ffffff checked, #525252 disabled); each form adds its own font weight.
extern const char kGrayBlueButtonStyle[];
