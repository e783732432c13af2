// How the tests of a stage's failures say what they expect: the code the run
// ends with and the line it shows. A run that ends with the right code but
// another message (any reporter exits 1) fails the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/bytes.h"
#include "support/run_binary.h"

namespace lexoconv::testsupport {

// Runs body in a child process as main runs the conversion; holds when it
// ended with exitCode and what it printed holds message (system text given
// in UTF-8, looked for as this console shows it).
inline testing::AssertionResult runEnds(const std::function<void()>& body, int exitCode,
                                        const std::string& message) {
    const RunResult run = runInChild(body);
    const bool codeRight = run.exitCode == (exitCode & 0xFF);
    const bool messageShown = run.output.find(console(message)) != std::string::npos;
    if (codeRight && messageShown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ended with " << run.exitCode << " (expected " << (exitCode & 0xFF)
                                       << ") and printed\n"
                                       << run.output << "\nwhere the run should show\n"
                                       << console(message);
}

}  // namespace lexoconv::testsupport
