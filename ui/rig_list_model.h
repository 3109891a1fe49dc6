#pragma once

// The remembered rigs as the mount field's drop-down lists them: each line names the whole
// rig ("EQMod Mount on 192.168.1.20:7624"), and taking one puts only its mount's name in
// the field.

#include "settings/rig.h"

#include <QAbstractListModel>

// A rig in one line of plain text.
QString rig_text(const Rig& rig);

class RigListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void set_rigs(const QVector<Rig>& rigs);
    const QVector<Rig>& rigs() const { return rigs_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The line for the list (DisplayRole, and in full as the tooltip), and the mount's name
    // for the field (EditRole, which an editable QComboBox puts in its line edit).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QVector<Rig> rigs_;
};
