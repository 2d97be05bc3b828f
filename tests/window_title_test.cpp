// The window title taken from the executable's name.

#include "platform/window/window_title.h"

#include <gtest/gtest.h>

namespace pilework {
namespace {

TEST(WindowTitleTest, TitleIsTheExecutableNameWithoutExtension) {
  struct Case {
    const char* path;
    const char* title;
  };
  for (const Case c :
       {Case{"/usr/games/Pilework.exe", "Pilework"}, Case{"/work/build/pilework", "pilework"},
        Case{"/opt/v1.2/pilework", "pilework"}, Case{"/tmp/a.b.c", "a.b"},
        Case{"pilework", "pilework"}}) {
    EXPECT_EQ(windowTitle(c.path), c.title) << c.path;
  }
}

}  // namespace
}  // namespace pilework
