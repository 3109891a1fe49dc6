// Start-up of the program against a bare QMainWindow program: time from launch to the
// first painted window, and peak resident memory at that point, as medians over many
// alternating launches. On the offscreen platform, which draws into memory, and on an X
// server of the benchmark's own (Xvfb), where the first paint is sent to a display as on a
// desktop. Goal: within 1.3x of the bare program on both.
//
// Usage: startup_bench [runs]   (default 40)

#include "bench/bench_result.h"
#include "bench/xvfb_display.h"
#include "tests/support/process/test_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double GOAL_RATIO = 1.3;

// One launch's figures, filled by launch(). `ms` is set even when the launch fails, `peak_kb` only
// when the probe reported, so both count only after launch() returned true.
struct Launch {
    double ms = 0;
    long peak_kb = 0;
};

// Each probe prints "shown <peak kB>" on standard output at its first paint, and nothing
// else there: what the program has to say goes to standard error.
bool launch(const QString& program, const QStringList& arguments, const QString& directory,
            const QProcessEnvironment& environment, Launch* result, QByteArray* errors) {
    TestProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory); // no settings file: a first start
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    result->ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    *errors = process.readAllStandardError();
    if (!output.startsWith("shown "))
        return false;
    result->peak_kb = output.mid(6).trimmed().toLong();
    return true;
}

// `values` must not be empty. An even count averages the middle two: 10, 20, 40, 50 gives 30. For
// long the division drops a half.
template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The launches on one platform, alternating between the programs; false when one did not
// report its first paint.
bool measure(const char* platform, const QProcessEnvironment& environment, int runs) {
    const QString here = QCoreApplication::applicationDirPath();
    const QString programs[3] = {here + QStringLiteral("/startup_probe_corvalen"),
                                 here + QStringLiteral("/startup_probe_bare"),
                                 here + QStringLiteral("/startup_probe_bare")};
    const QStringList arguments[3] = {{}, {}, {QStringLiteral("label")}};
    QTemporaryDir directory;

    std::vector<double> ms[3];
    std::vector<long> peak_kb[3];
    // One warm-up launch each, so that all start from a warm file cache.
    for (int i = -1; i < runs; ++i) {
        for (int which = 0; which < 3; ++which) {
            Launch result;
            QByteArray errors;
            if (!launch(programs[which], arguments[which], directory.path(), environment, &result,
                        &errors)) {
                std::fprintf(stderr, "%s did not report its first paint (%s)\n%s",
                             qPrintable(programs[which]), platform, errors.constData());
                return false;
            }
            if (i >= 0) {
                ms[which].push_back(result.ms);
                peak_kb[which].push_back(result.peak_kb);
            }
        }
    }

    const double time_ratio = median(ms[0]) / median(ms[1]);
    const double memory_ratio = double(median(peak_kb[0])) / double(median(peak_kb[1]));
    std::printf("start-up to first paint, median of %d launches (%s)\n", runs, platform);
    std::printf("  corvalen:        %7.1f ms  peak %6ld kB\n", median(ms[0]), median(peak_kb[0]));
    std::printf("  bare QMainWindow: %6.1f ms  peak %6ld kB\n", median(ms[1]), median(peak_kb[1]));
    std::printf("  (bare with one label: %.1f ms  peak %ld kB: what any text costs)\n",
                median(ms[2]), median(peak_kb[2]));
    std::printf("  ratio:            %6.2fx time, %.2fx memory (goal: within %.2fx on both)\n",
                time_ratio, memory_ratio, GOAL_RATIO);
    const std::string where = std::string(" (") + platform + ")";
    bench::print_result("start-up to first paint, median" + where, median(ms[0]), median(ms[1]),
                        "ms", "bare QMainWindow", "<= 1.3x anchor", time_ratio <= GOAL_RATIO);
    bench::print_result("peak memory at first paint, median" + where, double(median(peak_kb[0])),
                        double(median(peak_kb[1])), "kB", "bare QMainWindow", "<= 1.3x anchor",
                        memory_ratio <= GOAL_RATIO);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    bench::print_goal("start-up to the first painted window and its peak memory within 1.3x of "
                      "a bare QMainWindow program, medians of alternating launches, offscreen "
                      "and on Xvfb");
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!measure("offscreen", offscreen, runs))
        return 1;

    if (const QString missing = XvfbDisplay::missing(); !missing.isEmpty()) {
        std::printf("on Xvfb: skipped: %s\n", qPrintable(missing));
        return 0;
    }
    XvfbDisplay display;
    QString error;
    if (!display.start(&error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    return measure("Xvfb",
                   display.environment_for_clients(QProcessEnvironment::systemEnvironment()), runs)
               ? 0
               : 1;
}
