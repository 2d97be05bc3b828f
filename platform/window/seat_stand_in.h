// A stand-in seat for a compositor that announces none (a kiosk or headless display).
//
// SDL's Wayland driver sets up the pointer of the seat it expects to find and faults inside
// SDL_Init when the compositor has no wl_seat at all. On such a compositor SDL is given a
// connection of our own instead, through WAYLAND_SOCKET: a relay thread passes every message
// between SDL and the compositor unchanged but for a seat with no devices that it adds to each
// registry, and the globals whose requests would name that seat, which it leaves out. The seat
// is bound on the compositor's side as a wl_subcompositor (a global with no events whose only
// destructor stands in for the seat's release), so that the two sides agree on every object
// number; the relay itself answers for the seat with its capabilities (none) and its name.
// A connection handed over in WAYLAND_SOCKET is SDL's own, on which no registry of ours may be
// made to learn whether the compositor has a seat: SDL is given the relay in front of it, which
// adds the seat only to registries whose globals have none and otherwise passes every message
// unchanged, and steps aside once it has seen the compositor's own seat.
// (The POSIX build's.)
#pragma once

struct wl_display;

namespace pilework {

// Connects to the compositor that WAYLAND_DISPLAY names, or takes `handedConnection` (the
// descriptor that WAYLAND_SOCKET named, closed once the relay holds a copy), starts the relay and
// sets WAYLAND_SOCKET to SDL's end of it. False, with nothing changed, when any of that cannot be
// had. Called by the window thread before SDL_Init; at most one relay runs.
bool standInForSeat(int handedConnection = -1);

// After SDL_Init: when SDL did not take the relay's connection (another driver started), lets go
// of it, and the relay ends.
void dropUnusedSeatStandIn();

// The window thread, between passes, on SDL's connection `display`: once the relay has seen a
// seat in every registry's first globals, so that it only passes bytes on, SDL is given the
// compositor's connection in place of the relay's, and the relay's thread ends. True when it
// was (what the library read meanwhile waits in its queues for the next pump); false, at once,
// while the relay is still needed or when there is none.
bool stepAsideForSeat(wl_display* display);

}  // namespace pilework
