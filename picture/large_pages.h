// Memory for large pictures in huge pages. A photo decodes to tens of megabytes: in 4 KiB pages
// every 4 KiB of them costs a page fault when it is first written, which together come to about a
// quarter of the decoding's time. Blocks mapped on their own at a 2 MiB boundary and offered to
// the kernel for transparent huge pages take one fault per 2 MiB. Where the kernel has no free
// huge page it compacts memory for one during the fault, which costs far more than the faults
// saved, so huge pages are asked for only while the kernel has enough of them free. Measured on a
// machine with its free memory fragmented, first starts of a 6000 x 4000 photo were faster with
// the request, in the median and in the slowest tenth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pilework {

inline constexpr std::size_t HugePage = std::size_t{2} << 20;

// A block of `size` bytes at a 2 MiB boundary, reading as zeros, mapped `length` bytes long (size
// rounded up to whole huge pages); null when it cannot be mapped.
void* mapLargeBlock(std::size_t size, std::size_t& length);

// Gives back a block of mapLargeBlock with its length.
void unmapLargeBlock(void* block, std::size_t length);

// The free 2 MiB blocks in `buddyInfo`, the text of /proc/buddyinfo: each zone's line counts its
// free blocks of 4 KiB pages by order, 2^0, 2^1, ... pages, and one of order 9 or more holds
// 2^(order - 9) huge pages.
std::uint64_t freeHugePages(std::string_view buddyInfo);

}  // namespace pilework
