/*
 * Decides from the server's text whether the mount still moves; the reply is Stopped only when
 * both axes are defined for the asked device with no member on.
 */
#include "mount/motion_state_reply.h"

#include "mount/switch_definition.h"

MotionStateReply read_motion_state_reply(const QString& text, const QString& device_name) {
    bool moving = false;
    for (const char* property : {MOTION_NS_PROPERTY, MOTION_WE_PROPERTY}) {
        const SwitchDefinition definition = parse_switch_definition(text, QLatin1String(property));
        if (definition.outcome == SwitchDefinition::Outcome::Malformed)
            return MotionStateReply::Malformed;
        // Another device's definition says nothing about this mount.
        if (definition.outcome == SwitchDefinition::Outcome::NotFound ||
            definition.device != device_name || definition.names.isEmpty())
            return MotionStateReply::Incomplete;
        // A member found on does not end the loop: without the other axis the reply stays
        // Incomplete.
        moving = moving || definition.on.contains(true);
    }
    return moving ? MotionStateReply::Moving : MotionStateReply::Stopped;
}
