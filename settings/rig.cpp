/*
 * Decides which rigs count as fit to store and trims a list down to them. with_rig_first puts the
 * new rig at the head and leaves the rest to rigs_to_keep, whose duplicate test goes through
 * operator==.
 */
#include "settings/rig.h"

namespace {

bool is_printable(const QString& text) {
    // By code point, so that a character beyond the first 65536 counts as the one it is.
    const QVector<uint> code_points = text.toUcs4();
    for (const uint code_point : code_points) {
        if (!QChar::isPrint(code_point))
            return false;
    }
    return true;
}

bool is_name(const QString& name, int longest) {
    // Trimming serves only the blank test: outer spaces stay in the name and count towards its
    // length, which is in UTF-16 units.
    return !name.trimmed().isEmpty() && name.size() <= longest && is_printable(name);
}

} // namespace

bool operator==(const Rig& a, const Rig& b) {
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port &&
           a.mount == b.mount && a.focuser == b.focuser;
}

bool operator!=(const Rig& a, const Rig& b) {
    return !(a == b);
}

bool is_rememberable(const Rig& rig) {
    return is_name(rig.host, MAX_RIG_HOST_CHARS) && rig.port >= 1 && rig.port <= 65535 &&
           is_name(rig.mount, MAX_RIG_DEVICE_CHARS) &&
           (rig.focuser.isEmpty() || is_name(rig.focuser, MAX_RIG_DEVICE_CHARS));
}

QVector<Rig> rigs_to_keep(const QVector<Rig>& rigs) {
    QVector<Rig> kept;
    for (const Rig& rig : rigs) {
        if (kept.size() == MAX_REMEMBERED_RIGS)
            break;
        if (is_rememberable(rig) && !kept.contains(rig))
            kept.append(rig);
    }
    return kept;
}

QVector<Rig> with_rig_first(const QVector<Rig>& rigs, const Rig& rig) {
    // Being first, `rig` wins over an equal older entry; an unfit one is dropped here too.
    return rigs_to_keep(QVector<Rig>{rig} + rigs);
}
