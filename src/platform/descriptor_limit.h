#pragma once
// How many files the process may hold open at once. Qt, GLib and the sound libraries open
// descriptors of their own behind every dialog and device, and some of them (GLib's event loop
// of a dialog's worker thread) end the program rather than fail when none is left; the kernel's
// default soft limit is far below what the system allows a process.

namespace orvane {

// Raises the soft limit on open files to the hard limit. Call once, at start.
void RaiseDescriptorLimit();

// True when at least `count` more files can be opened now.
bool DescriptorsFree(int count);

}  // namespace orvane
