#pragma once

// Whether the fleet master's site has moved on past what the console shows, at any layer the
// master's documents pass through on their way to the containers: an Accept of the site asks it
// before it sends, so that it never replaces another console's site that the console already
// holds but has not shown yet.
//
// Defined by the fleet controller, which owns the reader of the site documents and knows the
// fleet-master connection.
namespace SiteArrival {

// Hands the console what the fleet-master connection holds now (what its worker stored waits
// for the connection's next poll otherwise, which a busy window delays), then answers whether a
// goal-pose, stations or path-network document of the master's is still to be applied: being
// read off the GUI thread, or on its way to its container. A kind's document with the bytes of
// the last one changes nothing and does not count; neither do the path layout and status, which
// are no part of an edit. The hand-over may also deliver the connection's end.
bool newerArrived();

} // namespace SiteArrival
