// Independent decoders read the coder's pictures: libjpeg-turbo's djpeg and Python's PIL.
#include "jpeg/JpegEncoder.h"

#include "JpegTestSupport.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace jpeg_test;

// The picture size, APP0 kind, quality scale, and whether SSE2 stays enabled while coding.
struct SOracleCase {
    int width, height;
    bool avi1;
    int scale;
    bool sse2;
};

// Builds test names such as "128x64_avi1_scale50_sse2".
std::string Name(const ::testing::TestParamInfo<SOracleCase>& info)
{
    const SOracleCase& c = info.param;
    return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.avi1 ? "_avi1" : "_jfif") + "_scale" +
           std::to_string(c.scale) + (c.sse2 ? "_sse2" : "_plain");
}

class JpegOracle : public ::testing::TestWithParam<SOracleCase> {
protected:
    void SetUp() override
    {
        const SOracleCase& c = GetParam();
        // Rows carry 64 bytes of padding, so the coder has to follow the stride rather than the
        // width.
        const size_t stride = static_cast<size_t>(c.width) * 2 + 64;
        const std::vector<uint8_t> picture =
            MakeUyvy(c.width, c.height, stride, [&](int x, int y) { return PatchColour(x, y, c.width, c.height); });
        // The mask lasts only for SetUp, so the decoders run with all features available.
        cpu_features_testing::CScopedDisabledFeatures mask(c.sse2 ? 0u : unsigned{cpu_features_testing::kSse2});
        JpegEncoder coder;
        coder.Init(0, c.avi1, c.width, c.height);
        coder.SetQuality(c.scale);
        const size_t estimate = coder.Compress(picture.data(), stride);
        m_Jpeg.resize(JpegEncoder::OutputCapacity(estimate));
        m_Jpeg.resize(coder.Encode(m_Jpeg.data(), m_Jpeg.size()));
    }

    // Size, 4:2:2 sampling and the colour at the centre of every patch.
    void Check(const SDecoded& decoded) const
    {
        const SOracleCase& c = GetParam();
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        // The first component is sampled twice horizontally and the other two once, which is
        // 4:2:2.
        EXPECT_EQ(decoded.sampling, "2x1 1x1 1x1");
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The centres of a 4 × 2 grid of patches: at 128 × 64, column 0 and row 1 give
                // (16, 48).
                const int x = (2 * column + 1) * c.width / 8, y = (2 * row + 1) * c.height / 4;
                EXPECT_LE(MaxDifference(decoded.At(x, y), PatchColour(x, y, c.width, c.height)), 10)
                    << "patch " << column << "," << row;
            }
        }
    }

    std::vector<uint8_t> m_Jpeg;
};

TEST_P(JpegOracle, DjpegDecodesThePicture) { Check(DecodeWithDjpeg(m_Jpeg.data(), m_Jpeg.size())); }

TEST_P(JpegOracle, PilDecodesThePicture) { Check(DecodeWithPil(m_Jpeg.data(), m_Jpeg.size())); }

// The cases include a height that is not a multiple of 8 (486) and scale 0.
INSTANTIATE_TEST_SUITE_P(Pictures, JpegOracle,
                         ::testing::Values(SOracleCase{128, 64, true, 50, true}, SOracleCase{128, 64, true, 50, false},
                                           SOracleCase{200, 90, false, 100, true},
                                           SOracleCase{250, 100, true, 20, false},
                                           SOracleCase{1920, 1080, true, 100, true},
                                           SOracleCase{720, 486, false, 0, true}),
                         Name);

} // namespace
