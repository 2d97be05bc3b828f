// A window on SDL's Wayland driver without EGL.
//
// SDL gives every Wayland window that is not a Vulkan window an EGL surface, which loads EGL and a
// GL driver into the process (without a GPU, a software rasteriser with its compiler), although
// our own buffers show the picture. A window made with SDL_WINDOW_VULKAN gets none; SDL only needs
// a Vulkan loader loaded first, which it asks whether its instance offers the two surface
// extensions, and asks nothing more until a Vulkan surface is wanted, which the game never wants.
// The game is its own stand-in for that loader: the build gives the executable the library name
// VulkanStandInName, so the dynamic loader hands SDL the program itself when SDL loads a library
// of that name, and the program answers that one question. Only the window thread calls these.
#pragma once

namespace pilework {

// The library name the build gives the executable.
inline constexpr const char* VulkanStandInName = "pilework-vulkan-stand-in";

// On SDL's wayland driver: has SDL take the stand-in as its Vulkan loader, so that a window made
// with SDL_WINDOW_VULKAN next has no EGL surface. False on other drivers, and where the program
// does not carry the name (SDL then takes nothing).
bool loadVulkanStandIn();

// Lets SDL go of it again, once no window made with it is left.
void unloadVulkanStandIn();

}  // namespace pilework
