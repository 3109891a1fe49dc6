/*
 * Hands Qt three process-wide strings through static setters; the version comes from the
 * CORVALEN_VERSION macro, which must be a string literal.
 */
#include "app/application_identity.h"

#include <QGuiApplication>

const QString APPLICATION_ID = QStringLiteral("io.github.corvalen.Corvalen");

void set_application_identity() {
    QCoreApplication::setApplicationName(QStringLiteral("corvalen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVALEN_VERSION));
    QGuiApplication::setDesktopFileName(APPLICATION_ID);
}
