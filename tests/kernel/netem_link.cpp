/*
 * Sets or deletes the root qdisc of lo by running tc, whose output is discarded and whose exit
 * code tells the result.
 */
#include "tests/kernel/netem_link.h"

#include "tests/support/process/test_process.h"

#include <QStringList>

namespace {

const QString TC = QStringLiteral("/usr/sbin/tc");

bool run_tc(const QStringList& arguments) {
    TestProcess tc;
    tc.setProcessChannelMode(QProcess::MergedChannels);
    tc.setStandardOutputFile(QProcess::nullDevice());
    tc.start(TC, arguments);
    return tc.waitForFinished(10000) && tc.exitStatus() == QProcess::NormalExit &&
           tc.exitCode() == 0;
}

} // namespace

bool set_netem_link(const QString& netem) {
    // "replace" works with or without an earlier qdisc, so links can be set one after another. The
    // options must be separated by single spaces: "delay 20ms" becomes two arguments.
    return run_tc(QStringList{QStringLiteral("qdisc"), QStringLiteral("replace"),
                              QStringLiteral("dev"), QStringLiteral("lo"), QStringLiteral("root"),
                              QStringLiteral("netem")} +
                  netem.split(' '));
}

void clear_netem_link() {
    run_tc({QStringLiteral("qdisc"), QStringLiteral("del"), QStringLiteral("dev"),
            QStringLiteral("lo"), QStringLiteral("root")});
}
