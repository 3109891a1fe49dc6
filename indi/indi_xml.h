#pragma once

// The INDI messages the mount link sends, built as plain text so they can be checked
// without a server.

#include <QString>
#include <QVector>

struct SwitchState {
    QString name;
    bool on = false;
};
using SwitchStateList = QVector<SwitchState>;

// How a value is put between quotes. A device's name comes from whoever named the mount and
// may hold either kind of quote: it goes in the kind it does not hold, so that a lone kind
// stays as it is. INDI's own identifiers (properties, members) always go in double quotes.
enum class AttributeQuotes { Fewest, Double };

// `text` ready to stand as an XML attribute value, surrounding quotes included: the one
// escaper of every attribute the mount link sends.
QString quote_attribute_value(const QString& text,
                              AttributeQuotes quotes = AttributeQuotes::Fewest);

// `<newSwitchVector device=... name="...">` with one `oneSwitch` per state, then "\n".
// `quoted_device` is already quoted by quote_attribute_value.
QString switch_vector_xml(const QString& quoted_device, const QString& property,
                          const SwitchStateList& states);

struct NumberValue {
    QString name;
    int value = 0;
};

// `<newNumberVector device=... name="...">` with one `oneNumber` per value, then "\n".
QString number_vector_xml(const QString& quoted_device, const QString& property,
                          const QVector<NumberValue>& values);

// The request for one property's definition of one device, then "\n". Without a property,
// for all the device's properties; without a device (and property), for every device's.
QString property_query_xml(const QString& quoted_device, const QString& property);

// The server's own ping, then "\n": the server answers it with a pingReply of the same uid.
QString ping_request_xml(const QString& uid);

// The protocol version the query announces. INDI 1.9 drivers restart when a client
// announces a newer one, dropping the mount's connection.
inline constexpr char INDI_PROTOCOL_VERSION[] = "1.7";
