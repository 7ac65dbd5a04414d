/*
 * Builds the third-party notices for the about box. MakeNotices assembles the list once and reuses
 * shared licence sentences. LibraryNotices caches that list in a function-local static.
 * LibraryNoticesText turns the program licence plus one HTML paragraph per entry into the rich
 * text that the about form's notes label shows.
 */
#include "LibraryNotices.h"

namespace {

// This is Latin-1 HTML that opens the notes text; fromLatin1 converts it, so it must stay within
// Latin-1 characters.
const char kProgramLicence[] =
    R"(<p>Velmora Mixdesk Fieldcast is free software: you can redistribute it and/or modify it under the
terms of the GNU General Public License as published by the Free Software Foundation, either version 2
of the License, or (at your option) any later version. It uses the following libraries, each under its own licence.</p>)";

// Returns an HTML anchor in #8a8a8a, the same gray the notes label uses, so links blend with the
// text; both arguments are read as Latin-1.
QString Link(const char* address, const char* text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#8a8a8a;\">%2</a>")
        .arg(QLatin1String(address), QLatin1String(text));
}

std::vector<SLibraryNotice> MakeNotices()
{
    const QString lgpl21 = QStringLiteral(
        "Licensed under the GNU Lesser General Public License version 2.1 or later (LGPL-2.1-or-later).");
    // The LGPL-3.0, GPL-2.0 and Apache sentences embed a clickable link through Link; the others
    // are plain text.
    const QString lgpl3 = QStringLiteral("Licensed under the GNU Lesser General Public License version 3 (%1).")
                              .arg(Link("https://www.gnu.org/licenses/lgpl-3.0.html", "LGPL-3.0"));
    const QString gpl2 = QStringLiteral("Licensed under the GNU General Public License version 2 or later (%1).")
                             .arg(Link("https://www.gnu.org/licenses/old-licenses/gpl-2.0.html", "GPL-2.0-or-later"));
    const QString apache =
        QStringLiteral("Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use this file "
                       "except in compliance with the License. You may obtain a copy of the License at %1. Unless "
                       "required by applicable law or agreed to in writing, software distributed under the License "
                       "is distributed on an \"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either "
                       "express or implied.")
            .arg(Link("https://www.apache.org/licenses/LICENSE-2.0", "https://www.apache.org/licenses/LICENSE-2.0"));
    const QString mit = QStringLiteral(
        "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
        "associated documentation files (the \"Software\"), to deal in the Software without restriction, including "
        "without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell "
        "copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
        "following conditions: the above copyright notice and this permission notice shall be included in all "
        "copies or substantial portions of the Software. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF "
        "ANY KIND, EXPRESS OR IMPLIED.");
    // Each entry is a name, a list of linked libraries and the terms; D-Bus and zlib carry their
    // own wording instead of a shared sentence.
    return {
        {"Qt 5",
         {"libQt5Core", "libQt5Gui", "libQt5Widgets", "libQt5Network", "libQt5Xml"},
         "Copyright (C) The Qt Company Ltd. and other contributors. " + lgpl3},
        {"x264", {"libx264"}, "Copyright (C) x264 project. " + gpl2},
        {"FFmpeg", {"libavcodec", "libavutil"}, "Copyright (C) the FFmpeg developers. " + lgpl21},
        {"OpenSSL", {"libcrypto"}, "Copyright (C) The OpenSSL Project Authors. " + apache},
        {"Avahi",
         {"libavahi-client", "libavahi-common", "libdns_sd"},
         "Copyright (C) Lennart Poettering, Trent Lloyd and others. " + lgpl21},
        {"PulseAudio client library",
         {"libpulse", "libpulse-simple"},
         "Copyright (C) the PulseAudio developers. " + lgpl21},
        {"ALSA library (alsa-lib)", {"libasound"}, "Copyright (C) Jaroslav Kysela, Takashi Iwai and others. " + lgpl21},
        {"D-Bus",
         {"libdbus-1"},
         "Copyright (C) Red Hat, Inc. and others. Licensed under the Academic Free License version 2.1 or the GNU "
         "General Public License version 2 or later."},
        {"libudev", {"libudev"}, "Copyright (C) the systemd developers. " + lgpl21},
        {"X11 libraries",
         {"libX11", "libXext", "libXfixes", "libXrandr"},
         "Copyright (C) The X.Org Foundation and others. " + mit},
        {"pugixml", {"libpugixml"}, "Copyright (C) 2006-2022 Arseny Kapoulkine. " + mit},
        {"zlib",
         {"libz"},
         "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. This software is provided 'as-is', without any "
         "express or implied warranty. Permission is granted to anyone to use this software for any purpose, "
         "including commercial applications, and to alter it and redistribute it freely, subject to the zlib "
         "licence's restrictions."},
        {"OpenGL (libglvnd)", {"libOpenGL"}, "Copyright (C) NVIDIA Corporation and others. " + mit},
    };
}

} // namespace

// The list is built on the first call and kept for the program's lifetime, so the returned
// reference stays valid. C++ initialises the static only once, even if several threads call at the
// same time.
const std::vector<SLibraryNotice>& LibraryNotices()
{
    static const std::vector<SLibraryNotice> notices = MakeNotices();
    return notices;
}

QString LibraryNoticesText()
{
    QString text = QString::fromLatin1(kProgramLicence);
    // The three-argument arg fills %1, %2 and %3 in a single pass, so a percent sign inside the
    // terms is not replaced again.
    for (const SLibraryNotice& notice : LibraryNotices())
        text += QStringLiteral("\n<p><b>%1</b> (%2) &mdash; %3</p>")
                    .arg(notice.name, notice.libraries.join(QStringLiteral(", ")), notice.terms);
    return text;
}
