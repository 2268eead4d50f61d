#include "srcs/app/unaskedends.h"

#include "srcs/base/editorend.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/siteedit.h"

#include <utility>

UnaskedEnds::UnaskedEnds(MyCom *com, MyAmbrix4 *fleet, SiteEdit *siteEdit, NavMapPainter *painter, QObject *parent)
    : QObject(parent)
{
    const auto end = [siteEdit, painter](EditorEnd::Reason reason) {
        siteEdit->endUnasked(reason);
        painter->endUnasked(reason);
    };
    connect(com, &MyCom::connectionStatusChanged, this, [this, end](int status) {
        if (status == MyCom::Connected)
            m_connected = true;
        // A connect attempt that never came up loses nothing: what was opened meanwhile was
        // opened without a connection, and stays. The end of a connection that was up (also one
        // that a reconnect ends: connected, connecting, not connected) ends the modes.
        if (status != MyCom::NotConnected || !std::exchange(m_connected, false))
            return;
        end(EditorEnd::ConnectionLost);
        emit modeEnds(false);
    });
    connect(fleet, &MyAmbrix4::localizationModeSwitched, this, [this, end](int mode, bool firstOfConnection) {
        end(firstOfConnection ? EditorEnd::MapRecording : EditorEnd::LocalizationModeChanged);
        emit modeEnds(mode == MyAmbrix4::LocalizationMode_Slam);
    });
}
