// The window thread: the game's SDL window, its passes, and how it shares the screen with the game.
//
// openScreen starts one thread that makes every SDL call of the program. About every 10 ms it
// takes the screen lock, turns the window's events into the mouse state and the key codes,
// copies the frame buffer's changed rows into the window surface and clears their marks; once it
// has let go of the lock it pushes those rows to the display. In full screen the picture is
// scaled to fit, its shape kept, with black bars around it; the game never knows.
//
// The exit step stops the thread through an atomic flag that the thread reads without the lock,
// so the window closes even when the program ends in a signal handler while the game holds the
// lock in the middle of a frame.
#include "platform/window.h"

#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace pilework {

namespace {

// From the start of one pass to the start of the next.
constexpr auto PassInterval = std::chrono::milliseconds(10);
// How long a pass waits for the screen lock before it looks at the stop flag again.
constexpr std::int32_t LockWaitMilliseconds = 10;
// The exit step's wait for the window thread, well inside the exit sequence's deadline.
constexpr std::int32_t StopWaitMilliseconds = 500;
constexpr std::int32_t FrameBufferPitch = ScreenWidth * 4;  // bytes per frame-buffer row

// Shared by the window thread and the thread that opens and closes the screen. Lock-free, so the
// exit step may use them inside a signal handler.
std::atomic<bool> stopRequested{false};  // the window thread is to close the window and end
std::atomic<bool> threadRunning{false};  // the window thread has not yet closed its window
static_assert(std::atomic<bool>::is_always_lock_free);

// The game thread's: the exit step is registered once and copes with a screen already closed.
bool exitStepRegistered = false;

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct CursorDeleter {
  void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using CursorHandle = std::unique_ptr<SDL_Cursor, CursorDeleter>;

// A run of changed frame-buffer rows, first to end (exclusive).
struct RowSpan {
  std::int32_t first = 0;
  std::int32_t end = 0;
};

std::int32_t buttonValue(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    case SDL_BUTTON_X1:
      return 8;
    case SDL_BUTTON_X2:
      return 16;
    default:
      return 0;
  }
}

// Wheel steps, positive away from the user. A flipped ("natural") wheel comes with its sign
// turned; turning it back wraps rather than overflows.
std::int32_t wheelSteps(const SDL_MouseWheelEvent& wheel) {
  if (wheel.direction != SDL_MOUSEWHEEL_FLIPPED) return wheel.y;
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(wheel.y));
}

// Starts SDL's video. The user's SDL_VIDEODRIVER is taken as it is. Otherwise only the drivers
// that put a window on a desktop or a console are tried: Debian's SDL also has drivers that show
// nothing (offscreen, dummy, evdev) and falls back to them when no display can be reached, and
// the game would then run unseen forever. Wayland is tried only where a compositor is announced,
// since its client library writes to standard error when it finds none, and the failure report
// must be the only thing the game writes there.
bool startVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return SDL_Init(SDL_INIT_VIDEO) == 0;
  const bool waylandAnnounced = std::getenv("WAYLAND_DISPLAY") != nullptr;
  for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
    if (std::string_view(driver) == "wayland" && !waylandAnnounced) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

std::string executablePath() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  return {path.data(), static_cast<std::size_t>(length)};
}

std::int32_t toInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The game window as the window thread owns it. Every member is the window thread's alone.
class GameWindow {
 public:
  GameWindow() = default;
  ~GameWindow() { close(); }
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Starts SDL's video and shows the window, framed or else full screen. False when neither can
  // be shown; close() then undoes what was done.
  bool open();

  // Passes about every PassInterval until a stop is requested.
  void runPasses();

  // Destroys the window, gives the screen saver back and ends SDL. A second call does nothing.
  void close();

 private:
  bool showWindow(const char* title, Uint32 flags);
  bool renewSurface();
  void pass();
  void handleEvent(const SDL_Event& event);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void handleKeyDown(const SDL_KeyboardEvent& key);
  void handleText(const char* text);
  void notePointerInside();
  void noteActivation();
  void updatePointerCapture();
  void switchFullScreen(bool wanted);
  void repaintAll();
  bool canLend() const;
  bool copyChangedRows();
  void pushRows();

  bool videoStarted = false;    // SDL was touched and SDL_Quit is still to come
  bool screenSaverOff = false;  // we switched the screen saver off
  WindowHandle window;
  CursorHandle cursor;    // the standard arrow, when SDL has one
  SurfaceHandle picture;  // an 800 x 600 copy of the frame buffer, scaled from in full screen
  SDL_Surface* surface = nullptr;    // the window's surface (SDL owns it); null until taken
  FieldView view;                    // where the picture lies in the surface
  bool scaled = false;               // the picture is scaled into the surface, not copied 1:1
  bool surfaceStale = false;         // the surface must be taken afresh (full screen, new size)
  bool pushWholeSurface = false;     // the next push covers the whole surface, bars included
  bool lent = false;                 // the frame buffer is the surface's own memory: no copy
  bool fullScreen = false;           // the window covers the desktop
  bool focused = true;               // the window has the input focus
  bool minimised = false;            // the window is minimised
  bool captured = false;             // the pointer is captured while a button is held
  bool systemKeyDown = false;        // a system key went down: the text it brings is dropped
  std::vector<RowSpan> copiedSpans;  // rows copied in this pass, still to push
  std::vector<SDL_Rect> pushRects;   // surface areas to push
};

// Set on the window thread only, where it names the window that thread owns; the exit step
// reads it to know whether it runs on the window thread itself.
thread_local GameWindow* ownWindow = nullptr;

bool GameWindow::open() {
  // Our own handlers must see every signal; the close button is a key for the game, not the end
  // of the program; and the pointer capture follows updatePointerCapture alone.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "0", SDL_HINT_OVERRIDE);
  // Without it SDL backs even the window surface with an OpenGL texture, which costs many times
  // the processor time and memory to push a frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL_Quit comes in close() whether or not a driver started: it also frees the hints.
  videoStarted = true;
  if (!startVideo()) return false;

  const std::string title = windowTitle(executablePath());
  if (!showWindow(title.c_str(), SDL_WINDOW_SHOWN) &&
      !showWindow(title.c_str(), SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    return false;
  }
  fullScreen = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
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
  window.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth,
                                ScreenHeight, flags));
  if (window && renewSurface()) return true;
  window.reset();
  return false;
}

// Takes the window's surface afresh: black all over, the picture's place for its size, and the
// whole of it to be pushed. The caller marks the rows for copying where it holds the lock.
bool GameWindow::renewSurface() {
  surface = SDL_GetWindowSurface(window.get());
  if (surface == nullptr) return false;
  if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
  view = fieldView(surface->w, surface->h);
  scaled = view.x != 0 || view.y != 0 || view.width != ScreenWidth || view.height != ScreenHeight;
  if (scaled && !picture) {
    picture.reset(SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, ScreenDepth,
                                                 SDL_PIXELFORMAT_XRGB8888));
    if (!picture) return false;
  }
  surfaceStale = false;
  pushWholeSurface = true;
  return true;
}

void GameWindow::runPasses() {
  auto next = std::chrono::steady_clock::now();
  while (!stopRequested.load()) {
    pass();
    next += PassInterval;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) {
      next = now;  // a long wait for the lock: carry on from here, do not catch up
    } else {
      std::this_thread::sleep_until(next);
    }
  }
}

void GameWindow::close() {
  if (!videoStarted) return;
  videoStarted = false;
  // The surface's memory goes with the window. A game thread that holds the lock for good (it
  // failed while drawing) draws no more, and the lent buffer is left to it.
  if (lent && tryLockScreenForWindow(LockWaitMilliseconds)) {
    takeBackFrameBuffer();
    releaseScreenForWindow();
  }
  lent = false;
  cursor.reset();
  picture.reset();
  window.reset();
  surface = nullptr;
  if (screenSaverOff) SDL_EnableScreenSaver();
  screenSaverOff = false;
  SDL_Quit();
}

// One pass. Events and the copy wait while the game holds the lock; the push to the display,
// the slow part, happens after the lock is given back, unless the display reads the frame
// buffer itself.
void GameWindow::pass() {
  if (!tryLockScreenForWindow(LockWaitMilliseconds)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handleEvent(event);
  const bool copied = copyChangedRows();
  // Where the game draws into the surface itself, the display reads it during the push, which
  // must then not overlap a frame being drawn.
  if (lent && copied) pushRows();
  releaseScreenForWindow();
  if (!lent && copied) pushRows();
}

void GameWindow::handleEvent(const SDL_Event& event) {
  notePointerInside();
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      std::int32_t x = 0;
      std::int32_t y = 0;
      windowToField(view, event.motion.x, event.motion.y, x, y);
      noteMousePosition(x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      noteButtonDown(buttonValue(event.button.button));
      updatePointerCapture();
      break;
    case SDL_MOUSEBUTTONUP:
      noteButtonUp(buttonValue(event.button.button));
      updatePointerCapture();
      break;
    case SDL_MOUSEWHEEL:
      noteWheel(wheelSteps(event.wheel));
      break;
    case SDL_KEYDOWN:
      handleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      handleText(event.text.text);
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event.window);
      break;
    case SDL_QUIT:
      storeKey(CloseRequestKey);
      break;
    default:
      break;
  }
}

void GameWindow::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    // The close button asks the game; the window stays.
    case SDL_WINDOWEVENT_CLOSE:
      storeKey(CloseRequestKey);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      repaintAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused = true;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focused = false;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised = true;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_RESTORED:
      minimised = false;
      noteActivation();
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      switchFullScreen(true);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      surfaceStale = true;
      break;
    default:
      break;
  }
}

void GameWindow::handleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const std::uint16_t modifiers = key.keysym.mod;
  systemKeyDown = isSystemKey(modifiers);
  if (togglesFullScreen(sym, modifiers)) {
    if (key.repeat == 0) switchFullScreen(!fullScreen);
    return;
  }
  if (const std::int32_t code = keyDownCode(sym, modifiers); code != 0) storeKey(code);
}

void GameWindow::handleText(const char* text) {
  // The text that a system key brings follows its key-down; later text is the user's again.
  if (systemKeyDown) {
    systemKeyDown = false;
    return;
  }
  for (const char code : typedCharacters(text)) storeKey(static_cast<unsigned char>(code));
}

// Noted for every event: SDL's pointer position is the one after the events pumped so far.
void GameWindow::notePointerInside() {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  const bool hasPointer = window && SDL_GetMouseFocus() == window.get();
  noteMouseInside(pointerInsideField(hasPointer, view, x, y));
}

// Focus gained or lost, minimised or restored: the buttons held are forgotten either way, and the
// picture is shown again whole.
void GameWindow::noteActivation() {
  noteActive(focused && !minimised);
  updatePointerCapture();
  repaintAll();
}

// The capture rule: the window holds the pointer while any button is held, so that movement and
// release keep arriving while a drag goes outside the window, and lets go once none is.
void GameWindow::updatePointerCapture() {
  const bool wanted = anyButtonHeld();
  if (wanted == captured) return;
  // A driver that cannot capture (or a window without the focus) leaves things as they are.
  if (SDL_CaptureMouse(wanted ? SDL_TRUE : SDL_FALSE) != 0) return;
  captured = wanted;
  noteConfined(captured);
}

// The one place that switches between the framed window and full screen over the desktop (no
// video mode change). The game's state is untouched; the picture is shown again whole.
void GameWindow::switchFullScreen(bool wanted) {
  if (wanted == fullScreen) return;
  if (SDL_SetWindowFullscreen(window.get(), wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    return;
  }
  fullScreen = wanted;
  // A window maximised on its way into full screen comes back at its own size.
  if (!wanted && (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_MAXIMIZED) != 0) {
    SDL_RestoreWindow(window.get());
  }
  surfaceStale = true;
}

// Under the lock: every row is copied and the whole surface pushed at the end of this pass.
void GameWindow::repaintAll() {
  markAllRowsChanged();
  pushWholeSurface = true;
}

// Under the lock: notes the rows marked changed for the push and, unless the game draws into the
// surface itself, copies them into the surface (or, when the picture is scaled, into its
// 800 x 600 copy); then clears the marks. False when there is no surface to copy into; the marks
// then stay for a later pass.
bool GameWindow::copyChangedRows() {
  // Taking the surface afresh frees the old one, so a lent frame buffer comes back first; and
  // while it is lent, only events and failed pushes tell that the surface is stale.
  if (surfaceStale || (!lent && SDL_GetWindowSurface(window.get()) != surface)) {
    if (lent) takeBackFrameBuffer();
    lent = false;
    if (!renewSurface()) return false;
    markAllRowsChanged();
  }
  if (!lent && canLend()) {
    lendFrameBuffer(static_cast<std::uint32_t*>(surface->pixels));
    lent = true;
  }
  // The runs of rows marked changed, each to be pushed as one area.
  for (std::int32_t row = 0; row < ScreenHeight;) {
    if (!rowChanged(row)) {
      ++row;
      continue;
    }
    std::int32_t end = row + 1;
    while (end < ScreenHeight && rowChanged(end)) ++end;
    copiedSpans.push_back({row, end});
    row = end;
  }
  // Drawn into the surface itself: nothing to copy.
  if (lent) {
    clearRowMarks();
    return true;
  }
  SDL_Surface* target = scaled ? picture.get() : surface;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
    copiedSpans.clear();
    return false;
  }
  const std::uint32_t* pixels = frameBufferPixels();
  auto* targetBytes = static_cast<Uint8*>(target->pixels);
  // The frame buffer's alpha byte means nothing on screen: read as XRGB it becomes opaque in a
  // surface that has alpha. A span that fails to convert is not pushed.
  std::erase_if(copiedSpans, [&](const RowSpan& span) {
    return SDL_ConvertPixels(ScreenWidth, span.end - span.first, SDL_PIXELFORMAT_XRGB8888,
                             pixels + static_cast<std::ptrdiff_t>(span.first) * ScreenWidth,
                             FrameBufferPitch, target->format->format,
                             targetBytes + static_cast<std::ptrdiff_t>(span.first) * target->pitch,
                             target->pitch) != 0;
  });
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  clearRowMarks();
  return true;
}

// The frame buffer can live in the surface itself when the picture is shown 1:1 in a surface of
// the frame buffer's own layout.
bool GameWindow::canLend() const {
  return surface != nullptr && !scaled && !SDL_MUSTLOCK(surface) &&
         surface->format->format == SDL_PIXELFORMAT_XRGB8888 && surface->w == ScreenWidth &&
         surface->h == ScreenHeight && surface->pitch == ScreenWidth * 4;
}

// Scales the copied rows into the surface when the picture is scaled, then pushes the changed
// areas to the display: after the lock, or under it while the frame buffer is lent.
void GameWindow::pushRows() {
  pushRects.clear();
  if (pushWholeSurface) pushRects.push_back({0, 0, surface->w, surface->h});
  for (const RowSpan& span : copiedSpans) {
    SDL_Rect area{0, span.first, ScreenWidth, span.end - span.first};
    if (scaled) {
      const std::int64_t top = view.y + std::int64_t{span.first} * view.height / ScreenHeight;
      const std::int64_t bottom = view.y + std::int64_t{span.end} * view.height / ScreenHeight;
      if (bottom <= top) continue;
      SDL_Rect source = area;
      area = {view.x, toInt32(top), view.width, toInt32(bottom - top)};
      SDL_Rect blitArea = area;  // SDL_BlitScaled clips its target rectangle in place
      if (SDL_BlitScaled(picture.get(), &source, surface, &blitArea) != 0) continue;
    }
    if (!pushWholeSurface) pushRects.push_back(area);
  }
  copiedSpans.clear();
  pushWholeSurface = false;
  if (pushRects.empty()) return;
  // A failed push leaves the display as it was; the surface is taken afresh and pushed whole.
  if (SDL_UpdateWindowSurfaceRects(window.get(), pushRects.data(),
                                   static_cast<int>(pushRects.size())) != 0) {
    surfaceStale = true;
  }
}

// Waits for openScreen to open the frame buffer; false when a stop came first.
bool waitForStart(const std::future<void>& start) {
  while (start.wait_for(PassInterval) != std::future_status::ready) {
    if (stopRequested.load()) return false;
  }
  return true;
}

void runWindowThread(std::promise<bool> opened, std::future<void> start) {
  prepareWorkerThread();
  {
    GameWindow gameWindow;
    ownWindow = &gameWindow;
    const bool ok = gameWindow.open();
    // No window stays open once openScreen hears of a failure.
    if (!ok) gameWindow.close();
    opened.set_value(ok);
    if (ok && waitForStart(start)) gameWindow.runPasses();
    gameWindow.close();
    ownWindow = nullptr;
  }
  finishWorkerThread();
  threadRunning.store(false);
}

std::int32_t startWindowThread(std::int32_t width, std::int32_t height, std::int32_t depth) {
  // The frame buffer has one size and depth, and there is one window.
  if (width != ScreenWidth || height != ScreenHeight || depth != ScreenDepth) {
    return IllegalFunctionCall;
  }
  if (threadRunning.load()) return IllegalFunctionCall;

  lockScreen();
  resetMouseState();
  resetKeyBuffer();
  releaseScreenForWindow();
  stopRequested.store(false);
  threadRunning.store(true);
  std::promise<bool> opened;
  std::future<bool> openResult = opened.get_future();
  std::promise<void> start;
  std::thread thread;
  try {
    thread = std::thread(runWindowThread, std::move(opened), start.get_future());
  } catch (const std::system_error&) {
    threadRunning.store(false);
    return IllegalFunctionCall;
  }
  if (!openResult.get()) {
    thread.join();
    return IllegalFunctionCall;
  }
  openFrameBuffer();
  if (!exitStepRegistered) {
    registerExitStep(closeScreen);
    exitStepRegistered = true;
  }
  start.set_value();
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
  if (ownWindow != nullptr) {
    // On the window thread itself, after a fault in one of its passes: close here, there is no
    // one to wait for.
    ownWindow->close();
    threadRunning.store(false);
  } else {
    // nanosleep, not a condition variable: the interrupted thread may hold any lock.
    for (std::int32_t waited = 0; waited < StopWaitMilliseconds && threadRunning.load(); ++waited) {
      timespec oneMillisecond{0, 1'000'000};
      nanosleep(&oneMillisecond, nullptr);
    }
  }
  closeFrameBuffer();
}

bool windowThreadRunning() { return threadRunning.load(); }

std::string windowTitle(std::string_view executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

FieldView fieldView(std::int32_t surfaceWidth, std::int32_t surfaceHeight) {
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return {};
  const std::int64_t width = surfaceWidth;
  const std::int64_t height = surfaceHeight;
  // Full width, unless that makes the picture taller than the surface: then full height.
  std::int64_t fitWidth = width;
  std::int64_t fitHeight = width * ScreenHeight / ScreenWidth;
  if (fitHeight > height) {
    fitHeight = height;
    fitWidth = height * ScreenWidth / ScreenHeight;
  }
  return {toInt32((width - fitWidth) / 2), toInt32((height - fitHeight) / 2), toInt32(fitWidth),
          toInt32(fitHeight)};
}

void windowToField(const FieldView& view, std::int32_t windowX, std::int32_t windowY,
                   std::int32_t& fieldX, std::int32_t& fieldY) {
  if (view.width <= 0 || view.height <= 0) {
    fieldX = windowX;
    fieldY = windowY;
    return;
  }
  fieldX = toInt32((std::int64_t{windowX} - view.x) * ScreenWidth / view.width);
  fieldY = toInt32((std::int64_t{windowY} - view.y) * ScreenHeight / view.height);
}

bool pointerInsideField(bool windowHasPointer, const FieldView& view, std::int32_t windowX,
                        std::int32_t windowY) {
  if (!windowHasPointer) return false;
  if (windowX < view.x || windowY < view.y) return false;
  if (std::int64_t{windowX} - view.x >= view.width) return false;
  if (std::int64_t{windowY} - view.y >= view.height) return false;
  return true;
}

}  // namespace pilework
