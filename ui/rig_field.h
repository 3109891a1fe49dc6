#pragma once

// The mount's field, which offers the remembered rigs: a line edit for the mount's name,
// and while there are rigs an arrow whose drop-down lists them, each as a whole ("EQMod
// Mount on 192.168.1.20:7624"), the newest on top.

#include "settings/rig.h"

#include <QComboBox>

class RigListModel;

class RigField : public QComboBox {
    Q_OBJECT

public:
    explicit RigField(QWidget* parent = nullptr);

    // Lists `rigs`; the field keeps what it holds.
    void set_rigs(const QVector<Rig>& rigs);
    // Puts a mount's name in the field. A name longer than the field shows its start, as
    // one reads it, unless the user is typing there.
    void show_name(const QString& name);

signals:
    // The user took this rig from the list: its mount's name is in the field by now.
    void rig_chosen(const Rig& rig);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A turn of the desktop's wheel over the field would put another rig in the fields
    // unasked: the wheel does nothing here.
    void wheelEvent(QWheelEvent* event) override;

private:
    RigListModel* rig_list_;
};
