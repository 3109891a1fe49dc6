#include "mount/hand_rates.h"

HandRates hand_rates(const MountState& mount, bool at_guide_pulses) {
    HandRates rates;
    rates.list = mount.slew_rates();
    // One step below the slowest: a mount without rates has none to go below.
    rates.has_guide_pulses = mount.offers_timed_guide() && !rates.list.empty();
    if (!rates.has_guide_pulses)
        return rates;
    rates.list.names.prepend(QString());
    rates.list.labels.prepend(QLatin1String(GUIDE_PULSES_LABEL));
    if (at_guide_pulses)
        rates.list.current = 0;
    else if (rates.list.current >= 0)
        ++rates.list.current;
    return rates;
}
