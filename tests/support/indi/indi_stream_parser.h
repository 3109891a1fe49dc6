#pragma once

// The elements of an INDI stream as they arrive: a client writes top-level elements one
// after another with no root element around them, in pieces of any size. Each element is
// handed out as soon as its end has been read.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QXmlStreamReader>

using XmlAttributes = QList<QPair<QString, QString>>;

struct IndiChild {
    QString tag; // oneSwitch, oneNumber, ...
    XmlAttributes attributes;
    QString text;

    QString attribute(const QString& key) const;
    QString name() const { return attribute(QStringLiteral("name")); }
};

struct IndiElement {
    QString kind; // getProperties, newSwitchVector, pingRequest, ...
    XmlAttributes attributes;
    QString text;
    QList<IndiChild> children;

    QString attribute(const QString& key) const;
    QString device() const { return attribute(QStringLiteral("device")); }
    QString name() const { return attribute(QStringLiteral("name")); }
    // The element written out again, as indiserver passes a client's command on.
    QByteArray to_xml() const;
};

class IndiStreamParser {
public:
    // This many bytes without the end of an element end the stream: nothing a client sends
    // to a mount comes near it.
    static constexpr int MAX_ELEMENT_BYTES = 1 << 20;

    IndiStreamParser();

    // Adds the next bytes of the stream and appends the elements they complete. False when
    // the stream is not well-formed or an element grew past the bound; the elements before
    // the fault are appended all the same.
    bool feed(const QByteArray& bytes, QList<IndiElement>* elements);

private:
    QXmlStreamReader reader_;
    int depth_ = 0; // 1 inside the invisible root, 2 inside an element, 3 inside a child
    IndiElement element_;
    IndiChild child_;
    qint64 bytes_in_element_ = 0;
};
