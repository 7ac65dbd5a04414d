// Area weights of the reduction classes: each output sample covers a span of the source, and each
// source sample counts by the share of the span it covers. Single precision throughout, each step
// one operation in the order written, so the tables come out the same on every build.
#include "resize/UyvyResize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kWeightScale = 64.99f;
constexpr float kEndMargin = 0.01f;
constexpr int kMaxInnerTaps = 14;

int Weight(float share) { return static_cast<int>(share * kWeightScale); }

// Start, end and edge coverages of one output sample's span.
struct SSpan {
    float c1; // share of the first source sample
    float fe; // share of the last source sample (when it differs from the first)
    int e0;   // first source index
    int f;    // last source index
};

SSpan MeasureSpan(int count, float startLimit, float i, float ratio)
{
    const float s = std::min(startLimit, i * ratio);
    float e = (i + 1.0f) * ratio;
    // From 2^18 samples on, count - margin rounds back to count: keep e below it all the same.
    if (e >= static_cast<float>(count))
        e = std::min(static_cast<float>(count) - kEndMargin, std::nextafter(static_cast<float>(count), 0.0f));
    SSpan span;
    span.c1 = static_cast<float>(1.0 - (static_cast<double>(s) - std::floor(static_cast<double>(s))));
    span.e0 = static_cast<int>(s);
    span.f = static_cast<int>(e);
    span.fe = e - std::floor(e);
    return span;
}

class CTapWriter {
public:
    CTapWriter(int32_t* count, uint8_t* weights, int32_t* indices)
        : m_Count(count), m_Weights(weights), m_Indices(indices)
    {
        *m_Count = 0;
    }
    void Add(int weight, int index)
    {
        m_Weights[*m_Count] = static_cast<uint8_t>(weight);
        m_Indices[*m_Count] = index;
        ++*m_Count;
    }
    void AddRest(int index) { Add(64 - Sum(), index); }
    // What is left of 64 goes to the last tap.
    void TopUpLast() { m_Weights[*m_Count - 1] = static_cast<uint8_t>(m_Weights[*m_Count - 1] + 64 - Sum()); }
    void DropZeroTaps()
    {
        int kept = 0;
        for (int k = 0; k < *m_Count; ++k) {
            if (m_Weights[k] == 0)
                continue;
            m_Weights[kept] = m_Weights[k];
            m_Indices[kept] = m_Indices[k];
            ++kept;
        }
        *m_Count = kept;
    }

private:
    int Sum() const
    {
        int sum = 0;
        for (int k = 0; k < *m_Count; ++k)
            sum += m_Weights[k];
        return sum;
    }

    int32_t* m_Count;
    uint8_t* m_Weights;
    int32_t* m_Indices;
};

void WriteManySamples(CTapWriter& taps, const SSpan& sp, bool drop)
{
    const int k = sp.f - sp.e0 - 1;
    const int m = std::min(k, kMaxInnerTaps);
    const float t = static_cast<float>(m) + (sp.c1 + sp.fe);
    const int a = Weight(sp.c1 / t);
    const int b = Weight(sp.fe / t);
    const int rest = 64 - a - b;
    const int q = rest / m;
    taps.Add(a, sp.e0);
    for (int tap = 1; tap < m; ++tap)
        taps.Add(q, sp.e0 + tap);
    taps.Add(rest - (m - 1) * q, sp.f - 1);
    taps.Add(b, sp.f);
    if (drop)
        taps.DropZeroTaps();
}

bool InField(int line, int field) { return line % 2 == field; }

// Lines of both fields in a span of three or more, the other field folded into this one.
void WriteFieldManyLines(CTapWriter& taps, const SSpan& sp, int count, int field)
{
    const int m = std::min(sp.f - sp.e0 - 1, kMaxInnerTaps);
    int lines[kMaxInnerTaps + 3];
    float shares[kMaxInnerTaps + 3];
    const int entries = m + 3;
    lines[0] = sp.e0 - 1;
    shares[0] = 0.0f;
    lines[1] = sp.e0;
    shares[1] = sp.c1;
    for (int k = 2; k <= m + 1; ++k) {
        lines[k] = sp.e0 + k - 1;
        shares[k] = 1.0f;
    }
    lines[m + 2] = sp.f;
    shares[m + 2] = sp.fe;

    for (int k = 0; k < entries; ++k) {
        if (InField(lines[k], field))
            continue;
        const float half = shares[k] * 0.5f;
        if (k > 0 && lines[k - 1] >= 0)
            shares[k - 1] = shares[k - 1] + half;
        if (k + 1 < entries && lines[k + 1] < count)
            shares[k + 1] = shares[k + 1] + half;
        shares[k] = 0.0f;
    }
    float total = 0.0f;
    for (int k = 0; k < entries; ++k) {
        if (lines[k] >= 0 && lines[k] < count)
            total = total + shares[k];
    }
    for (int k = 0; k < entries; ++k) {
        if (shares[k] > 0.0f)
            taps.Add(Weight(shares[k] / total), lines[k]);
    }
    taps.TopUpLast();
}

} // namespace

void ComputeResizeWeights(int32_t count, int32_t* tapCount, uint8_t* weights, int32_t* indices, bool dropZeroTaps,
                          float outputIndex, float ratio)
{
    const SSpan sp = MeasureSpan(count, static_cast<float>(count - 1), outputIndex, ratio);
    CTapWriter taps(tapCount, weights, indices);
    if (sp.e0 == sp.f) {
        taps.Add(Weight(sp.c1), sp.e0);
        taps.AddRest(sp.e0 < count - 2 ? sp.e0 + 1 : sp.e0);
    } else if (sp.f == sp.e0 + 1) {
        taps.Add(Weight(sp.c1 / (sp.c1 + sp.fe)), sp.e0);
        taps.AddRest(sp.f);
    } else if (sp.f == sp.e0 + 2) {
        const float t = (sp.c1 + sp.fe) + 1.0f;
        const int a = Weight(sp.c1 / t);
        const int b = Weight(sp.fe / t);
        if (a == 0 && dropZeroTaps) {
            taps.Add(64 - b, sp.e0 + 1);
            taps.Add(b, sp.f);
        } else if (b != 0) {
            taps.Add(a, sp.e0);
            taps.Add(64 - a - b, sp.e0 + 1);
            taps.Add(b, sp.f);
        } else {
            taps.Add(a, sp.e0);
            taps.AddRest(sp.e0 + 1);
        }
    } else {
        WriteManySamples(taps, sp, dropZeroTaps);
    }
}

void ComputeResizeWeightsField(int32_t count, int32_t* tapCount, uint8_t* weights, int32_t* indices, int32_t field,
                               float outputIndex, float ratio)
{
    const SSpan sp = MeasureSpan(count, static_cast<float>(count - 2), outputIndex, ratio);
    CTapWriter taps(tapCount, weights, indices);
    const int e0 = sp.e0;
    const bool inField = InField(e0, field);
    const int sameFieldNext = e0 >= count + field - 3 ? e0 : e0 + 2;
    if (e0 == sp.f) {
        if (inField) {
            taps.Add(Weight(sp.c1 * 0.5f + 0.5f), e0);
            taps.AddRest(sameFieldNext);
        } else {
            taps.Add(Weight(sp.c1 * 0.5f), e0 == 0 ? e0 + 1 : e0 - 1);
            taps.AddRest(e0 >= count - 2 + field ? e0 - 1 : e0 + 1);
        }
    } else if (sp.f == e0 + 1) {
        if (inField) {
            const float near = sp.c1 + 0.5f;
            taps.Add(Weight(near / (near + sp.fe * 0.5f)), e0);
            taps.AddRest(sameFieldNext);
        } else {
            taps.Add(Weight(sp.c1 / (sp.c1 * 0.5f + (sp.fe + 0.5f))), e0 == 0 ? sp.f : e0 - 1);
            taps.AddRest(e0 >= count - 2 + field ? e0 - 1 : sp.f);
        }
    } else {
        WriteFieldManyLines(taps, sp, count, field);
    }
    taps.DropZeroTaps();
}

void FillResizeWorkTables(int32_t activeWidth, int32_t activeHeight, int32_t srcWidth, int32_t srcHeight,
                          int32_t interlaced, ResizeWeightSpan* lines, ResizePairSpans* pairs)
{
    const float rv = static_cast<float>(srcHeight) / static_cast<float>(activeHeight);
    // A single source line has no second field: it is weighted as progressive.
    const bool fields = interlaced != 0 && srcHeight >= 2;
    for (int32_t i = 0; i < activeHeight; ++i) {
        ResizeWeightSpan& span = lines[i];
        std::memset(&span, 0, sizeof span);
        // Every line, the last of an odd height too, draws on its own field.
        if (fields)
            ComputeResizeWeightsField(srcHeight, &span.count, span.weights, span.indices, i % 2, static_cast<float>(i),
                                      rv);
        else
            ComputeResizeWeights(srcHeight, &span.count, span.weights, span.indices, true, static_cast<float>(i), rv);
    }
    if (activeWidth < 2)
        return;
    const float rh = static_cast<float>(srcWidth) / static_cast<float>(activeWidth);
    for (int32_t q = 0; q < activeWidth / 2; ++q) {
        ResizePairSpans& pair = pairs[q];
        std::memset(&pair, 0, sizeof pair);
        ComputeResizeWeights(srcWidth, &pair.y0Count, pair.y0Weights, pair.y0Indices, false, static_cast<float>(2 * q),
                             rh);
        ComputeResizeWeights(srcWidth, &pair.y1Count, pair.y1Weights, pair.y1Indices, false,
                             static_cast<float>(2 * q + 1), rh);
        ComputeResizeWeights(srcWidth / 2, &pair.chromaCount, pair.chromaWeights, pair.chromaIndices, false,
                             static_cast<float>(q), rh);
    }
}
