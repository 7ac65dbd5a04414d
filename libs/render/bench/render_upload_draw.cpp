/*
 * Measures how fast one render form uploads a full-HD UYVY picture and draws it scaled down into
 * its root view. Each timed iteration uploads the picture, renders the view tree, presents, and
 * waits for the GPU, so the real time covers the drawing and not only its submission. The fps
 * counter reports iterations per second.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <vector>

#include "base/SharedObj.h"
#include "render/QRenderForm.h"
#include "render/RenderGl.h"

// Uploads a 1920x1080 UYVY picture and draws it into a 640x360 view, presented at once.
static void BM_UploadAndDrawUyvy1080pInto640x360(benchmark::State& state)
{
    int argc = 1;
    char name[] = "render_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QRenderForm form(nullptr, false);
    form.resize(640, 360);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    RenderBase* backend = form.GetBackend();
    backend->MakeCurrent();
    form.ProcessMessages();
    // UYVY takes 2 bytes per pixel, so the buffer is 1920 × 1080 × 2 = 4147200 bytes, and the row
    // stride passed to Upload is 3840. The filler i * 7 wraps modulo 256.
    std::vector<unsigned char> picture(1920 * 1080 * 2);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<unsigned char>(i * 7);
    const base::CSharedObj<RenderSurface> surface(form.CreateSurface(1920, 1080, 16));
    form.SetViewSurface(form.GetRootViewId(), surface.Get(), 0);
    for (auto _ : state) {
        surface->Upload(picture.data(), 1920 * 2);
        form.Render();
        backend->Present();
        // glFinish blocks until the GPU has finished the frame's commands, so the timing includes
        // their execution.
        dynamic_cast<RenderGl*>(backend)->Gl()->glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    backend->DoneCurrent();
}
BENCHMARK(BM_UploadAndDrawUyvy1080pInto640x360)->Unit(benchmark::kMillisecond)->UseRealTime();
