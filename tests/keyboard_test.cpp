// The key buffer as the window thread fills it, readKey and keySleep.

#include "platform/input/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <limits>
#include <string>

#include "platform/input/key_buffer.h"
#include "platform/screen/screen_lock.h"
#include "tests/test_threads.h"

namespace pilework {
namespace {

using namespace testing_threads;

// Stores a code the way the window thread does: under the screen lock.
void storeKeyAsWindow(std::int32_t code) {
  ASSERT_TRUE(tryTakeScreenLevel(1000));
  storeKey(code);
  giveBackScreenLevel();
}

class KeyBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { resetKeyBuffer(); }
};

TEST_F(KeyBufferTest, KeepsTheNewestFifteenInOrder) {
  for (std::int32_t code = 'A'; code < 'A' + 20; ++code) storeKeyAsWindow(code);
  for (char expected = 'A' + 5; expected < 'A' + 20; ++expected) {
    EXPECT_EQ(readKey(), std::string(1, expected));
  }
  EXPECT_EQ(readKey(), "");
}

TEST_F(KeyBufferTest, KeyTexts) {
  struct Case {
    std::int32_t code;
    std::string text;
  };
  const Case cases[] = {
      {27, "\x1b"},
      {'a', "a"},
      {255, "\xff"},
      {extendedKey(72), "\xffH"},
      {extendedKey(59), "\xff;"},
      {CloseRequestKey, "\xffk"},
  };
  for (const Case& c : cases) storeKeyAsWindow(c.code);
  for (const Case& c : cases) EXPECT_EQ(readKey(), c.text) << "code " << c.code;
}

TEST_F(KeyBufferTest, WaitsThatEndAtOnce) {
  struct Case {
    std::int32_t milliseconds;
    bool keyStored;
  };
  // Without the key, a wait of -1 or 60 s would outlast the patience; 0 and other negatives
  // never wait.
  for (const Case c : {Case{-1, true}, Case{60'000, true}, Case{0, false}, Case{-2, false},
                       Case{std::numeric_limits<std::int32_t>::min(), false}}) {
    SCOPED_TRACE(testing::Message() << "keySleep(" << c.milliseconds << ")");
    resetKeyBuffer();
    if (c.keyStored) storeKeyAsWindow('a');
    std::future<void> wait = runDetached([ms = c.milliseconds] { keySleep(ms); });
    EXPECT_EQ(wait.wait_for(Patience), std::future_status::ready);
    if (c.keyStored) {
      EXPECT_EQ(readKey(), "a") << "the key stays for readKey";
    }
  }
}

TEST_F(KeyBufferTest, WaitingKeysFromBeforeTheLatestReadDoNotEndTheWait) {
  storeKeyAsWindow('a');
  storeKeyAsWindow('b');
  EXPECT_EQ(readKey(), "a");  // 'b' still waits, but arrived before this read

  std::future<void> wait = runDetached([] { keySleep(-1); });
  // Three key tests' worth: a wait that ends here ended on 'b'.
  EXPECT_EQ(wait.wait_for(150ms), std::future_status::timeout);
  storeKeyAsWindow('c');
  EXPECT_EQ(wait.wait_for(Patience), std::future_status::ready);
  EXPECT_EQ(readKey(), "b");
  EXPECT_EQ(readKey(), "c");
}

}  // namespace
}  // namespace pilework
