// SDL's memory functions with its large blocks in huge pages (picture/large_pages.h): SDL fills a
// new surface with zeros before the decoder writes it, so a photo's surface is written twice,
// page fault by page fault in 4 KiB pages. Blocks of 8 MiB or more are mapped on their own; every
// other block is the C library's, as SDL's own functions would make it, so a block that SDL got
// before these functions were set is freed as it always was.
#pragma once

namespace pilework {

// Sets SDL's memory functions to these, once for the process; called before each decode, ahead
// of any surface the decoder makes.
void useLargePagesForSdl();

}  // namespace pilework
