#pragma once

#include <QString>

// Whether the text is an address the console connects to: a numeric IPv4 address (four
// decimal numbers from 0 to 255), optionally followed by ":" and a port from 1 to 65535.
// Host names are not: a peer's document must not make the console resolve and reach a
// name of its choosing.
bool isConnectionAddress(const QString &text);
