#include "mount/park.h"

namespace park {

Progress progress(bool parking, ParkState state) {
    switch (state) {
    case ParkState::Parking:
    case ParkState::Unparking:
    case ParkState::NoPark: // a session opened again tells the end once it has the mount
        return Progress::UnderWay;
    case ParkState::Parked:
        return parking ? Progress::Done : Progress::Failed;
    case ParkState::Unparked:
        return parking ? Progress::Failed : Progress::Done;
    case ParkState::Unknown:
        break;
    }
    return Progress::Failed;
}

bool under_way(ParkState state) {
    return state == ParkState::Parking || state == ParkState::Unparking;
}

} // namespace park
