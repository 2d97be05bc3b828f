// SDL's video started ahead of the game's window, for a start-up that has slow work of its own
// before the window may open: the Windows game's program cuts a player's new picture while the
// window thread starts the video beside it (SDL's start is slow under Wine), and the window is
// made only when openScreen comes. Called from the entry point on the main thread; the window
// layer defines them.
#pragma once

namespace pilework {

// Starts the window thread, which starts SDL's video and then waits for openScreen (which makes
// the window) or endVideoAhead. Nothing when the window thread runs already. A video start that
// fails is openScreen's failure, as it would be without the head start.
void startVideoAhead();

// Ends what startVideoAhead started, without a window: the game will not open its screen. Waits a
// bounded time for the window thread to end SDL. Nothing when nothing was started ahead.
void endVideoAhead();

}  // namespace pilework
