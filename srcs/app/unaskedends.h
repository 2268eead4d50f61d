#pragma once

#include <QObject>

class MyAmbrix4;
class MyCom;
class NavMapPainter;
class SiteEdit;

// The ends of the window's mode that the operator did not ask for, listed once: the connection
// to the fleet master lost (to the normal mode), and the fleet's localisation mode switched (to
// the mapping mode while a map is recorded, otherwise to the normal mode). Each first ends the
// open editors, each of which says why its changes were not sent, and then tells the window the
// mode it goes to: the window only leaves its mode, and decides no editor's end. A connect
// attempt that fails without having come up ends nothing.
class UnaskedEnds : public QObject
{
    Q_OBJECT

public:
    UnaskedEnds(MyCom *com, MyAmbrix4 *fleet, SiteEdit *siteEdit, NavMapPainter *painter, QObject *parent = nullptr);

signals:
    // The window leaves its mode: for the mapping mode when `mapping`, else for the normal mode.
    void modeEnds(bool mapping);

private:
    // Whether the fleet-master connection has come up since it last ended.
    bool m_connected = false;
};
