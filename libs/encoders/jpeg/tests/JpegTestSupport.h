/*
 * Test helpers for the JPEG encoder that build packed 4:2:2 pictures from a colour function, run
 * external decoders through the shell, and read back the decoded RGB and the chroma sampling the
 * decoders report. MakeUyvy, usually fed by PatchColour, makes the input. DecodeWithDjpeg and
 * DecodeWithPil each write the JPEG into their own CTempDir, run a decoder through Run, parse its
 * text report and load the output file into an SDecoded. Failures are recorded through gtest and
 * come back as an SDecoded with ok false. MaxDifference then compares pixels.
 */
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace jpeg_test {

// Channels are plain ints, so MaxDifference can subtract them without unsigned wrap.
struct SRgb {
    int r, g, b;
};

// Packed UYVY of limited-range BT.709 levels from a colour function; chroma from pixel pairs.
inline std::vector<uint8_t> MakeUyvy(int width, int height, size_t stride, const std::function<SRgb(int, int)>& colour)
{
    // The buffer is zero-filled at stride × height bytes, so row padding beyond the written pixel
    // pairs stays 0; each pair of pixels takes 4 bytes.
    std::vector<uint8_t> picture(stride * static_cast<size_t>(height));
    // Rounds to the nearest integer and clamps to 0..255, so 255.6 becomes 255 and -0.4 becomes 0.
    auto toByte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        // Steps over pixel pairs; for an odd width the last pair repeats the last column because
        // of the min on the next lines.
        for (int x = 0; x < width; x += 2) {
            double luma[2], cb = 0, cr = 0;
            for (int i = 0; i < 2; ++i) {
                const SRgb c = colour(std::min(x + i, width - 1), y);
                // BT.709 luma from 0..255 RGB, mapped to the limited range 16..235: white gives l
                // = 255 and luma 16 + 219 = 235.
                const double l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
                luma[i] = 16 + 219.0 / 255.0 * l;
                cb += (c.b - l) / 1.8556 / 2;
                cr += (c.r - l) / 1.5748 / 2;
            }
            // Bytes go U, Y0, V, Y1 for each pair.
            uint8_t* p = picture.data() + y * stride + 2 * x;
            p[0] = toByte(128 + 224.0 / 255.0 * cb);
            p[1] = toByte(luma[0]);
            p[2] = toByte(128 + 224.0 / 255.0 * cr);
            p[3] = toByte(luma[1]);
        }
    }
    return picture;
}

// A 4 x 2 grid of flat colour patches.
inline SRgb PatchColour(int x, int y, int width, int height)
{
    // The first four colours fill the top half of the picture, the last four the bottom half.
    static const SRgb kColours[8] = {{200, 30, 30},  {30, 200, 30},  {30, 30, 200},   {220, 220, 40},
                                     {40, 200, 200}, {180, 60, 180}, {235, 235, 235}, {60, 60, 60}};
    // Column index x × 4 / width is 0..3 and row index y × 2 / height is 0..1, for x and y inside
    // the picture. With width 64 and height 32, the point (40, 20) gives 1 × 4 + 2 = 6, the light
    // grey.
    return kColours[(y * 2 / height) * 4 + x * 4 / width];
}

// Runs a shell command; returns its exit status and standard output.
inline int Run(const std::string& command, std::string* output = nullptr)
{
    // popen runs the command through the shell and captures only standard output, so callers
    // append 2>&1 when they need error text.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    // Reads until fread returns 0, at end of file or on error.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // Returns -1 when popen failed or the command did not exit normally, for example when a signal
    // killed it; otherwise returns the exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder removed with its files.
class CTempDir {
public:
    CTempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so name holds the created folder's path.
        char name[] = "/tmp/jpegtest.XXXXXX";
        // The path is empty when creation fails, and the destructor then removes nothing.
        m_Path = mkdtemp(name) ? name : "";
    }
    ~CTempDir()
    {
        if (!m_Path.empty())
            Run("rm -rf '" + m_Path + "'");
    }
    // Only joins the path; no file is created.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return;
    // a failed open is not reported.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Returns the whole file as bytes, or an empty vector when it cannot be opened.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ok is set only after a picture of the expected size was read; rgb holds width × height × 3
// interleaved bytes, row by row.
struct SDecoded {
    bool ok = false;
    int width = 0, height = 0;
    std::string sampling; // "2x1 1x1 1x1" for 4:2:2
    std::vector<uint8_t> rgb;

    // Does no bounds check, so it needs ok set and x, y inside the picture.
    SRgb At(int x, int y) const
    {
        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        return {p[0], p[1], p[2]};
    }
};

// libjpeg-turbo's djpeg: PPM output, sampling from its verbose report.
inline SDecoded DecodeWithDjpeg(const uint8_t* jpeg, size_t size)
{
    CTempDir dir;
    WriteFile(dir.File("in.jpg"), jpeg, size);
    std::string report;
    SDecoded d;
    // Standard error goes into report, where the sampling lines and warnings are searched.
    const int status =
        Run("djpeg -verbose -pnm -outfile '" + dir.File("out.ppm") + "' '" + dir.File("in.jpg") + "' 2>&1", &report);
    // The JFIF-mode APP0 segment carries no JFIF version, which djpeg reports with a warning.
    const bool versionWarningOnly = status == 2 && report.find("Warning: unknown JFIF revision") != std::string::npos &&
                                    report.find("Corrupt") == std::string::npos;
    if (status != 0 && !versionWarningOnly) {
        ADD_FAILURE() << "djpeg failed: " << report;
        return d;
    }
    std::istringstream lines(report);
    std::vector<std::string> components;
    // Picks lines that hold "Component " and "hx", and reads the text after the following ": " as
    // <h>hx<v>v, so "2hx1v" becomes "2x1".
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("Component ");
        if (at != std::string::npos && line.find("hx") != std::string::npos) {
            int h = 0, v = 0;
            if (std::sscanf(line.c_str() + line.find(": ", at) + 2, "%dhx%dv", &h, &v) == 2)
                components.push_back(std::to_string(h) + "x" + std::to_string(v));
        }
    }
    // Joins the components with single spaces, for example "2x1 1x1 1x1".
    for (size_t i = 0; i < components.size(); ++i)
        d.sampling += (i ? " " : "") + components[i];
    const std::vector<uint8_t> ppm = ReadFile(dir.File("out.ppm"));
    // The header is parsed from at most the first 64 bytes: magic, width, height and maximum
    // value.
    std::istringstream header(std::string(ppm.begin(), ppm.begin() + std::min<size_t>(ppm.size(), 64)));
    std::string magic;
    int maxValue = 0;
    header >> magic >> d.width >> d.height >> maxValue;
    // tellg stops on the single whitespace byte after the maximum value, and the pixels start one
    // byte later; "P6\n8 4\n255\n" gives tellg 10 and offset 11.
    const size_t offset = static_cast<size_t>(header.tellg()) + 1;
    const size_t bytes = 3 * static_cast<size_t>(d.width) * d.height;
    // Rejects anything that is not binary PPM, or a file shorter than the header plus three bytes
    // per pixel.
    if (magic != "P6" || ppm.size() < offset + bytes) {
        ADD_FAILURE() << "djpeg wrote no RGB picture";
        return d;
    }
    d.rgb.assign(ppm.begin() + offset, ppm.begin() + offset + bytes);
    d.ok = true;
    return d;
}

// Python's PIL through Debian's own interpreter.
inline SDecoded DecodeWithPil(const uint8_t* jpeg, size_t size)
{
    CTempDir dir;
    WriteFile(dir.File("in.jpg"), jpeg, size);
    std::string report;
    SDecoded d;
    // JPEG_TEST_DIR is pasted as a string literal; the script's output is read as width, height,
    // format name and three sampling tokens.
    if (Run("/usr/bin/python3 '" JPEG_TEST_DIR "/pil_decode.py' '" + dir.File("in.jpg") + "' '" + dir.File("out.rgb") +
                "' 2>&1",
            &report) != 0) {
        ADD_FAILURE() << "PIL failed: " << report;
        return d;
    }
    std::istringstream fields(report);
    std::string format, s1, s2, s3;
    fields >> d.width >> d.height >> format >> s1 >> s2 >> s3;
    d.sampling = s1 + " " + s2 + " " + s3;
    d.rgb = ReadFile(dir.File("out.rgb"));
    // ok needs the format name JPEG and exactly width × height × 3 bytes of RGB.
    d.ok = format == "JPEG" && d.rgb.size() == 3 * static_cast<size_t>(d.width) * d.height;
    EXPECT_TRUE(d.ok) << report;
    return d;
}

// Largest absolute channel difference: (10,20,30) against (12,15,30) gives 5.
inline int MaxDifference(const SRgb& a, const SRgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace jpeg_test
