// The X11 shared image behind the window surface, and its pushes.
//
// The image is made as SDL makes its own: a segment of System V shared memory that the server
// attaches, checked with a round trip under an error handler of its own, since a server that
// cannot attach (a remote one, another user's) refuses the request, and the game's own handler
// would take that for a lost display. The segment is marked for removal as soon as both sides
// have it, so it goes with the process however that ends.
#include "platform/window/shared_surface.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace pilework {

namespace {

bool attachRefused = false;  // set by the handler below while the server attaches the segment

int noteRefusal(Display* /*display*/, XErrorEvent* /*error*/) {
  attachRefused = true;
  return 0;
}

// Where the display is this machine's own, as SDL also requires for shared memory.
bool displayIsLocal() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

}  // namespace

bool SharedSurface::open(SDL_Window* window) {
  close();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* const x11 = info.info.x11.display;
  if (x11 == nullptr || !displayIsLocal() || XShmQueryExtension(x11) != True) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x11, info.info.x11.window, &attributes) == 0) return false;
  auto* const shm = new XShmSegmentInfo{};
  XImage* const made = XShmCreateImage(
      x11, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr, shm,
      static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  // The frame buffer's own layout, 0x00RRGGBB in 32 bits, or SDL's surface is left to serve.
  if (made == nullptr || made->bits_per_pixel != 32 || made->red_mask != 0xFF0000 ||
      made->green_mask != 0xFF00 || made->blue_mask != 0xFF || made->byte_order != LSBFirst) {
    if (made != nullptr) XDestroyImage(made);
    delete shm;
    return false;
  }
  const auto bytes =
      static_cast<std::size_t>(made->bytes_per_line) * static_cast<std::size_t>(made->height);
  shm->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm->shmid >= 0) {
    shm->shmaddr = static_cast<char*>(shmat(shm->shmid, nullptr, 0));
    if (shm->shmaddr == reinterpret_cast<char*>(-1)) shm->shmaddr = nullptr;
  }
  bool attached = false;
  if (shm->shmaddr != nullptr) {
    shm->readOnly = False;
    attachRefused = false;
    XSync(x11, False);
    const auto previous = XSetErrorHandler(noteRefusal);
    attached = XShmAttach(x11, shm) == True;
    XSync(x11, False);
    XSetErrorHandler(previous);
    attached = attached && !attachRefused;
  }
  if (shm->shmid >= 0) shmctl(shm->shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (shm->shmaddr != nullptr) shmdt(shm->shmaddr);
    XDestroyImage(made);
    delete shm;
    return false;
  }
  made->data = shm->shmaddr;
  display = x11;
  drawable = info.info.x11.window;
  image = made;
  segment = shm;
  context = XCreateGC(x11, drawable, 0, nullptr);
  sdlSurface = SDL_CreateRGBSurfaceWithFormatFrom(made->data, made->width, made->height, 32,
                                                  made->bytes_per_line, SDL_PIXELFORMAT_XRGB8888);
  if (context == nullptr || sdlSurface == nullptr) {
    close();
    return false;
  }
  return true;
}

void SharedSurface::close() {
  if (display == nullptr) return;
  auto* const x11 = static_cast<Display*>(display);
  auto* const shm = static_cast<XShmSegmentInfo*>(segment);
  if (sdlSurface != nullptr) SDL_FreeSurface(sdlSurface);
  sdlSurface = nullptr;
  if (context != nullptr) XFreeGC(x11, static_cast<GC>(context));
  context = nullptr;
  XShmDetach(x11, shm);
  // The server lets go of the segment before the memory goes.
  XSync(x11, False);
  auto* const shown = static_cast<XImage*>(image);
  shmdt(shm->shmaddr);
  shown->data = nullptr;
  XDestroyImage(shown);
  delete shm;
  image = nullptr;
  segment = nullptr;
  display = nullptr;
  drawable = 0;
  pushPending = false;
}

bool SharedSurface::fits(SDL_Window* window) const {
  if (sdlSurface == nullptr) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  return width == sdlSurface->w && height == sdlSurface->h;
}

void SharedSurface::awaitServer() {
  if (!pushPending) return;
  auto* const x11 = static_cast<Display*>(display);
  // Request numbers wrap; the difference tells which came first.
  if (static_cast<long>(LastKnownRequestProcessed(x11) - pushRequest) < 0) XSync(x11, False);
  pushPending = false;
}

bool SharedSurface::push(const std::vector<SDL_Rect>& areas) {
  if (display == nullptr) return false;
  auto* const x11 = static_cast<Display*>(display);
  auto* const shown = static_cast<XImage*>(image);
  bool sent = true;
  for (const SDL_Rect& area : areas) {
    sent =
        XShmPutImage(x11, drawable, static_cast<GC>(context), shown, area.x, area.y, area.x, area.y,
                     static_cast<unsigned>(area.w), static_cast<unsigned>(area.h), False) == True &&
        sent;
  }
  pushRequest = NextRequest(x11) - 1;
  pushPending = true;
  // The window thread's wait, which comes next, sends the requests: a flush here would read the
  // connection once more for nothing.
  return sent;
}

}  // namespace pilework
