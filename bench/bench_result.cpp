/*
 * Formats benchmark figures as tab-separated lines on standard output and works out the
 * percentiles behind them. Both print_result overloads and print_missing go through print_line,
 * which keeps the column order in one place and puts "-" where a column has no value. Latency
 * samples pass through percentile first, then are judged against their anchor and printed.
 */
#include "bench/bench_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// Plain decimals, never an exponent, with no trailing zeros: what the script reads.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string result = text;
    // Stops at the decimal point, so zeros of the whole part survive: 12.500 becomes 12.5, while
    // 100.000 becomes "100." and then loses its point below.
    result.erase(result.find_last_not_of('0') + 1);
    if (result.back() == '.')
        result.pop_back();
    return result;
}

const char* met_text(std::optional<bool> met) {
    return !met ? "-" : *met ? "yes" : "no";
}

void print_line(const std::string& figure, const std::string& value, const std::string& anchor,
                const std::string& unit, const std::string& anchor_name, const std::string& goal,
                std::optional<bool> met) {
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), value.c_str(),
                anchor.c_str(), unit.c_str(), anchor_name.c_str(), goal.c_str(), met_text(met));
    // Standard output into a pipe is block-buffered; flushing hands the line over at once and
    // keeps it if the benchmark later crashes.
    std::fflush(stdout);
}

} // namespace

void print_goal(const std::string& goal) {
    std::printf("GOAL\t%s\n", goal.c_str());
    std::fflush(stdout);
}

void print_result(const std::string& figure, double value, double anchor, const std::string& unit,
                  const std::string& anchor_name, const std::string& goal,
                  std::optional<bool> met) {
    print_line(figure, number(value), number(anchor), unit, anchor_name, goal, met);
}

void print_result(const std::string& figure, double value, const std::string& unit,
                  const std::string& goal, std::optional<bool> met) {
    print_line(figure, number(value), "-", unit, "-", goal, met);
}

void print_missing(const std::string& figure, const std::string& unit,
                   const std::string& anchor_name, const std::string& goal) {
    print_line(figure, "-", "-", unit, anchor_name, goal, false);
}

// Takes its own copy, so sorting leaves the caller's samples in their order.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    // Ranks count from 1: p50 of 5 values gives ceil(2.5) = 3, index 2; p99 of 10 gives ceil(9.9)
    // = 10, index 9, the largest.
    const double rank = std::ceil(share * static_cast<double>(values.size()));
    // A share of 0 gives rank 0; raising it to 1 keeps the unsigned index from wrapping round.
    const auto index = static_cast<size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(index, values.size() - 1)];
}

void print_percentiles_against(const std::string& figure, const std::vector<double>& ours,
                               const std::vector<double>& theirs, const std::string& unit,
                               const std::string& anchor_name) {
    for (const auto& [name, share] : PERCENTILES) {
        const std::string label = figure + ", " + name;
        // Tested before percentile is called, which needs at least one value.
        if (ours.empty() || theirs.empty()) {
            print_missing(label, unit, anchor_name, "<= anchor");
            continue;
        }
        const double value = percentile(ours, share);
        const double anchor = percentile(theirs, share);
        // Compares the unrounded values, so 1.0004 against 1.0001 prints as 1 beside 1 and still
        // counts as not met.
        print_result(label, value, anchor, unit, anchor_name, "<= anchor", value <= anchor);
    }
}

int rounds_argument(int argc, char** argv, int otherwise) {
    int rounds = otherwise;
    for (int i = 1; i < argc; ++i) {
        // The last number given wins: "--rounds 5 8" yields 8. A final "--rounds" with nothing
        // after it is read as a number itself and yields 0.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            rounds = std::atoi(argv[i]);
    }
    return rounds;
}

} // namespace bench
