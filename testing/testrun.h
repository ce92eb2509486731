#pragma once
// What every test binary does around its tests (the test main installs it): the watch for
// unexpected modal windows, and after each test the program-wide state of the library and the
// process environment put back as the binary began, so that a test finds the same state
// whatever ran before it.
#include <gtest/gtest.h>

namespace testing_support {

void installTestRun();

// For a test of what a program does once in its run (a box shown once, settings read once):
// true where the test goes on, in a process that runs this test alone. In a process that runs
// more tests, runs the test in a new process of the same binary, fails with its output when it
// fails there, and gives false: the caller returns.
bool inProcessOfItsOwn();

}  // namespace testing_support
