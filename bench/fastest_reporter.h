// The fastest repetition of each benchmark (the "min" statistic), kept beside the usual
// console lines so that a benchmark can print ratios after its run: on a shared machine the
// minimum is the steadiest estimate. Register with ->Repetitions(n)->ComputeStatistics("min",
// FastestTime); times are keyed "name/args" ("name" without arguments).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

inline double FastestTime(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};
