#pragma once
// A console reporter that also keeps each benchmark's real time by name, so
// a benchmark program can print its goals as ratios of runs made together.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RunRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "what: a / b (goal <= goal)" for the first runs whose names
    // hold `a` and `b`; nothing when either did not run.
    void PrintRatio(const char* what, const std::string& a, const std::string& b, double goal) const {
        const double x = Find(a), y = Find(b);
        if (x > 0 && y > 0) std::printf("%s: %.2f (goal <= %g)\n", what, x / y, goal);
    }

private:
    double Find(const std::string& part) const {
        for (const auto& [name, ns] : times_)
            if (name.find(part) != std::string::npos) return ns;
        return 0;
    }
    std::map<std::string, double> times_;
};
