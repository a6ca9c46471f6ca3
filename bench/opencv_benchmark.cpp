// OpenCV's own 3x3 filters on the same kind of frame, on one thread: a
// reference for what a general-purpose library costs per pixel, without the
// interface's calls. Used here only; the module never touches OpenCV.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/benchmarks.h"
#include "bench/frame_kinds.h"

namespace qor::bench {

namespace {

// The benchmarks' noise frame, interleaved as OpenCV keeps it.
cv::Mat noiseFrame(int32_t width, int32_t height) {
    standin::RgbImage image = makeFrame(FrameKind::kNoise, width, height);
    return cv::Mat(height, width, CV_8UC3, image.pixels.data()).clone();
}

}  // namespace

void registerOpenCvBenchmarks(int32_t width, int32_t height) {
    cv::setNumThreads(1);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    benchmark::RegisterBenchmark(("opencv/filter2D/noise/" + size).c_str(), [=](benchmark::State& state) {
        const cv::Mat source = noiseFrame(width, height);
        cv::Mat target;
        const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0.137f, -0.52f, 1.31f, 0.763f, 2.2f, -0.91f,
                                0.0417f, 0.5f, -0.27f) / 3.7f;
        for (auto _ : state) {
            cv::filter2D(source, target, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(target.data);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    });
    benchmark::RegisterBenchmark(("opencv/medianBlur/noise/" + size).c_str(), [=](benchmark::State& state) {
        const cv::Mat source = noiseFrame(width, height);
        cv::Mat target;
        for (auto _ : state) {
            cv::medianBlur(source, target, 3);
            benchmark::DoNotOptimize(target.data);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    });
}

}  // namespace qor::bench
