// Grabs per second of a 1920 x 1080 virtual X screen, beside ffmpeg's x11grab on the same screen.
#include <benchmark/benchmark.h>

#include "display/DisplayCaptureMac.h"
#include "display/DisplayCaptureMacTesting.h"
#include "display/DisplayConfigurationMac.h"

#include <display_platform/CPrivateXServer.h>
#include <posix/Clock.h>

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

// The process's environment, handed to posix_spawnp so that each ffmpeg run gets the same
// variables as this process.
extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Gives both benchmarks the same picture: a private X server of kWidth x kHeight with a pattern
// over the whole screen, a cursor defined and the pointer placed.
struct Screen {
    Screen() : server(kWidth, kHeight)
    {
        // Every pixel gets its own value, for example (10, 2) gives 30 + 3584 = 3614.
        server.Draw(0, 0, kWidth, kHeight, [](int x, int y) { return static_cast<uint32_t>(x * 3 + y * 7 * 256); });
        server.DefineSquareCursor(24, 4, 4);
        // Half of kWidth and kHeight, so the pointer lies inside the screen and the cursor runs
        // have a cursor to draw.
        server.WarpPointer(960, 540);
    }
    display_platform::CPrivateXServer server;
};

// A function-local static, so the server starts once, on first use by whichever benchmark runs
// first, and both benchmarks share it for the rest of the run.
Screen& TheScreen()
{
    static Screen screen;
    return screen;
}

void GrabFrames(benchmark::State& state)
{
    // The same chain the device code builds: a configuration read from the X source, then a
    // grabber for its first display; at(0) throws std::out_of_range when the list is empty.
    auto source = display_platform::CreateX11DisplaySource(TheScreen().server.Name().c_str());
    base::CSharedObj<DisplayConfigurationMac> configuration(new DisplayConfigurationMac(false, source));
    base::CSharedObj<DisplayCaptureMac> grabber(new DisplayCaptureMac(configuration->GetDisplays().at(0), source));
    // The registered Arg, 0 or 1.
    const bool cursor = state.range(0) != 0;
    // Each iteration grabs on the benchmark thread through the test hook, so pacing, the grab
    // thread and the observer are left out: only grab, copy and cursor drawing are timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(display_capture_testing::GrabFrame(*grabber, posix::HostTime100ns(), cursor));
    // kIsRate divides by the elapsed time, which UseRealTime makes wall-clock time, so the counter
    // is grabs per second.
    state.counters["grabs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GrabFrames)->ArgName("cursor")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg grabbing as fast as it can: 1000 frames into the null muxer, its start included.
void FfmpegX11Grab(benchmark::State& state)
{
    const std::string input = TheScreen().server.Name();
    std::vector<std::string> args = {"ffmpeg",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "x11grab",
                                     "-draw_mouse",
                                     std::to_string(state.range(0)),
                                     "-framerate",
                                     "10000",
                                     "-video_size",
                                     std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "-i",
                                     input,
                                     "-frames:v",
                                     "1000",
                                     "-f",
                                     "null",
                                     "-"};
    // posix_spawnp takes a null-terminated char* array; the pointers point into args, which
    // outlives every spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int64_t frames = 0;
    for (auto _ : state) {
        pid_t pid = -1;
        int status = -1;
        // A spawn error, a waitpid on another pid, or any nonzero status (a nonzero exit or a
        // signal) ends the benchmark as skipped.
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("ffmpeg -f x11grab failed");
            return;
        }
        // Each successful run counts 1000 frames, so ffmpeg's start-up time is included in the
        // rate.
        frames += 1000;
    }
    state.counters["grabs/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
// Exactly three ffmpeg runs per cursor argument, so 3000 frames divided by their total wall time.
BENCHMARK(FfmpegX11Grab)
    ->ArgName("cursor")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
