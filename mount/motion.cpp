#include "mount/motion.h"

QString motion_text(Motion motion) {
    switch (motion) {
    case Motion::North:
        return QStringLiteral("NORTH / UP");
    case Motion::South:
        return QStringLiteral("SOUTH / DOWN");
    case Motion::East:
        return QStringLiteral("EAST / RIGHT");
    case Motion::West:
        break;
    }
    return QStringLiteral("WEST / LEFT");
}
