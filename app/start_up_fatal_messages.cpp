#include "app/start_up_fatal_messages.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previous_handler = nullptr;

void write_to_standard_error(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void handle_start_up_message(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (type != QtFatalMsg) {
        if (previous_handler)
            previous_handler(type, context, message);
        else
            write_to_standard_error(qFormatLogMessage(type, context, message));
        return;
    }
    write_to_standard_error(qFormatLogMessage(type, context, message));
    write_to_standard_error(QStringLiteral(
        "corvalen: The window could not be opened (Qt's message above). Start Corvalen in a "
        "desktop session, or name a display with DISPLAY, WAYLAND_DISPLAY or -platform."));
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
