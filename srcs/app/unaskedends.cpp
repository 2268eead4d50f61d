#include "srcs/app/unaskedends.h"

#include "srcs/base/editorend.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/siteedit.h"

UnaskedEnds::UnaskedEnds(MyCom *com, MyAmbrix4 *fleet, SiteEdit *siteEdit, NavMapPainter *painter, QObject *parent)
    : QObject(parent)
{
    const auto end = [siteEdit, painter](EditorEnd::Reason reason) {
        siteEdit->endUnasked(reason);
        painter->endUnasked(reason);
    };
    connect(com, &MyCom::connectionStatusChanged, this, [this, end](int status) {
        if (status != MyCom::NotConnected)
            return;
        end(EditorEnd::ConnectionLost);
        emit modeEnds(false);
    });
    connect(fleet, &MyAmbrix4::localizationModeSwitched, this, [this, end](int mode) {
        end(EditorEnd::LocalizationModeChanged);
        emit modeEnds(mode == MyAmbrix4::LocalizationMode_Slam);
    });
}
