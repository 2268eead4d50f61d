#pragma once

#include <QString>

// The two ends of an editor of the fleet master's site that neither the operator nor the master's
// documents decide, and what the operator is told of each. UnaskedEnds ends the editors (the
// path-network editor's edit of the site, the navigation-map editor) on them, and only then tells
// the main window, which only leaves the editor's mode.
namespace EditorEnd {

enum Reason {
    // The connection to the fleet master was lost.
    ConnectionLost,
    // The fleet's localisation mode switched (a map recording began or ended).
    LocalizationModeChanged,
    // A connection's first localisation document reports a map recording under way: the master
    // may have been recording all along (a fresh console, or one that was away), so the mode
    // need not have changed.
    MapRecording,
};

// Plain text: that the editor's changes were not sent, and why.
QString notice(Reason reason);

} // namespace EditorEnd
