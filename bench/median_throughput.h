// Runs a program's Google benchmarks with their repetitions interleaved in
// random order (a load that comes and goes on the machine falls on all of
// them alike), prints the usual table of aggregates, and gives back each
// benchmark's median bytes per second, for the ratio the program reports.
#ifndef QUORBIT_BENCH_MEDIAN_THROUGHPUT_H
#define QUORBIT_BENCH_MEDIAN_THROUGHPUT_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytes_per_second;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end() && r.aggregate_name == "median")
        bytes_per_second[r.run_name.function_name] = it->second;
    }
  }
};

// Median bytes per second by benchmark function name. Arguments given to
// the program come after the defaults set here, so they override them.
inline std::map<std::string, double> run_for_medians(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave, aggregates});
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.bytes_per_second;
}

}  // namespace bench

#endif  // QUORBIT_BENCH_MEDIAN_THROUGHPUT_H
