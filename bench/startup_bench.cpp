// Start-up of the program against a bare QMainWindow program: time from launch to the
// first painted window, and peak resident memory at that point, as medians over many
// alternating launches on the offscreen platform. Goal: within 1.3x of the bare program
// on both.
//
// Usage: startup_bench [runs]   (default 40)

#include "bench/bench_result.h"
#include "tests/support/process/test_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Launch {
    double ms = 0;
    long peak_kb = 0;
};

// Each probe prints "shown <peak kB>" on standard output at its first paint, and nothing
// else there: what the program has to say goes to standard error.
bool launch(const QString& program, const QStringList& arguments, const QString& directory,
            Launch* result, QByteArray* errors) {
    TestProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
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
            if (!launch(programs[which], arguments[which], directory.path(), &result, &errors)) {
                std::fprintf(stderr, "%s did not report its first paint\n%s",
                             qPrintable(programs[which]), errors.constData());
                return 1;
            }
            if (i >= 0) {
                ms[which].push_back(result.ms);
                peak_kb[which].push_back(result.peak_kb);
            }
        }
    }

    const double time_ratio = median(ms[0]) / median(ms[1]);
    const double memory_ratio = double(median(peak_kb[0])) / double(median(peak_kb[1]));
    std::printf("start-up to first paint, median of %d launches (offscreen)\n", runs);
    std::printf("  corvalen:        %7.1f ms  peak %6ld kB\n", median(ms[0]), median(peak_kb[0]));
    std::printf("  bare QMainWindow: %6.1f ms  peak %6ld kB\n", median(ms[1]), median(peak_kb[1]));
    std::printf("  (bare with one label: %.1f ms  peak %ld kB: what any text costs)\n",
                median(ms[2]), median(peak_kb[2]));
    std::printf("  ratio:            %6.2fx time, %.2fx memory (goal: within 1.30x on both)\n",
                time_ratio, memory_ratio);
    bench::print_goal("start-up to the first painted window and its peak memory within 1.3x of "
                      "a bare QMainWindow program, medians of alternating launches");
    bench::print_result("start-up to first paint, median", median(ms[0]), median(ms[1]), "ms",
                        "bare QMainWindow", "<= 1.3x anchor", time_ratio <= 1.3);
    bench::print_result("peak memory at first paint, median", double(median(peak_kb[0])),
                        double(median(peak_kb[1])), "kB", "bare QMainWindow", "<= 1.3x anchor",
                        memory_ratio <= 1.3);
    return 0;
}
