// The seat's relay between SDL and a compositor, played from both ends: the test is the
// compositor (a socket in a runtime folder of its own) and the client (WAYLAND_SOCKET).
// One relay runs per process, so one test walks through every rule in the order a start-up
// meets them.
#include "platform/window/seat_stand_in.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pilework {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t StandInName = 0xfffffff0U;

void putWord(Bytes& bytes, std::uint32_t word) {
  const auto* const raw = reinterpret_cast<const std::uint8_t*>(&word);
  bytes.insert(bytes.end(), raw, raw + sizeof word);
}

void putString(Bytes& bytes, std::string_view text) {
  putWord(bytes, static_cast<std::uint32_t>(text.size() + 1));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize(bytes.size() + 4 - text.size() % 4, 0);
}

Bytes message(std::uint32_t object, std::uint32_t opcode, const Bytes& body = {}) {
  Bytes out;
  putWord(out, object);
  putWord(out, static_cast<std::uint32_t>((8 + body.size()) << 16) | opcode);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes global(std::uint32_t name, std::string_view interface, std::uint32_t version,
             std::uint32_t registry = 2) {
  Bytes body;
  putWord(body, name);
  putString(body, interface);
  putWord(body, version);
  return message(registry, 0, body);
}

Bytes bindRequest(std::uint32_t name, std::string_view interface, std::uint32_t version,
                  std::uint32_t id) {
  Bytes body;
  putWord(body, name);
  putString(body, interface);
  putWord(body, version);
  putWord(body, id);
  return message(2, 0, body);
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void sendAll(int socket, const Bytes& bytes, int descriptor = -1) {
  iovec part = {const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  msghdr header = {};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (descriptor >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(item), &descriptor, sizeof(int));
  }
  ASSERT_EQ(sendmsg(socket, &header, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until `size` bytes came (or `milliseconds` passed); counts the descriptors that came
// with them.
Bytes receive(int socket, std::size_t size, int* descriptors = nullptr, int milliseconds = 2000) {
  Bytes got;
  while (got.size() < size) {
    pollfd ready = {socket, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) != 1) break;
    std::uint8_t buffer[4096];
    iovec part = {buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t count = recvmsg(socket, &header, 0);
    if (count <= 0) break;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
         item = CMSG_NXTHDR(&header, item)) {
      const std::size_t passed = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t k = 0; k < passed; ++k) {
        int descriptor = -1;
        std::memcpy(&descriptor, CMSG_DATA(item) + k * sizeof(int), sizeof(int));
        close(descriptor);
        if (descriptors != nullptr) ++*descriptors;
      }
    }
    got.insert(got.end(), buffer, buffer + count);
  }
  return got;
}

TEST(SeatStandIn, AddsASeatWhereNoneIsLeavesOutItsUsersAndPassesTheRestAsItCame) {
  char folderTemplate[] = "/tmp/pw-seat-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::filesystem::path folder = folderTemplate;
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "compositor").string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("WAYLAND_DISPLAY", "compositor", 1);
  unsetenv("WAYLAND_SOCKET");

  ASSERT_TRUE(standInForSeat());
  const char* handed = std::getenv("WAYLAND_SOCKET");
  ASSERT_NE(handed, nullptr);
  const int client = std::atoi(handed);
  unsetenv("WAYLAND_SOCKET");  // taken, as the client library does
  const int compositor = accept(listener, nullptr, nullptr);
  ASSERT_GE(compositor, 0);

  // The registry, noted; a request passes as it came, with the descriptor sent with it.
  Bytes body;
  putWord(body, 2);
  const Bytes getRegistry = message(1, 1, body);
  sendAll(client, getRegistry, STDIN_FILENO);
  int passed = 0;
  EXPECT_EQ(receive(compositor, getRegistry.size(), &passed), getRegistry);
  EXPECT_EQ(passed, 1);

  // The globals: the selection's manager names seats and is left out; the stand-in seat comes
  // after the others, before the event of another object that ends them, which passes as it
  // came.
  const Bytes other = message(7, 3);
  sendAll(compositor, joined({global(1, "wl_compositor", 4), global(2, "wl_subcompositor", 1),
                              global(3, "wl_data_device_manager", 3), other}));
  const Bytes shown = joined({global(1, "wl_compositor", 4), global(2, "wl_subcompositor", 1),
                              global(StandInName, "wl_seat", 5), other});
  EXPECT_EQ(receive(client, shown.size()), shown);

  // Binding the stand-in binds the subcompositor under the same number, and the seat answers
  // for itself: no devices, and its name.
  sendAll(client, bindRequest(StandInName, "wl_seat", 5, 9));
  EXPECT_EQ(receive(compositor, bindRequest(2, "wl_subcompositor", 1, 9).size()),
            bindRequest(2, "wl_subcompositor", 1, 9));
  body.clear();
  putWord(body, 0);
  Bytes seatName;
  putString(seatName, "seat0");
  const Bytes answer = joined({message(9, 0, body), message(9, 1, seatName)});
  EXPECT_EQ(receive(client, answer.size()), answer);

  // The seat's release is the subcompositor's destroy; a message split across writes arrives
  // whole.
  sendAll(client, message(9, 3));
  EXPECT_EQ(receive(compositor, 8), message(9, 0));
  const Bytes split = message(5, 2, Bytes(12, 0xab));
  sendAll(client, Bytes(split.begin(), split.begin() + 6));
  sendAll(client, Bytes(split.begin() + 6, split.end()));
  EXPECT_EQ(receive(compositor, split.size()), split);

  // A registry whose globals name a seat (a handed-over connection's, which the game could not
  // look at first): they are held until something else comes, then pass as they came, the
  // seat's users with them, and no stand-in is added.
  body.clear();
  putWord(body, 3);
  const Bytes secondRegistry = message(1, 1, body);
  sendAll(client, secondRegistry);
  EXPECT_EQ(receive(compositor, secondRegistry.size()), secondRegistry);
  const Bytes withSeat = joined({global(1, "wl_compositor", 4, 3), global(4, "wl_seat", 7, 3),
                                 global(3, "wl_data_device_manager", 3, 3)});
  sendAll(compositor, withSeat);
  EXPECT_TRUE(receive(client, 1, nullptr, 200).empty());
  sendAll(compositor, other);
  EXPECT_EQ(receive(client, withSeat.size() + other.size()), joined({withSeat, other}));

  // The compositor's end is the client's.
  close(compositor);
  EXPECT_TRUE(receive(client, 1).empty());
  close(client);
  close(listener);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pilework
