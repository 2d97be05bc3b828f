// The stand-in for a Vulkan loader: the one entry point SDL looks up, and the one question it asks.
#include "platform/window/vulkan_stand_in.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// VkExtensionProperties, laid out as the Vulkan interface defines it.
struct ExtensionProperties {
  char extensionName[256];
  std::uint32_t specVersion;
};

constexpr std::int32_t Success = 0;     // VK_SUCCESS
constexpr std::int32_t Incomplete = 5;  // VK_INCOMPLETE: the caller's array held fewer

// The instance extensions SDL's Wayland driver requires of a loader.
constexpr const char* SurfaceExtensions[] = {"VK_KHR_surface", "VK_KHR_wayland_surface"};
constexpr std::uint32_t SurfaceExtensionCount = 2;

// vkEnumerateInstanceExtensionProperties: the two surface extensions, in the usual two calls (the
// count, then the array).
std::int32_t enumerateExtensions(const char* layer, std::uint32_t* count,
                                 ExtensionProperties* properties) {
  if (count == nullptr) return Success;
  if (layer != nullptr) {
    *count = 0;
    return Success;
  }
  if (properties == nullptr) {
    *count = SurfaceExtensionCount;
    return Success;
  }
  const std::uint32_t given = *count < SurfaceExtensionCount ? *count : SurfaceExtensionCount;
  for (std::uint32_t i = 0; i < given; ++i) {
    std::memset(&properties[i], 0, sizeof properties[i]);
    std::strncpy(properties[i].extensionName, SurfaceExtensions[i],
                 sizeof properties[i].extensionName - 1);
    properties[i].specVersion = 1;
  }
  *count = given;
  return given < SurfaceExtensionCount ? Incomplete : Success;
}

}  // namespace

// vkGetInstanceProcAddr, exported by the executable (the build names it): the enumeration above
// without an instance, nothing else.
extern "C" __attribute__((visibility("default"))) void* vkGetInstanceProcAddr(void* instance,
                                                                              const char* name) {
  if (instance != nullptr || name == nullptr ||
      std::string_view(name) != "vkEnumerateInstanceExtensionProperties") {
    return nullptr;
  }
  return reinterpret_cast<void*>(&enumerateExtensions);
}

namespace pilework {

bool loadVulkanStandIn() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "wayland") return false;
  return SDL_Vulkan_LoadLibrary(VulkanStandInName) == 0;
}

void unloadVulkanStandIn() { SDL_Vulkan_UnloadLibrary(); }

}  // namespace pilework
