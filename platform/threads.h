// The threading rules of the whole program, in one place. Every header that shares state between
// the two threads points here. (This header declares nothing: it is read, not included.)
//
// Two threads (a third on a compositor without a seat, and during the start-up of a connection
// handed over in WAYLAND_SOCKET, below).
//  - The game thread runs start-up, every frame and both normal ends (Esc, a win). It never calls
//    SDL. It touches the game state alone: the piece table, the counters, the mouse samples, the
//    report context and its currentErrorCode are its own and take no lock.
//  - The window thread is started by openScreen (on Windows, while the game's program cuts a new
//    picture, earlier: platform/screen/video_ahead.h) and runs until the window's exit step. It
//    makes every SDL, X11 and Wayland call of the program: it owns the window, its surface, the
//    presenter and the display connection. It has no report context; a failure on it reports
//    with no site and no module.
//  - On a compositor that announces no seat, a relay thread (platform/window/seat_stand_in.h)
//    stands between SDL's Wayland connection and the compositor for the rest of the run. It
//    shares nothing with the two threads above but the connection's socket. A connection handed
//    over in WAYLAND_SOCKET starts through it too; once the relay has seen the compositor's own
//    seat it stops at the window thread's word (an eventfd, and an atomic answer that hands the
//    relay's buffers over), the window thread moves what was under way and takes the
//    compositor's connection in place of the relay's, and the relay thread ends.
//
// One lock, the screen lock (platform/screen/screen_lock.h): counted and recursive for its
// holder. Only its holder touches
//  - the frame buffer, its row marks, the text cursor and the recorded frames (platform/screen/);
//  - the mouse state (platform/input/mouse_state.h) and the key buffer (key_buffer.h).
// The game takes the lock for the whole drawing of a frame (lockScreen ... unlockScreen), for
// each poll of the mouse and for each look at the key buffer. The window thread takes it in each
// of its passes: it turns the window's events into the mouse state and key codes, copies the
// rows marked changed into the window surface and clears their marks; it pushes those rows to
// the display only after it has given the lock back. So the window never shows half a frame,
// and input that arrives while the game draws waits for the unlock. No SDL call that may wait
// for the window manager (the switch to full screen) is made under the lock.
//
// When a pass comes: the window thread sleeps until there is work (platform/window/
// display_wait.h): the display's connection has something to read, the game let go of the lock
// with rows marked (the drawing thread's last level given back calls the notifier of
// platform/screen/frame_notice.h, which wakes it), a stop, or a pass that could not finish. With
// nothing of that there is no pass at all.
//
// What a poll sees: pollMouse and readKey return the state that the latest finished pass left.
// A pass follows each event as it arrives, so input is well under the 10 ms of a frame old when
// the game sees it, and a frame drawn between lock and unlock is copied as soon as the lock is
// given back and on its way to the display within a pass of the unlock.
//
// Memory has one owner for the whole run: the frame buffer is the screen layer's own array, never
// handed to the window; the window surface is the window thread's alone. Closing the window
// frees nothing that the game may still draw into.
//
// Lock-free state, read by either thread without the lock: whether the screen is open, the
// window thread's stop request and whether it still runs, the notifier and whether rows await
// showing (atomics); the wake-up is an eventfd made once and never closed.
//
// The exit step (closeScreen, platform/window/window_thread.h) may run in a signal handler that
// interrupted a holder of the screen lock, on either thread. So it uses only atomics, a write
// to the wake-up's eventfd and plain sleeps, waits a bounded time, never takes the screen lock, and
// on the window thread's own failure path runs no SDL teardown at all: the window is left to the
// end of the process. The screen lock's mutex lives in static storage and is never destroyed, so no
// exit from a library can wait on it.
