// Windows has no Wayland, and its windows no EGL surface to avoid: no stand-in is needed.
#include "platform/window/vulkan_stand_in.h"

namespace pilework {

bool loadVulkanStandIn() { return false; }

void unloadVulkanStandIn() {}

}  // namespace pilework
