// The relay that gives SDL a seat where the compositor has none (see the header).
//
// The relay reads whole messages in both directions and passes them on in order, with the file
// descriptors that came with them sent no later than the bytes they came with. It looks into
// four kinds of message only:
// - SDL's wl_display.get_registry: the new registry's number is noted;
// - the compositor's wl_registry.global on a noted registry: the globals it announces at once are
//   held until another event comes (SDL's round trip after each new registry makes sure one
//   does); if a wl_seat is among them they all pass as they came, else a global whose requests
//   name a seat is left out (then and later) and the stand-in seat's global comes after the rest,
//   where the compositor has a wl_subcompositor;
// - SDL's wl_registry.bind of the stand-in: sent on as a bind of wl_subcompositor with the same
//   new object number, and answered for the seat with its capabilities (none) and name;
// - SDL's wl_seat.release of a stand-in: sent on as that wl_subcompositor's destroy, which the
//   compositor acknowledges as it would the release.
// Everything else goes through unread. When either side hangs up, the relay closes both: SDL
// then finds its connection broken, as when the compositor ends.
// Once every registry's first globals have shown a seat, the relay only passes bytes on, and the
// window thread has it step aside between two passes (stepAsideForSeat): the relay stops, the
// window thread sends on what is still under way in both directions, lets the client library
// read what reached SDL's end, and puts the compositor's connection in that end's place, so that
// SDL goes on with the compositor directly and the relay's thread ends.
#include "platform/window/seat_stand_in.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/signals.h"

namespace pilework {

namespace {

// The protocol's numbers that the relay uses.
constexpr std::uint32_t DisplayObject = 1;
constexpr std::uint32_t GetRegistryRequest = 1;  // wl_display
constexpr std::uint32_t BindRequest = 0;         // wl_registry
constexpr std::uint32_t GlobalEvent = 0;         // wl_registry
constexpr std::uint32_t SeatReleaseRequest = 3;  // wl_seat, from version 5
constexpr std::uint32_t DestroyRequest = 0;      // wl_subcompositor
constexpr std::uint32_t CapabilitiesEvent = 0;   // wl_seat
constexpr std::uint32_t NameEvent = 1;           // wl_seat, from version 2
constexpr std::size_t HeaderSize = 8;

// The stand-in's global: a name far above the compositor's own, which count up from 1.
constexpr std::uint32_t StandInName = 0xfffffff0U;
constexpr std::uint32_t StandInVersion = 5;
constexpr std::string_view StandInSeatName = "seat0";

// The globals whose requests name a seat, left out so that nothing asks the compositor about the
// stand-in: selections, text input, tablets, shortcut inhibition, window activation.
constexpr std::array<std::string_view, 7> SeatUsers = {"wl_data_device_manager",
                                                       "zwp_primary_selection_device_manager_v1",
                                                       "gtk_primary_selection_device_manager",
                                                       "zwp_text_input_manager_v3",
                                                       "zwp_tablet_manager_v2",
                                                       "zwp_keyboard_shortcuts_inhibit_manager_v1",
                                                       "xdg_activation_v1"};

// How much one read takes, and how much may wait unsent on one side before the relay stops
// reading from the other.
constexpr std::size_t ReadSize = 65536;
constexpr std::size_t Backlog = 1 << 20;
// The most descriptors one message of the client library carries, and so one read takes.
constexpr std::size_t MaxDescriptors = 28;

std::atomic<bool> relayStarted{false};  // one relay per process
int sdlEnd = -1;                        // SDL's end until SDL takes it; the window thread's

// The step aside, between the relay's thread and the window thread. The relay sets `mayStepAside`
// once it only passes bytes on; the window thread then asks it to stop through `stopAsked` (an
// eventfd that the relay polls) and waits for its answer.
enum class Answer : int { None, Stopped, Declined, Ended };
std::atomic<bool> mayStepAside{false};
std::atomic<Answer> answer{Answer::None};
int stopAsked = -1;  // made with the relay, never closed

std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  const auto* const raw = reinterpret_cast<const std::uint8_t*>(&word);
  bytes.insert(bytes.end(), raw, raw + sizeof word);
}

void putString(std::vector<std::uint8_t>& bytes, std::string_view text) {
  putWord(bytes, static_cast<std::uint32_t>(text.size() + 1));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize(bytes.size() + 4 - text.size() % 4, 0);  // the terminator and the padding
}

// A message: its header, then `body` already encoded.
void putMessage(std::vector<std::uint8_t>& out, std::uint32_t object, std::uint32_t opcode,
                const std::vector<std::uint8_t>& body) {
  putWord(out, object);
  putWord(out, static_cast<std::uint32_t>((HeaderSize + body.size()) << 16) | opcode);
  out.insert(out.end(), body.begin(), body.end());
}

// The string argument at `at` in `message`, and where the next argument starts; false when it
// does not fit the message.
bool stringAt(const std::vector<std::uint8_t>& message, std::size_t at, std::string_view& text,
              std::size_t& next) {
  if (at + 4 > message.size()) return false;
  const std::uint32_t length = wordAt(message, at);  // with the terminator
  const std::size_t padded = (std::size_t{length} + 3) & ~std::size_t{3};
  if (length == 0 || at + 4 + padded > message.size()) return false;
  text = std::string_view(reinterpret_cast<const char*>(message.data() + at + 4), length - 1);
  next = at + 4 + padded;
  return true;
}

// One direction of the relay: what was read and not yet whole, what waits to be sent.
struct Stream {
  int from = -1;
  int to = -1;
  std::vector<std::uint8_t> read;
  std::vector<std::uint8_t> unsent;
  std::vector<int> descriptors;  // received, to go with the next bytes sent
};

class Relay {
 public:
  Relay(int sdl, int compositor) {
    up.from = sdl;
    up.to = compositor;
    down.from = compositor;
    down.to = sdl;
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay() {
    for (const Stream* stream : {&up, &down}) {
      for (const int descriptor : stream->descriptors) close(descriptor);
    }
    close(up.from);
    close(down.from);
  }

  // Relays until either side hangs up or breaks the protocol (false), or until the window thread
  // asks it to stop while it only passes bytes on (true).
  bool run() {
    for (;;) {
      std::array<pollfd, 3> ends = {pollfd{up.from, interest(up, down), 0},
                                    pollfd{down.from, interest(down, up), 0},
                                    pollfd{stopAsked, POLLIN, 0}};
      if (poll(ends.data(), ends.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      for (std::size_t i = 0; i < 2; ++i) {
        Stream& incoming = i == 0 ? up : down;
        Stream& outgoing = i == 0 ? down : up;
        if ((ends[i].revents & POLLOUT) != 0 && !send(outgoing)) return false;
        if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !receive(incoming)) {
          return false;
        }
      }
      if (!send(up) || !send(down)) return false;
      if (onlyPassesBytes()) mayStepAside.store(true);
      if ((ends[2].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        while (read(stopAsked, &count, sizeof count) < 0 && errno == EINTR) {
        }
        if (onlyPassesBytes()) return true;
        answer.store(Answer::Declined);
        answer.notify_all();
      }
    }
  }

  // The window thread, once the relay stopped, on SDL's connection `display` (whose descriptor
  // is SDL's end of the relay): sends on what is under way in both directions and what SDL's
  // library still holds, until SDL's end has nothing left to read, then puts the compositor's
  // connection in that end's place. False when a side broke meanwhile; SDL's connection then
  // breaks as it would have through the relay.
  bool handOver(wl_display* display) {
    const int sdl = wl_display_get_fd(display);
    // What was read of a message not yet whole goes on as it is; its rest follows directly.
    for (Stream* stream : {&up, &down}) {
      stream->unsent.insert(stream->unsent.end(), stream->read.begin(), stream->read.end());
      stream->read.clear();
    }
    for (;;) {
      if (wl_display_flush(display) < 0 && errno != EAGAIN) return false;
      const bool fromSdl = readRaw(up);
      if (!sendAll(up) || !sendAll(down)) return false;
      pollfd waiting = {sdl, POLLIN, 0};
      if (poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0) {
        // The library reads only while its default queue is empty: that queue is dispatched
        // first, as SDL's own pump would.
        while (wl_display_prepare_read(display) != 0) {
          if (wl_display_dispatch_pending(display) < 0) return false;
        }
        if (wl_display_read_events(display) < 0) return false;
      } else if (!fromSdl) {
        break;
      }
    }
    // SDL's end was made without O_NONBLOCK and is closed on exec: so is what takes its place.
    const int flags = fcntl(down.from, F_GETFL);
    if (flags < 0 || fcntl(down.from, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    return dup3(down.from, sdl, O_CLOEXEC) == sdl;
  }

 private:
  // What the relay waits for on `own.from`: to read from it while the other side keeps up, and
  // to write to it (it is `back`'s destination) while anything waits.
  static short interest(const Stream& own, const Stream& back) {
    short events = 0;
    if (own.unsent.size() < Backlog) events |= POLLIN;
    if (!back.unsent.empty()) events |= POLLOUT;
    return events;
  }

  bool receive(Stream& stream) {
    const ssize_t got = readOnce(stream, stream.read);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;  // hung up
    return passWholeMessages(stream);
  }

  // One read from `stream`'s source without waiting: the bytes go to the end of `into`, the
  // descriptors that came with them to go with the next bytes that `stream` sends. What recvmsg
  // gave: the count of bytes, 0 on a hang-up, -1 with errno.
  static ssize_t readOnce(Stream& stream, std::vector<std::uint8_t>& into) {
    std::array<std::uint8_t, ReadSize> bytes;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * MaxDescriptors)> control;
    iovec part = {bytes.data(), bytes.size()};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t got = recvmsg(stream.from, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) return got;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
         item = CMSG_NXTHDR(&message, item)) {
      if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t k = 0; k < count; ++k) {
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(item) + k * sizeof(int), sizeof(int));
        stream.descriptors.push_back(descriptor);
      }
    }
    into.insert(into.end(), bytes.begin(), bytes.begin() + got);
    return got;
  }

  bool passWholeMessages(Stream& stream) {
    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (stream.read.size() - at >= HeaderSize) {
      const std::size_t size = wordAt(stream.read, at + 4) >> 16;
      if (size < HeaderSize) return false;
      if (stream.read.size() - at < size) break;
      message.assign(stream.read.begin() + static_cast<std::ptrdiff_t>(at),
                     stream.read.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      if (&stream == &up ? !passRequest(message) : !passEvent(message)) return false;
    }
    stream.read.erase(stream.read.begin(), stream.read.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

  // SDL's message to the compositor.
  bool passRequest(const std::vector<std::uint8_t>& message) {
    const std::uint32_t object = wordAt(message, 0);
    const std::uint32_t opcode = wordAt(message, 4) & 0xffff;
    if (object == DisplayObject && opcode == GetRegistryRequest && message.size() >= 12) {
      registries.insert(wordAt(message, 8));
    } else if (registries.contains(object) && opcode == BindRequest && message.size() >= 12 &&
               wordAt(message, 8) == StandInName) {
      std::string_view interface;
      std::size_t next = 0;
      if (!stringAt(message, 12, interface, next) || next + 8 > message.size()) return false;
      const std::uint32_t version = wordAt(message, next);
      const std::uint32_t seat = wordAt(message, next + 4);
      std::vector<std::uint8_t> body;
      putWord(body, subcompositorName);
      putString(body, "wl_subcompositor");
      putWord(body, 1);
      putWord(body, seat);
      putMessage(up.unsent, object, BindRequest, body);
      standIns.insert(seat);
      body.clear();
      putWord(body, 0);  // no pointer, no keyboard, no touch
      putMessage(down.unsent, seat, CapabilitiesEvent, body);
      if (version >= 2) {
        body.clear();
        putString(body, StandInSeatName);
        putMessage(down.unsent, seat, NameEvent, body);
      }
      return true;
    } else if (standIns.contains(object) && opcode == SeatReleaseRequest) {
      standIns.erase(object);
      putMessage(up.unsent, object, DestroyRequest, {});
      return true;
    }
    up.unsent.insert(up.unsent.end(), message.begin(), message.end());
    return true;
  }

  // The compositor's message to SDL.
  bool passEvent(const std::vector<std::uint8_t>& message) {
    const std::uint32_t object = wordAt(message, 0);
    const std::uint32_t opcode = wordAt(message, 4) & 0xffff;
    std::string_view interface;
    std::size_t next = 0;
    const bool isGlobal = registries.contains(object) && opcode == GlobalEvent &&
                          stringAt(message, 12, interface, next);
    // A registry's first globals are held together until something else comes.
    if (isGlobal && !decided.contains(object)) {
      if (heldRegistry != object) passHeldGlobals();
      heldRegistry = object;
      held.push_back(message);
      return true;
    }
    passHeldGlobals();
    if (isGlobal && decided[object] && leftOut(interface)) return true;
    down.unsent.insert(down.unsent.end(), message.begin(), message.end());
    return true;
  }

  static bool leftOut(std::string_view interface) {
    return std::find(SeatUsers.begin(), SeatUsers.end(), interface) != SeatUsers.end();
  }

  // Passes the held globals of a registry as they came if a seat is among them, else with the
  // seat's users left out and the stand-in added; from then on that registry's globals pass at
  // once.
  void passHeldGlobals() {
    if (heldRegistry == 0) return;
    bool seat = false;
    for (const std::vector<std::uint8_t>& message : held) {
      std::string_view interface;
      std::size_t next = 0;
      stringAt(message, 12, interface, next);
      if (interface == "wl_seat") seat = true;
      if (interface == "wl_subcompositor") subcompositorName = wordAt(message, 8);
    }
    for (const std::vector<std::uint8_t>& message : held) {
      std::string_view interface;
      std::size_t next = 0;
      stringAt(message, 12, interface, next);
      if (seat || !leftOut(interface)) {
        down.unsent.insert(down.unsent.end(), message.begin(), message.end());
      }
    }
    if (!seat && subcompositorName != 0) {
      std::vector<std::uint8_t> body;
      putWord(body, StandInName);
      putString(body, "wl_seat");
      putWord(body, StandInVersion);
      putMessage(down.unsent, heldRegistry, GlobalEvent, body);
    }
    decided[heldRegistry] = !seat;
    held.clear();
    heldRegistry = 0;
  }

  // Whether the relay changes nothing more: every registry's first globals have passed and held
  // a seat, so no stand-in was given.
  bool onlyPassesBytes() const {
    return heldRegistry == 0 && !decided.empty() &&
           std::none_of(decided.begin(), decided.end(),
                        [](const auto& registry) { return registry.second; });
  }

  // Moves what can be read from `stream` now to what it has to send, unread; whether anything
  // came.
  static bool readRaw(Stream& stream) {
    bool came = false;
    for (;;) {
      const ssize_t got = readOnce(stream, stream.unsent);
      if (got > 0) {
        came = true;
      } else if (got == 0 || errno != EINTR) {
        return came;
      }
    }
  }

  // Sends all that waits in `stream`, waiting for its destination to take it, at most a second
  // at a time; false when it broke or took nothing for that long.
  static bool sendAll(Stream& stream) {
    while (!stream.unsent.empty()) {
      if (!send(stream)) return false;
      if (stream.unsent.empty()) break;
      pollfd room = {stream.to, POLLOUT, 0};
      if (poll(&room, 1, 1000) != 1 || (room.revents & POLLOUT) == 0) return false;
    }
    return true;
  }

  // Sends what waits in `stream`, as much as its destination takes now; false when it broke.
  static bool send(Stream& stream) {
    while (!stream.unsent.empty()) {
      iovec part = {stream.unsent.data(), stream.unsent.size()};
      msghdr message = {};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * MaxDescriptors)> control;
      const std::size_t count = std::min(stream.descriptors.size(), MaxDescriptors);
      if (count > 0) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr* item = CMSG_FIRSTHDR(&message);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(item), stream.descriptors.data(), sizeof(int) * count);
      }
      const ssize_t sent = sendmsg(stream.to, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN;
      }
      for (std::size_t k = 0; k < count; ++k) close(stream.descriptors[k]);
      stream.descriptors.erase(stream.descriptors.begin(),
                               stream.descriptors.begin() + static_cast<std::ptrdiff_t>(count));
      stream.unsent.erase(stream.unsent.begin(),
                          stream.unsent.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    return true;
  }

  Stream up;                           // SDL to the compositor
  Stream down;                         // the compositor to SDL
  std::set<std::uint32_t> registries;  // SDL's registries, by object number
  // Registries whose first globals have passed: true for those given the stand-in.
  std::map<std::uint32_t, bool> decided;
  std::uint32_t heldRegistry = 0;               // the registry whose first globals are held
  std::vector<std::vector<std::uint8_t>> held;  // those globals, in order
  std::set<std::uint32_t> standIns;             // stand-in seats SDL has bound and not released
  std::uint32_t subcompositorName = 0;          // the compositor's wl_subcompositor global
};

// The relay that stopped for the window thread to step it aside; the window thread's from then.
Relay* stoppedRelay = nullptr;

void runRelay(int sdl, int compositor) {
  prepareWorkerThread();
  {
    auto relay = std::make_unique<Relay>(sdl, compositor);
    if (relay->run()) {
      stoppedRelay = relay.release();
      answer.store(Answer::Stopped);
    } else {
      mayStepAside.store(false);
      answer.store(Answer::Ended);
    }
    answer.notify_all();
  }
  finishWorkerThread();
}

// A new connection to the compositor that WAYLAND_DISPLAY names, as the client library finds it;
// -1 when there is none.
int connectToCompositor() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return -1;
  std::string path = name;
  if (*name != '/') {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeFolder == nullptr || *runtimeFolder != '/') return -1;
    path = std::string(runtimeFolder) + "/" + name;
  }
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) return -1;
  if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(connection);
    return -1;
  }
  return connection;
}

}  // namespace

bool standInForSeat(int handedConnection) {
  if (relayStarted.load()) return false;
  const int compositor =
      handedConnection >= 0 ? fcntl(handedConnection, F_DUPFD_CLOEXEC, 3) : connectToCompositor();
  if (compositor < 0) return false;
  if (stopAsked < 0) stopAsked = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::array<int, 2> pair = {-1, -1};
  if (stopAsked < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
    close(compositor);
    return false;
  }
  // The relay's descriptors never block it; SDL's end stays as the client library expects it.
  fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_NONBLOCK);
  fcntl(compositor, F_SETFL, fcntl(compositor, F_GETFL) | O_NONBLOCK);
  try {
    std::thread(runRelay, pair[1], compositor).detach();
  } catch (const std::system_error&) {
    close(pair[0]);
    close(pair[1]);
    close(compositor);
    return false;
  }
  relayStarted.store(true);
  // The relay holds the handed-over connection now; SDL's end is the pair's.
  if (handedConnection >= 0) close(handedConnection);
  sdlEnd = pair[0];
  setenv("WAYLAND_SOCKET", std::to_string(sdlEnd).c_str(), 1);
  return true;
}

void dropUnusedSeatStandIn() {
  if (sdlEnd < 0) return;
  // The client library takes WAYLAND_SOCKET out of the environment as it connects.
  if (std::getenv("WAYLAND_SOCKET") != nullptr) {
    unsetenv("WAYLAND_SOCKET");
    close(sdlEnd);
  }
  sdlEnd = -1;
}

bool stepAsideForSeat(wl_display* display) {
  // The relay answers each request once; only its end writes an answer unasked, and no answer
  // of the window thread's writes over that.
  // A plain load first: the window thread asks at every wait, and almost always for nothing.
  if (!mayStepAside.load(std::memory_order_relaxed) || !mayStepAside.exchange(false) ||
      answer.load() != Answer::None) {
    return false;
  }
  const std::uint64_t one = 1;
  if (write(stopAsked, &one, sizeof one) != sizeof one) return false;
  answer.wait(Answer::None);
  Answer given = answer.load();
  if (given == Answer::Declined) answer.compare_exchange_strong(given, Answer::None);
  if (given != Answer::Stopped) return false;
  const std::unique_ptr<Relay> relay(stoppedRelay);
  stoppedRelay = nullptr;
  // Whether or not the hand-over went through, the relay's ends close with it; SDL's end is then
  // either the compositor's connection or a broken one, as the compositor's end would leave it.
  relay->handOver(display);
  return true;
}

}  // namespace pilework
