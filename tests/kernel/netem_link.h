#pragma once

// The guest's loopback made to behave like a poor link with netem (tc qdisc on lo), and made
// clean again. Each packet that leaves lo goes through it, so a delay counts both ways.

#include <QString>

// `netem`: netem's options, "delay 20ms loss 10%". True when tc took them.
bool set_netem_link(const QString& netem);
// Fails harmlessly when the link is already clean.
void clear_netem_link();
