#include "mount/slew_rate_reply.h"

SlewRateReply parse_slew_rate_reply(const QString& text) {
    const SwitchDefinition definition =
        parse_switch_definition(text, QLatin1String(SLEW_RATE_PROPERTY));
    SlewRateReply reply;
    reply.outcome = definition.outcome;
    reply.error = definition.error;
    reply.names = definition.names;
    reply.labels = definition.labels;
    // A later member that is on overrides an earlier one.
    reply.on_index = definition.on.lastIndexOf(true);
    return reply;
}
