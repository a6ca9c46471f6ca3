// The engine reads nothing outside the lines that fetchLine hands it. Every
// channel line of the frame sits against an inaccessible page, once ending
// where the page begins and once starting where one ends, so a read one byte
// past either end of a line faults on the spot (no sanitizer needed). Both
// line paths, every effect, widths 1 to 70, heights 1 to 4; and the float
// lanes' doubtful bytes at a line's end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/filter_instance.h"
#include "filter/process.h"
#include "tests/reliability/guarded_block.h"
#include "tests/support/frames.h"

namespace qor::testing {
namespace {

using filter::FilterInstance;
using filter::LinePath;

enum class Placement { kEndAtFence, kStartAtFence };

// A FrameAccess whose lines all lie against a fence. putPixel counts each
// pixel's writes; a line or pixel outside the frame is noted, never served.
class GuardedFrame {
public:
    GuardedFrame(int32_t maxWidth, int32_t maxHeight) {
        for (int32_t i = 0; i < 3 * maxHeight; ++i) blocks_.push_back(std::make_unique<GuardedBlock>(maxWidth));
    }

    RgbImage filter(const RgbImage& source, Placement placement, const FilterInstance& instance,
                    LinePath path) {
        width_ = source.width;
        height_ = source.height;
        lines_.clear();
        for (int32_t y = 0; y < height_; ++y) {
            for (int c = 0; c < 3; ++c) {
                const GuardedBlock& block = *blocks_[size_t(3 * y + c)];
                uint8_t* line = placement == Placement::kEndAtFence ? block.endingAtFence(size_t(width_))
                                                                    : block.startingAtFence();
                for (int32_t x = 0; x < width_; ++x) line[x] = source.at(x, y)[c];
                lines_.push_back(line);
            }
        }
        output_ = RgbImage(width_, height_);
        writes_.assign(size_t(width_) * size_t(height_), 0);
        problems_.clear();

        FrameAccess access{};
        access.width = width_;
        access.height = height_;
        access.fetchLine = fetchLine;
        access.putPixel = putPixel;
        bound = this;
        filter::process(instance, access, path);
        bound = nullptr;

        for (uint8_t count : writes_)
            if (count != 1) problems_.push_back("a pixel not written exactly once");
        return output_;
    }

    const std::vector<std::string>& problems() const { return problems_; }

private:
    static const uint8_t* fetchLine(int32_t type, int32_t line) {
        GuardedFrame* self = bound;
        if (type < kRedChannel || type > kBlueChannel || line < 0 || line >= self->height_) {
            self->problems_.push_back("fetchLine(" + std::to_string(type) + ", " + std::to_string(line) + ")");
            return self->blocks_[0]->startingAtFence();
        }
        return self->lines_[size_t(3 * line + (type - kRedChannel))];
    }

    static void putPixel(int32_t column, int32_t line, const uint8_t* rgb) {
        GuardedFrame* self = bound;
        if (column < 0 || column >= self->width_ || line < 0 || line >= self->height_) {
            self->problems_.push_back("putPixel(" + std::to_string(column) + ", " + std::to_string(line) + ")");
            return;
        }
        ++self->writes_[size_t(line) * size_t(self->width_) + size_t(column)];
        std::memcpy(self->output_.at(column, line), rgb, 3);
    }

    static inline GuardedFrame* bound = nullptr;

    std::vector<std::unique_ptr<GuardedBlock>> blocks_;
    std::vector<uint8_t*> lines_;
    int32_t width_ = 0, height_ = 0;
    RgbImage output_;
    std::vector<uint8_t> writes_;
    std::vector<std::string> problems_;
};

class GuardedLines : public ::testing::TestWithParam<LinePath> {};

INSTANTIATE_TEST_SUITE_P(Paths, GuardedLines, ::testing::Values(LinePath::kScalar, LinePath::kFastest),
                         [](const auto& info) {
                             return std::string(info.param == LinePath::kScalar ? "Scalar" : "Fastest");
                         });

TEST_P(GuardedLines, NoReadPastEitherEndOfALine) {
    constexpr int32_t kMaxWidth = 70, kMaxHeight = 4;
    GuardedFrame frame(kMaxWidth, kMaxHeight);
    for (int32_t effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}) {
        FilterInstance instance = userKernel({0.5, -1, 2, 1, 3, -2, 0.25, 1, -0.5}, 2.5);
        instance.effect = effect;
        for (int32_t height = 1; height <= kMaxHeight; ++height) {
            for (int32_t width = 1; width <= kMaxWidth; ++width) {
                const RgbImage source = randomImage(width, height, uint32_t(97 * width + height));
                const RgbImage expected = filtered(source, instance, GetParam());
                for (Placement placement : {Placement::kEndAtFence, Placement::kStartAtFence}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "effect " << effect << ", " << width << "x" << height
                                 << (placement == Placement::kEndAtFence ? ", lines end" : ", lines start")
                                 << " at the fence");
                    const RgbImage output = frame.filter(source, placement, instance, GetParam());
                    ASSERT_TRUE(frame.problems().empty()) << frame.problems().front();
                    ASSERT_EQ(output, expected);
                }
            }
        }
    }
}

// The float lanes compute some doubtful bytes again from gathered words of
// the window's lines, and the last window of a line starts two bytes from
// its end. Weights that add up to their divisor leave every flat window in
// doubt, so frames whose last three columns hold one colour put doubts at
// the line's last window, beside the few of the noise before it, on lines
// wide enough for the widest lanes' blocks.
TEST_P(GuardedLines, NoReadPastTheEndWhereTheLastWindowIsInDoubt) {
    constexpr int32_t kMinWidth = 66, kMaxWidth = 200, kHeight = 3;
    GuardedFrame frame(kMaxWidth, kHeight);
    const FilterInstance instance = userKernel({0.1, -0.37, 1.9, 0.73, -0.61, 0.27, -1.3, 0.05, 0.93}, 1.7);
    for (int32_t width = kMinWidth; width <= kMaxWidth; ++width) {
        RgbImage source = randomImage(width, kHeight, uint32_t(31 * width));
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = width - 3; x < width; ++x) std::memcpy(source.at(x, y), "\x4d\x96\x03", 3);
        const RgbImage expected = filtered(source, instance, LinePath::kScalar);
        for (Placement placement : {Placement::kEndAtFence, Placement::kStartAtFence}) {
            SCOPED_TRACE(::testing::Message() << width << " columns, lines "
                                              << (placement == Placement::kEndAtFence ? "end" : "start")
                                              << " at the fence");
            const RgbImage output = frame.filter(source, placement, instance, GetParam());
            ASSERT_TRUE(frame.problems().empty()) << frame.problems().front();
            ASSERT_EQ(output, expected);
        }
    }
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// The fence is real: without it the test above would prove nothing.
TEST(GuardedBlockDeathTest, AReadOneByteOutsideFaults) {
    GuardedBlock block(70);
    const volatile uint8_t* end = block.endingAtFence(70);
    const volatile uint8_t* start = block.startingAtFence();
    EXPECT_EQ(end[69] + start[0], 0);
    EXPECT_DEATH((void)end[70], "");
    EXPECT_DEATH((void)start[-1], "");
}
#endif

}  // namespace
}  // namespace qor::testing
