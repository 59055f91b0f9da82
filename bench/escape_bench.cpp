// The escape-time work of the first frame, each beside a baseline in the same
// run: what matters is the ratio.
#include "allocation_counter.hpp"
#include "escape.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times escape counting over the full sample grid, and the building of the plot list. Both
// counters run through the same timing loop, so their rates compare directly. The grid repeats the
// x-outer, y-inner order of buildPlotPoints, and is filled before timing starts.
std::vector<julia::Complex> gridInListOrder() {
    std::vector<julia::Complex> samples;
    for (const float x : julia::axisValues()) {
        for (const float y : julia::axisValues()) {
            samples.push_back({x - julia::realOffset, y});
        }
    }
    return samples;
}

// The simplest scalar loop of the same single-precision operations.
int baselineCount(float cr, float ci) {
    float x = 0.0f;
    float y = 0.0f;
    int n = 0;
    // The bound is strict: c = (2, 0) gives x = 2 after one step, 4 < 4 fails, and the count is 1.
    while (x * x + y * y < 4.0f && n < 40) {
        // Held apart because the next line still needs the old x.
        const float re = x * x - y * y + cr;
        y = x * y + y * x + ci;
        x = re;
        ++n;
    }
    return n;
}

template <typename Count>
void countGrid(benchmark::State& state, Count count) {
    const std::vector<julia::Complex> samples = gridInListOrder();
    // Counted in an untimed pass, since the iterations a grid takes depend on its samples.
    long steps = 0;
    for (const julia::Complex c : samples) {
        steps += count(c);
    }
    for (auto _ : state) {
        // An int suffices: 1001 * 1001 samples at 40 steps each give at most 40,080,040.
        int sum = 0;
        for (const julia::Complex c : samples) {
            sum += count(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EscapeCountGrid(benchmark::State& state) {
    countGrid(state, [](julia::Complex c) { return julia::escapeCount(c); });
}

void BM_EscapeCountGridBaseline(benchmark::State& state) {
    countGrid(state, [](julia::Complex c) { return baselineCount(c.re, c.im); });
}

void BM_BuildPlotPoints(benchmark::State& state) {
    julia::axisValues();  // kept for the process, like the list itself
    allocation_counter::Allocations allocations;
    for (auto _ : state) {
        // Overwritten on each pass, so the counters describe the last build alone.
        allocations = allocation_counter::during([] {
            std::vector<julia::PlotPoint> points = julia::buildPlotPoints();
            benchmark::DoNotOptimize(points.data());
        });
    }
    std::size_t bytes = 0;
    // Only requests of at least 1 MiB are listed, so bytes omits smaller ones that count includes.
    for (const std::size_t size : allocations.large) {
        bytes += size;
    }
    state.counters["allocations"] = static_cast<double>(allocations.count);
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_EscapeCountGridBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeCountGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPlotPoints)->Unit(benchmark::kMillisecond);

}  // namespace
