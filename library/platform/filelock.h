#pragma once
// An advisory lock on an open file, so that two processes never write the same file at once.
// The lock belongs to the open file and goes with it when the file is closed.
namespace platform {

// Takes an exclusive lock on the open file descriptor without waiting; false when another
// open file (in this process or another) holds it.
bool tryLockFileExclusive(int fd);

}  // namespace platform
