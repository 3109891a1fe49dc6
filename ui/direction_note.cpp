/*
 * Puts a direction mismatch into words: the sentence of the note and the label of its button. Both
 * directions of the sentence come from one vocabulary, chosen by the mismatch's horizontal flag.
 * The label is built from the fix and from the value the reversal had.
 */
#include "ui/direction_note.h"

#include "ui/mount_status_text.h"

namespace {

QString direction_word(Motion motion, bool horizontal) {
    if (horizontal) {
        switch (motion) {
        case Motion::North:
            return QStringLiteral("up");
        case Motion::South:
            return QStringLiteral("down");
        case Motion::East:
            return QStringLiteral("right");
        case Motion::West:
            return QStringLiteral("left");
        }
    }
    switch (motion) {
    case Motion::North:
        return QStringLiteral("north");
    case Motion::South:
        return QStringLiteral("south");
    case Motion::East:
        return QStringLiteral("east");
    case Motion::West:
        return QStringLiteral("west");
    }
    // Reached only by a value outside the four enumerators; the word is then empty.
    return {};
}

// An empty word stays empty, as left() and mid() both accept it.
QString capitalised(const QString& word) {
    return word.left(1).toUpper() + word.mid(1);
}

} // namespace

QString direction_note_text(const DirectionMismatch& mismatch) {
    QString text = QStringLiteral("%1 moved the mount %2")
                       .arg(capitalised(direction_word(mismatch.asked, mismatch.horizontal)),
                            direction_word(mismatch.went, mismatch.horizontal));
    // The pier side is told only for north and south on a mount that is not horizontal, where the
    // fix can depend on it. Without a known side the note reads "North moved the mount south (no
    // pier side reported)".
    if (mismatch.horizontal || direction_of(mismatch.asked).axis == MotionAxis::WestEast)
        return text;
    if (mismatch.pier_side == PierSide::Unknown)
        return text + QStringLiteral(" (no pier side reported)");
    return text +
           QStringLiteral(" (pier side reported: %1)").arg(pier_side_text(mismatch.pier_side));
}

QString direction_fix_text(const DirectionMismatch& mismatch) {
    using Fix = DirectionMismatch::Fix;
    QString setting;
    switch (mismatch.fix) {
    case Fix::ReverseNorthSouthPierEast:
        setting = QStringLiteral("north-south on pier side East");
        break;
    case Fix::ReverseNorthSouthPierWest:
        setting = QStringLiteral("north-south on pier side West");
        break;
    case Fix::ReverseNorthSouth:
        setting = QStringLiteral("north-south");
        break;
    case Fix::ReverseWestEast:
        setting = QStringLiteral("west-east");
        break;
    }
    // A west-east fix reads "Stop reversing west-east" if the reversal was on, and "Reverse
    // west-east" if it was off.
    return (mismatch.reversal_on ? QStringLiteral("Stop reversing ") : QStringLiteral("Reverse ")) +
           setting;
}
