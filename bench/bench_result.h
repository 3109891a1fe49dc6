#pragma once

// The lines scripts/bench.sh reads from every benchmark's standard output, tab-separated:
//   GOAL    <the goal of the figures that follow, in one line>
//   RESULT  <figure> <Corvalen> <anchor or -> <unit> <anchor's name or -> <goal> <met: yes|no|->
// The anchor is the same thing done bare (a C client, a persistent INDI client, a plain
// QMainWindow) in the same run. Human-readable lines may stand beside them.

#include <optional>
#include <string>
#include <vector>

namespace bench {

void print_goal(const std::string& goal);

// A figure beside its anchor; `met` is left empty where the figure has no goal.
void print_result(const std::string& figure, double value, double anchor, const std::string& unit,
                  const std::string& anchor_name, const std::string& goal, std::optional<bool> met);
// A figure with nothing bare to set beside it.
void print_result(const std::string& figure, double value, const std::string& unit,
                  const std::string& goal, std::optional<bool> met);

// A figure that could not be measured (every round lost): in the table, as not met.
void print_missing(const std::string& figure, const std::string& unit,
                   const std::string& anchor_name, const std::string& goal);

// The percentiles every latency is given at, by name.
struct Percentile {
    const char* name;
    double share;
};
inline constexpr Percentile PERCENTILES[] = {{"p50", 0.50}, {"p99", 0.99}};

// The nearest-rank percentile of `values` (not empty), `share` from 0 to 1.
double percentile(std::vector<double> values, double share);

// p50 and p99 of Corvalen's `ours` beside the anchor's `theirs`, each goal "<= anchor";
// either side empty: missing.
void print_percentiles_against(const std::string& figure, const std::vector<double>& ours,
                               const std::vector<double>& theirs, const std::string& unit,
                               const std::string& anchor_name);

// The rounds a benchmark's command line asks for ("--rounds N", or N alone), `otherwise`
// without; 0 or less when the number is no number.
int rounds_argument(int argc, char** argv, int otherwise);

} // namespace bench
