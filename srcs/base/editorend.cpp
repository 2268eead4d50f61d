#include "srcs/base/editorend.h"

#include <QCoreApplication>

QString EditorEnd::notice(Reason reason)
{
    switch (reason) {
    case ConnectionLost:
        return QCoreApplication::translate("EditorEnd",
                                           "The connection to the fleet master was lost: the changes were not sent.");
    case MapRecording:
        return QCoreApplication::translate("EditorEnd",
                                           "The fleet master is recording a map: the changes were not sent.");
    case LocalizationModeChanged:
        break;
    }
    return QCoreApplication::translate("EditorEnd",
                                       "The fleet master changed its localisation mode: the changes were not sent.");
}
