// The paths the Windows file calls are given: whole, normalised and prefixed so that no length
// limit applies, a share's path in its own prefixed form, and a path already in a prefixed form
// as it is.
#include "picture/windows_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace pilework {
namespace {

TEST(WindowsNamesTest, WholePathsTakeThePrefixOfTheirForm) {
  const struct {
    const wchar_t* whole;
    const wchar_t* extended;
  } cases[] = {
      {L"C:\\Fotos\\bild.png", L"\\\\?\\C:\\Fotos\\bild.png"},
      {L"\\\\server\\share\\bild.png", L"\\\\?\\UNC\\server\\share\\bild.png"},
      {L"\\\\?\\C:\\Fotos\\bild.png", L"\\\\?\\C:\\Fotos\\bild.png"},
      {L"\\\\?\\UNC\\server\\share\\bild.png", L"\\\\?\\UNC\\server\\share\\bild.png"},
      {L"\\\\.\\pipe\\bild", L"\\\\.\\pipe\\bild"},
      {L"bild.png", L"bild.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extendedPath(c.whole), c.extended) << utf8Name(c.whole);
  }
}

TEST(WindowsNamesTest, ARelativePathIsMadeWholeFromTheWorkingFolder) {
  wchar_t working[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, working);
  ASSERT_GT(length, 2U);
  ASSERT_LE(length, MAX_PATH);
  std::wstring folder(working, length);
  if (folder.back() != L'\\') folder += L'\\';
  EXPECT_EQ(systemPath(L"Fotos/alt\\..\\neu/./bild.png"),
            extendedPath(folder + L"Fotos\\neu\\bild.png"));
  EXPECT_EQ(systemPath(L"\\\\?\\C:\\a\\..\\b"), L"\\\\?\\C:\\a\\..\\b");
  EXPECT_EQ(systemPath(L""), L"");
}

}  // namespace
}  // namespace pilework
