// Feeds arbitrary server bytes to the read-back of the mount's motion state, as the mount
// link decodes them. Whatever comes, a verdict of "stopped" or "moving" rests on both
// motion definitions of the mount being there.

#include "mount/motion_state_reply.h"
#include "mount/utf8.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = decode_utf8_dropping_invalid(bytes);
    const MotionStateReply reply =
        read_motion_state_reply(text, QStringLiteral("Telescope Simulator"));
    if (reply == MotionStateReply::Stopped || reply == MotionStateReply::Moving) {
        require(text.contains(QLatin1String(MOTION_NS_PROPERTY)) &&
                    text.contains(QLatin1String(MOTION_WE_PROPERTY)),
                "a verdict only with both definitions");
        require(text.contains(QLatin1String("Telescope Simulator")),
                "a verdict only for the mount asked about");
    }
    if (reply == MotionStateReply::Moving)
        require(text.contains(QLatin1String("on"), Qt::CaseInsensitive), "moving means on");
    return 0;
}
