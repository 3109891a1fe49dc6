/*
 * Formats remembered rigs as text and serves them to a view, one row per rig, from a copy that
 * set_rigs() replaces as a whole.
 */
#include "ui/rig_list_model.h"

#include "ui/elided_label.h"

// Mount "M" with focuser "F" on host ::1, port 7624, gives "M and F on [::1]:7624".
QString rig_text(const Rig& rig) {
    // An IPv6 address in brackets, so that the port cannot be read as part of it.
    const QString host =
        rig.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(rig.host) : rig.host;
    const QString devices =
        rig.focuser.isEmpty() ? rig.mount : QStringLiteral("%1 and %2").arg(rig.mount, rig.focuser);
    return QStringLiteral("%1 on %2:%3").arg(devices, host).arg(rig.port);
}

void RigListModel::set_rigs(const QVector<Rig>& rigs) {
    // Views drop their indexes at the reset, so rigs_ may change only between the two calls.
    beginResetModel();
    rigs_ = rigs;
    endResetModel();
}

int RigListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rigs_.size();
}

QVariant RigListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rigs_.size())
        return QVariant();
    const Rig& rig = rigs_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return rig_text(rig);
    case Qt::ToolTipRole:
        return plain_text_tooltip(rig_text(rig));
    case Qt::EditRole:
        return rig.mount;
    default:
        return QVariant();
    }
}
