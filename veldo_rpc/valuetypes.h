#pragma once

// Every value type that a catalogue payload or record field holds.

#include "rpc/clientinfo.h"
#include "veldo_rpc/grapplerservoinfo.h"
#include "veldo_rpc/processoutput.h"
#include "veldo_rpc/processstatus.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Camera capabilities: image format to the frame sizes offered in it; a meta type under
// this name.
using resolutions_t = QMap<QString, QVector<QSize>>;

// No Q_DECLARE_METATYPE for containers of the declared types: Qt declares QVector<T> (and the
// other containers) for every declared T by itself, wherever T's declaration is seen. An
// explicit one here would clash with that automatic one in any file that meets the container
// in a signal before including this header.
