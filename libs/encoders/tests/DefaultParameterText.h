#pragma once

// The encoder parameter file the application writes when none exists.
constexpr char kDefaultParameterText[] =
    "profile_idc = 100\nlevel_idc = 42\ngop.keyframes = 120\nrc.type = 1\nrc.kbps = 10000\nme.subdiv = 0x07\n"
    "speed = 12\nfrext.transform_8x8 = 0\nscaling_matrix = 0\nweighted_pred_flag = 0\n";
