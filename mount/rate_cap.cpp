#include "mount/rate_cap.h"

#include <algorithm>

int centering_rate_index(const HandRates& rates) {
    const SlewRates& list = rates.list;
    if (list.empty())
        return -1;
    // INDI's older drivers name it; its newer ones name their rates "1x" to "4x" and label
    // this one.
    const int named = list.names.indexOf(QStringLiteral("SLEW_CENTERING"));
    if (named >= 0)
        return named;
    for (int index = 0; index < list.labels.size(); ++index) {
        if (!rates.is_guide_pulses(index) &&
            list.labels.at(index).compare(QLatin1String("Centering"), Qt::CaseInsensitive) == 0)
            return index;
    }
    // The guide pulses are no rate of the mount's: counted from its own slowest.
    const int slowest = rates.has_guide_pulses ? 1 : 0;
    return std::min(slowest + 1, int(list.names.size()) - 1);
}

int fastest_rate_allowed(const HandRates& rates, bool capped) {
    const int fastest = int(rates.list.names.size()) - 1;
    if (!capped || fastest < 0)
        return fastest;
    return centering_rate_index(rates);
}
