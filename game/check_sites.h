// The rules' check sites: the number a failure report gives after "at line", one for each check
// that can end the game. Players and the tests know a failure by its number (22 is the window,
// 25 the first picture, ...), so every number stays what it is and no two checks share one; the
// table below is checked for that at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pilework {

// Start-up (setup.cpp): opening the window, then loading each picture in turn.
inline constexpr std::int32_t ScreenSite = 22;
inline constexpr std::int32_t LoadBottomLeftSite = 25;
inline constexpr std::int32_t LoadBottomRightSite = 27;
inline constexpr std::int32_t LoadTopLeftSite = 30;
inline constexpr std::int32_t LoadTopRightSite = 32;

// A new piece (frame.cpp): its slot, and its image for where it starts.
inline constexpr std::int32_t NewSlotSite = 44;
inline constexpr std::int32_t NewImageSite = 53;

// Falling (falling.cpp): the moving piece's slot, its height against the floor, and the other
// piece's left edge, its right edge and top, and the moving piece's height set on top of it.
inline constexpr std::int32_t MovedSlotSite = 59;
inline constexpr std::int32_t FloorSite = 63;
inline constexpr std::int32_t LeftOfSite = 67;
inline constexpr std::int32_t RightOfSite = 68;
inline constexpr std::int32_t AboveSite = 70;
inline constexpr std::int32_t SetOnTopSite = 71;

// The grab (grab.cpp): the hit test across and down, and the drag across and down.
inline constexpr std::int32_t HitAcrossSite = 79;
inline constexpr std::int32_t HitDownSite = 80;
inline constexpr std::int32_t DragAcrossSite = 88;
inline constexpr std::int32_t DragDownSite = 89;

// The assembly test (victory.cpp): each kind's piece, then the four pairs of distances.
inline constexpr std::int32_t BottomLeftSite = 94;
inline constexpr std::int32_t BottomRightSite = 96;
inline constexpr std::int32_t TopLeftSite = 98;
inline constexpr std::int32_t TopRightSite = 100;
inline constexpr std::int32_t BottomsSite = 102;
inline constexpr std::int32_t TopsSite = 103;
inline constexpr std::int32_t LeftsSite = 104;
inline constexpr std::int32_t RightsSite = 105;

// Drawing a frame (frame.cpp): each piece's slot, the drawing's status, and the pause.
inline constexpr std::int32_t DrawSlotSite = 119;
inline constexpr std::int32_t DrawStatusSite = 120;
inline constexpr std::int32_t PauseSite = 125;

// Every site above; a new one goes there and here.
inline constexpr std::array AllCheckSites{ScreenSite,      LoadBottomLeftSite, LoadBottomRightSite,
                                          LoadTopLeftSite, LoadTopRightSite,   NewSlotSite,
                                          NewImageSite,    MovedSlotSite,      FloorSite,
                                          LeftOfSite,      RightOfSite,        AboveSite,
                                          SetOnTopSite,    HitAcrossSite,      HitDownSite,
                                          DragAcrossSite,  DragDownSite,       BottomLeftSite,
                                          BottomRightSite, TopLeftSite,        TopRightSite,
                                          BottomsSite,     TopsSite,           LeftsSite,
                                          RightsSite,      DrawSlotSite,       DrawStatusSite,
                                          PauseSite};

static_assert(
    [] {
      for (std::size_t i = 0; i < AllCheckSites.size(); ++i) {
        for (std::size_t j = i + 1; j < AllCheckSites.size(); ++j) {
          if (AllCheckSites[i] == AllCheckSites[j]) return false;
        }
      }
      return true;
    }(),
    "two check sites share a number");

}  // namespace pilework
