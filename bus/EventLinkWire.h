// The names an event link's messages carry on the wire, shared by the
// sending and the listening side.
#pragma once

namespace kbus::wire {

// A marker: a call on an event link that the listener answers at once,
// after the events before it.
inline constexpr char kMarkerInterface[] = "org.freedesktop.DBus.Peer";
inline constexpr char kMarkerMember[] = "Ping";
// A frame: a one-way call carrying many events of one thread, in order.
inline constexpr char kFrameInterface[] = "Kestrova.EventLink";
inline constexpr char kFrameMember[] = "Events";

}  // namespace kbus::wire
