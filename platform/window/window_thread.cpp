// The window thread: the game's SDL window, its passes, and the exit step that closes it. How it
// shares the screen with the game (the lock, when a pass comes, the exit step) is in
// platform/threads.h.
#include "platform/window/window_thread.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/input/key_buffer.h"
#include "platform/input/mouse_state.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/system.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/frame_notice.h"
#include "platform/screen/open_screen.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "platform/screen/video_ahead.h"
#include "platform/window/display_loss.h"
#include "platform/window/display_wait.h"
#include "platform/window/presenter.h"
#include "platform/window/sdl_handles.h"
#include "platform/window/video_driver.h"
#include "platform/window/vulkan_stand_in.h"
#include "platform/window/window_events.h"
#include "platform/window/window_title.h"

namespace pilework {

namespace {

// How often the start-up looks again at what it waits for.
constexpr auto StartUpLookInterval = std::chrono::milliseconds(10);
// The longest sleep between passes where nothing else would wake the thread in time: on drivers
// whose events can only be pumped (no connection to wait on), after a pass that could not show
// its rows, and on Wayland while a key is held (SDL makes that driver's key repeats as it pumps).
constexpr int ShortWaitMilliseconds = 10;
// After the connection brought something, one more event pump this long after: SDL finishes
// some of what arrived later, in a pump (the X driver settles focus changes a moment after they
// come).
constexpr auto FollowUp = std::chrono::milliseconds(250);
// The longest time between event pumps: SDL keeps the screen saver away from its event pump (the
// X driver resets it, and tells the desktop's session bus, when 30 s have passed since it last
// did), so a pump comes at least this often while nothing else happens.
constexpr auto IdleLimit = std::chrono::milliseconds(25000);
// How long a pass waits for the screen lock before it looks at the stop flag again.
constexpr std::int32_t LockWaitMilliseconds = 10;
// The exit step's wait for the window thread, well inside the exit sequence's deadline.
constexpr std::int32_t StopWaitMilliseconds = 500;
// How long openScreen waits for the window: a display that takes the connection and never
// answers keeps the window thread in the X library for good.
constexpr auto OpenWaitLimit = std::chrono::seconds(5);

// Shared by the window thread and the thread that opens and closes the screen. Lock-free, so the
// exit step may use them inside a signal handler.
std::atomic<bool> stopRequested{false};  // the window thread is to close the window and end
std::atomic<bool> threadRunning{false};  // the window thread has not yet closed its window
static_assert(std::atomic<bool>::is_always_lock_free);

// The game thread's: the exit step is registered once and copes with a screen already closed.
bool exitStepRegistered = false;

// The game window as the window thread owns it. Every member is the window thread's alone.
class GameWindow {
 public:
  GameWindow() = default;
  ~GameWindow() { close(); }
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Starts SDL's video. False when no driver can be started; close() then undoes what was done.
  bool startVideo();

  // Shows the window once the video has started, framed or else full screen. False when neither
  // can be shown; close() then undoes what was done.
  bool show();

  // Passes whenever there is work, until a stop is requested.
  void runPasses();

  // Destroys the window, gives the screen saver back and ends SDL. A second call does nothing.
  void close();

 private:
  // How a pass ended.
  enum class PassEnd { Done, LockBusy, Unfinished };

  bool showWindow(const char* title, Uint32 flags);
  bool makeWindow(const char* title, Uint32 flags);
  PassEnd pass(bool pump);
  bool keyHeld() const;

  bool videoStarted = false;    // SDL was touched and SDL_Quit is still to come
  bool screenSaverOff = false;  // we switched the screen saver off
  WindowHandle window;
  CursorHandle cursor;  // the standard arrow, when SDL has one
  Presenter presenter;
  std::optional<WindowEvents> events;  // from the moment the window is shown
  DisplayWait displayWait;             // what the thread sleeps on between passes
};

// Set on the window thread only; the exit step reads it to know whether it runs there.
thread_local bool onWindowThread = false;

bool GameWindow::startVideo() {
  // Our own handlers must see every signal; the close button is a key for the game, not the end
  // of the program; and the pointer capture follows the window's own capture rule alone.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "0", SDL_HINT_OVERRIDE);
  // SDL_Quit comes in close() whether or not a driver started: it also frees the hints.
  videoStarted = true;
  prepareDisplayWatch();
  return prepareWakeUp() && pilework::startVideo();
}

bool GameWindow::show() {
  const std::string title = windowTitle(executableFileName());
  if (!showWindow(title.c_str(), SDL_WINDOW_SHOWN) &&
      !showWindow(title.c_str(), SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    return false;
  }
  const bool fullScreen = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  events.emplace(window.get(), presenter, fullScreen);
  watchDisplay(window.get());
  displayWait.watch(window.get());
  SDL_RaiseWindow(window.get());
  // Without a window manager raising gives no focus; where a driver cannot set it, raising was
  // all there is to do.
  SDL_SetWindowInputFocus(window.get());
  cursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  if (cursor) SDL_SetCursor(cursor.get());
  // Off while the window is open, whatever SDL's own default; close() gives the desktop its
  // setting back.
  SDL_DisableScreenSaver();
  screenSaverOff = true;
  SDL_StartTextInput();
  return true;
}

bool GameWindow::showWindow(const char* title, Uint32 flags) {
  // On Wayland a window that our own buffers show is made without the EGL surface that SDL gives
  // every other one (vulkan_stand_in.h); where they cannot show it, it is made again as SDL's.
  if (loadVulkanStandIn()) {
    if (makeWindow(title, flags | SDL_WINDOW_VULKAN) && presenter.ownWaylandBuffers()) return true;
    presenter.detach();
    window.reset();
    unloadVulkanStandIn();
  }
  return makeWindow(title, flags);
}

bool GameWindow::makeWindow(const char* title, Uint32 flags) {
  // On a Wayland output of scale 2 or 3 the window's buffer then has that many pixels a unit,
  // filled from the surface by exact blocks (see the presenter); X11 windows keep one pixel a
  // unit.
  window.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth,
                                ScreenHeight, flags | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window) return false;
  // Fixed before the first picture: a desktop decides from the window's first picture whether it
  // tiles or floats it, and whether it offers to maximise it.
  fixWindowSize(window.get(), (flags & SDL_WINDOW_FULLSCREEN) == 0);
  // A Vulkan window is shown by our own buffers or not at all.
  if ((flags & SDL_WINDOW_VULKAN) != 0 ? presenter.attachOwnBuffers(window.get())
                                       : presenter.attach(window.get())) {
    return true;
  }
  presenter.detach();
  window.reset();
  return false;
}

void GameWindow::runPasses() {
  using Clock = std::chrono::steady_clock;
  // When an event pump is due although nothing else brings one; and what woke the thread.
  Clock::time_point pumpDue = Clock::now();
  DisplayWait::End woken = DisplayWait::End::Limit;
  while (!stopRequested.load()) {
    // On X11 every event comes through the connection, so a pass for a frame alone, when the
    // connection had nothing, skips SDL's pump: it would only read the socket for nothing.
    // Other drivers pump in every pass: Wayland makes key repeats there, and drivers without a
    // connection have nothing else.
    const bool pump =
        woken != DisplayWait::End::WakeUp || !displayWait.isX11() || Clock::now() >= pumpDue;
    const PassEnd end = pass(pump);
    if (end == PassEnd::LockBusy) continue;  // the events wait in SDL's queue meanwhile
    if (pump) pumpDue = Clock::now() + (woken == DisplayWait::End::Display ? FollowUp : IdleLimit);
    int limit = ShortWaitMilliseconds;
    if (displayWait.watchesDisplay() && end != PassEnd::Unfinished &&
        !(displayWait.isWayland() && keyHeld())) {
      // Rounded up, so that the wait ends at or after the pump's time, not just before it.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(pumpDue - Clock::now());
      limit = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (stopRequested.load()) break;
    // Word for our own buffers that a read of SDL's left in our queue is for the next pass.
    woken = presenter.displayWordWaiting() ? DisplayWait::End::Display : displayWait.wait(limit);
  }
}

bool GameWindow::keyHeld() const {
  int count = 0;
  const Uint8* const keys = SDL_GetKeyboardState(&count);
  for (int key = 0; key < count; ++key) {
    if (keys[key] != 0) return true;
  }
  return false;
}

void GameWindow::close() {
  if (!videoStarted) return;
  videoStarted = false;
  presenter.detach();
  events.reset();
  displayWait.forget();
  cursor.reset();
  window.reset();
  if (screenSaverOff) SDL_EnableScreenSaver();
  screenSaverOff = false;
  SDL_Quit();
}

// One pass. Events and the copy wait while the game holds the lock; the push to the display,
// the slow part, happens after the lock is given back.
GameWindow::PassEnd GameWindow::pass(bool pump) {
  // Reading the display's connection is done before the lock, so the game waits only for the
  // handling. What arrives after this pump makes the connection readable again, and the next
  // wait returns at once for it. A connection that broke since the last look is the end before
  // any pump (checkDisplay).
  checkDisplay();
  if (pump) SDL_PumpEvents();
  presenter.awaitPush();
  if (!tryTakeScreenLevel(LockWaitMilliseconds)) return PassEnd::LockBusy;
  checkDisplay();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    events->handle(event);
  }
  checkDisplay();
  const bool changed = presenter.copyChangedRows();
  giveBackScreenLevel();
  if (changed) presenter.pushRows();
  // Switching waits for the window system, so it comes after the lock; the surface it leaves
  // stale is taken afresh by the next pass, which comes soon after.
  events->switchFullScreen();
  // A copy or push that failed leaves the rows to be shown by a pass soon after.
  return presenter.surfaceLost() ? PassEnd::Unfinished : PassEnd::Done;
}

// Waits a bounded time for the window thread's word on the window; false when the display was
// lost meanwhile or the word did not come in time.
bool answeredInTime(const std::future<bool>& openResult) {
  const auto giveUp = std::chrono::steady_clock::now() + OpenWaitLimit;
  while (openResult.wait_for(StartUpLookInterval) != std::future_status::ready) {
    if (displayLost() || std::chrono::steady_clock::now() >= giveUp) return false;
  }
  return true;
}

// Waits for openScreen to open the frame buffer; false when a stop came first.
bool waitForStart(const std::future<void>& start) {
  while (start.wait_for(StartUpLookInterval) != std::future_status::ready) {
    if (stopRequested.load()) return false;
  }
  return true;
}

// What openScreen and startVideoAhead share of a window thread they started: the thread, its
// word on the window, and their own words to it.
struct WindowThreadStart {
  std::thread thread;
  std::future<bool> openResult;  // whether the window is open
  std::promise<bool> proceed;    // whether to make the window, once the video has started
  std::promise<void> start;      // the frame buffer is open: the passes may begin
};

// The window thread that startVideoAhead started, until openScreen takes it or endVideoAhead ends
// it. The main thread's alone.
std::optional<WindowThreadStart> aheadStart;

void runWindowThread(std::promise<bool> opened, std::future<bool> proceed,
                     std::future<void> start) {
  prepareWorkerThread();
  {
    GameWindow gameWindow;
    onWindowThread = true;
    const bool started = gameWindow.startVideo();
    // Started ahead of openScreen, the thread waits here until it comes (or the start is given
    // up); started by openScreen it has its word already.
    const bool ok = proceed.get() && started && gameWindow.show();
    // No window stays open once openScreen hears of a failure.
    if (!ok) gameWindow.close();
    opened.set_value(ok);
    if (ok && waitForStart(start)) {
      // From now on the game's unlocks of changed frames wake this thread.
      setFrameNotifier(wakeWindowThread);
      gameWindow.runPasses();
    }
    setFrameNotifier(nullptr);
    gameWindow.close();
  }
  finishWorkerThread();
  threadRunning.store(false);
}

// Starts the window thread with a clean mouse state and key buffer; false when it cannot be made.
bool launchWindowThread(WindowThreadStart& launch) {
  {
    const ScreenLockScope scope;
    resetMouseState();
    resetKeyBuffer();
  }
  stopRequested.store(false);
  threadRunning.store(true);
  std::promise<bool> opened;
  launch.openResult = opened.get_future();
  try {
    launch.thread = std::thread(runWindowThread, std::move(opened), launch.proceed.get_future(),
                                launch.start.get_future());
  } catch (const std::system_error&) {
    threadRunning.store(false);
    return false;
  }
  return true;
}

std::int32_t startWindowThread(std::int32_t width, std::int32_t height, std::int32_t depth) {
  // The frame buffer has one size and depth, and there is one window.
  if (width != ScreenWidth || height != ScreenHeight || depth != ScreenDepth) {
    endVideoAhead();
    return IllegalFunctionCall;
  }
  WindowThreadStart launch;
  if (aheadStart) {
    launch = std::move(*aheadStart);
    aheadStart.reset();
  } else if (threadRunning.load() || !launchWindowThread(launch)) {
    return IllegalFunctionCall;
  }
  launch.proceed.set_value(true);
  std::thread& thread = launch.thread;
  if (!answeredInTime(launch.openResult)) {
    // The window thread may be stuck where it is for good; it must not keep the process alive.
    stopRequested.store(true);
    thread.detach();
    return IllegalFunctionCall;
  }
  if (!launch.openResult.get()) {
    thread.join();
    return IllegalFunctionCall;
  }
  openFrameBuffer();
  if (!exitStepRegistered) {
    registerExitStep(closeScreen);
    exitStepRegistered = true;
  }
  launch.start.set_value();
  // Never joined: the exit step may run in a signal handler and waits on threadRunning instead,
  // and a joinable thread left at exit would end the process abnormally.
  thread.detach();
  return NoFailure;
}

}  // namespace

std::int32_t openScreen(std::int32_t width, std::int32_t height, std::int32_t depth,
                        std::int32_t /*pages*/, std::int32_t /*flags*/,
                        std::int32_t /*refreshRate*/) {
  currentErrorCode = startWindowThread(width, height, depth);
  return currentErrorCode;
}

void closeScreen() {
  if (!threadRunning.load()) return;
  stopRequested.store(true);
  setFrameNotifier(nullptr);
  wakeWindowThread();
  if (onWindowThread) {
    // On the window thread itself, in the failure path of one of its passes: a fault's signal
    // handler, an X library error handler, or a pass that found the display gone. None of them
    // may run SDL's teardown (it is not signal-safe, the X library forbids requests from its
    // handlers, and there may be no display to talk to), so the window, and the screen saver
    // setting, are left to the end of the process: the display drops what a client that has
    // gone had made or asked for.
    threadRunning.store(false);
  } else {
    // A plain sleep, not a condition variable: the interrupted thread may hold any lock.
    for (std::int32_t waited = 0; waited < StopWaitMilliseconds && threadRunning.load(); ++waited) {
      sleepMilliseconds(1);
    }
  }
  closeFrameBuffer();
}

bool windowThreadRunning() { return threadRunning.load(); }

void startVideoAhead() {
  if (aheadStart || threadRunning.load()) return;
  aheadStart.emplace();
  if (!launchWindowThread(*aheadStart)) aheadStart.reset();
}

void endVideoAhead() {
  if (!aheadStart) return;
  aheadStart->proceed.set_value(false);
  // The thread may still be inside SDL's start; it ends SDL once that returns.
  const auto giveUp = std::chrono::steady_clock::now() + OpenWaitLimit;
  while (threadRunning.load() && std::chrono::steady_clock::now() < giveUp) {
    sleepMilliseconds(1);
  }
  if (threadRunning.load()) {
    aheadStart->thread.detach();
  } else {
    aheadStart->thread.join();
  }
  aheadStart.reset();
}

}  // namespace pilework
