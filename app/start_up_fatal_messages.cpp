#include "app/start_up_fatal_messages.h"

#include "app/display_failure.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previous_handler = nullptr;
// The platform plugin Qt named last in its messages, and whether it found none of that name.
QString platform_tried;
bool platform_missing = false;

// "Could not find the Qt platform plugin "wayland" in """, or "Could not load the Qt
// platform plugin "xcb" in "" even though it was found."
void note_platform(const QString& message) {
    static const QRegularExpression plugin(
        QStringLiteral("^Could not (find|load) the Qt platform plugin \"([^\"]*)\""));
    const QRegularExpressionMatch match = plugin.match(message);
    if (!match.hasMatch())
        return;
    platform_tried = match.captured(2);
    platform_missing = match.captured(1) == QLatin1String("find");
}

void write_to_standard_error(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void handle_start_up_message(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (type != QtFatalMsg) {
        note_platform(message);
        if (previous_handler)
            previous_handler(type, context, message);
        else
            write_to_standard_error(qFormatLogMessage(type, context, message));
        return;
    }
    write_to_standard_error(qFormatLogMessage(type, context, message));
    write_to_standard_error(
        QStringLiteral("corvalen: The window could not be opened (Qt's message above). ") +
        display_failure_advice(display_attempt_of_this_process(platform_tried, platform_missing)));
    std::fflush(stderr);
    // Not exit(): Qt is half started, and its static objects are not to be destroyed now.
    std::_Exit(1);
}

} // namespace

StartUpFatalMessages::StartUpFatalMessages() {
    previous_handler = qInstallMessageHandler(handle_start_up_message);
    installed_ = true;
}

StartUpFatalMessages::~StartUpFatalMessages() {
    release();
}

void StartUpFatalMessages::release() {
    if (!installed_)
        return;
    qInstallMessageHandler(previous_handler);
    installed_ = false;
}
