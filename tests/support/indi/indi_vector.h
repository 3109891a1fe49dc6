#pragma once

// One INDI property vector as a driver keeps it (a switch or a number vector), and the XML
// a driver writes for it: its definition, an update, its deletion, and a device message.
// The text is laid out as libindi's drivers lay it out, the value of each member on a line
// of its own between blanks, so a reader that does not trim values fails here as it would
// on a real server.

#include <QByteArray>
#include <QList>
#include <QString>

enum class IndiState { Idle, Ok, Busy, Alert };

QString state_name(IndiState state);

struct DriverMember {
    QString name;
    QString label;
    bool on = false;    // switches
    double value = 0.0; // numbers
    QString format = QStringLiteral("%g");
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
};

struct IndiVector {
    enum class Kind { Switch, Number };

    Kind kind = Kind::Switch;
    QString device;
    QString name;
    QString label;
    QString group;
    IndiState state = IndiState::Idle;
    QString perm = QStringLiteral("rw");
    QString rule = QStringLiteral("OneOfMany"); // switches only
    int timeout = 60;
    QList<DriverMember> members;

    DriverMember* member(const QString& member_name);
    // The first member that is On, -1 if none is: libindi's IUFindOnSwitchIndex.
    int on_index() const;
    bool any_on() const { return on_index() >= 0; }
    void reset_switches();
};

// What a driver writes: the text and what indiserver routes it by.
struct DriverOutput {
    QString device;
    QString name; // empty for a message: it goes to the clients of the whole device
    QByteArray xml;
};

QByteArray xml_escaped(const QString& text);
// The time stamp format of INDI's drivers: UTC to the second, without a zone.
QByteArray indi_timestamp();

DriverOutput definition_of(const IndiVector& vector);
// An update with the vector's state and members; `message` becomes its message attribute.
DriverOutput update_of(const IndiVector& vector, const QString& message = {});
DriverOutput deletion_of(const QString& device, const QString& name);
DriverOutput message_of(const QString& device, const QString& text);
