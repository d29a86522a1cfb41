#pragma once
// gtest reports every failed check to a debugger too (OutputDebugStringA),
// and that raises an exception that the system catches again at once. 32-bit
// Wine under qemu cannot unwind from it: the first failed check used to end
// a Windows-side test program there, hiding every check and test after it.

namespace rig {

// Replaces gtest's result printer with one that prints the same lines but
// tells no debugger. Call it after InitGoogleTest and before RUN_ALL_TESTS.
void UseFailurePrinter();

}  // namespace rig
