#pragma once
// A console reporter that also keeps each benchmark's real and CPU time by
// name, so a benchmark program can print its goals as ratios of runs made
// together.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RunRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times_[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "what: a / b (goal <= goal)" of real time for the first runs
    // whose names hold `a` and `b`; nothing when either did not run.
    void PrintRatio(const char* what, const std::string& a, const std::string& b, double goal) const {
        const Times x = Find(a), y = Find(b);
        if (x.real > 0 && y.real > 0) std::printf("%s: %.2f (goal <= %g)\n", what, x.real / y.real, goal);
    }

    // As PrintRatio, with the CPU-time ratio first, for runs that measure
    // the process's CPU time; a goal of 0 prints none.
    void PrintCpuRatio(const char* what, const std::string& a, const std::string& b, double goal) const {
        const Times x = Find(a), y = Find(b);
        if (x.real <= 0 || y.real <= 0) return;
        std::printf("%s: cpu %.2f, wall %.2f", what, x.cpu / y.cpu, x.real / y.real);
        if (goal > 0) std::printf(" (goal <= %g)", goal);
        std::printf("\n");
    }

private:
    struct Times {
        double real = 0, cpu = 0;
    };
    Times Find(const std::string& part) const {
        for (const auto& [name, t] : times_)
            if (name.find(part) != std::string::npos) return t;
        return {};
    }
    std::map<std::string, Times> times_;
};
