#pragma once

namespace velnarod::services {

// Blocks of 128 KiB and more (a reply, a notebook's file, its summary) are
// given back to the system as soon as they are freed. glibc would otherwise
// raise that bound to the size of the largest block freed so far and keep
// the next ones in its heap, where they stay after the work that needed them
// is over. Called once, first thing; does nothing where the C library has no
// such setting.
void returnLargeBlocksWhenFreed();

}  // namespace velnarod::services
