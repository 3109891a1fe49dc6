#pragma once

// The properties fake INDI devices start with, named, labelled and grouped as Debian's
// telescope simulator (indi-bin 1.9.9) defines them once connected.

#include "tests/support/indi/indi_vector.h"

// CONNECTION first, then the mount's properties in the order the driver defines them.
QList<IndiVector> telescope_vectors(const QString& device);
// A device that is there but not connected: CONNECTION and its polling period, as every
// INDI driver defines them before it connects.
QList<IndiVector> idle_device_vectors(const QString& device);
