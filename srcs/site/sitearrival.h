#pragma once

#include "srcs/site/masterdocument.h"

#include <QList>

// Whether the fleet master's site may still be other than what the console shows: a document
// of the master's newer than what is shown, at any layer it passes through on its way to its
// container (or, for a map, to the map provider), or a kind of which this connection has not
// brought a document yet. An editor's Accept asks it for the kinds the Accept replaces before it
// sends, so that it never replaces a site of the master's that the console has not shown yet:
// another console's, held but not shown, or the master's own, not come yet (what an earlier
// connection left, or nothing, is shown meanwhile). Each editor asks for its own kinds only:
// the path-network editor for the goal poses, stations and path network (SiteKinds), the
// navigation-map editor for the navigation map (and the localisation map once it started from
// it).
//
// Defined by the fleet controller, which owns the reader of the site documents and the map
// decoders, and knows the fleet-master connection.
namespace SiteArrival {

// The kinds an Accept of the path-network editor replaces.
inline const QList<MasterDocument::Kind> SiteKinds{MasterDocument::GoalPoses, MasterDocument::Stations,
                                                   MasterDocument::PathNetwork};

struct State
{
    // The kinds asked of which a document of the master's is still to be applied: being read
    // (or decoded) off the GUI thread, or on its way to its container. A kind's document with
    // the bytes of the last one changes nothing and does not count; neither do the path layout
    // and status, which are no part of an edit.
    QList<MasterDocument::Kind> arriving;
    // The kinds asked of which no document has come since the connection came up, neither
    // applied nor on its way, while the connection is younger than its bound
    // (FirstSiteBoundMs): a master need not publish every kind, and one that has sent none of
    // a kind by then is taken to have none.
    QList<MasterDocument::Kind> awaited;
    // Until that bound has passed, for `awaited`.
    int msLeft = 0;

    bool holdsAccept() const { return !arriving.isEmpty() || !awaited.isEmpty(); }
};

// How long after the connection came up a kind's first document is awaited. A site of real
// size takes seconds to come and to be read (a 2 MB path network's echo came 1.6 to 2.0 s after
// it was sent); a master whose site topics hand a new listener nothing at once sends it later.
constexpr int DefaultFirstSiteBoundMs = 15000;

// Hands the console what the fleet-master connection holds now (what its worker stored waits
// for the connection's next poll otherwise, which a busy window delays), then says what of the
// master's site of these kinds may be still to come. The hand-over may also deliver the
// connection's end.
State check(const QList<MasterDocument::Kind> &kinds = SiteKinds);

// For tests: the bound, from now on, also for the connection up now.
void setFirstSiteBound(int ms);

} // namespace SiteArrival
