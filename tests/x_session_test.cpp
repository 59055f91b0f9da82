// The window tests' own tools, where a fault would show only as a window test
// that fails now and then.
#include <gtest/gtest.h>

// Last: Xlib defines macros such as Bool that clash with names in GoogleTest.
#include "x_session.hpp"

#include <sstream>

namespace {

using namespace std::chrono_literals;
using x_session::Process;

// The tests read a child's output while it runs (mutter's, to learn its
// display): reading must lose nothing of what the child writes meanwhile.
TEST(Process, OutputReadWhileTheChildWritesKeepsEveryLine) {
    constexpr int lines = 5000;
    Process writer("/bin/sh",
                   {"/bin/sh", "-c",
                    "i=0; while [ $i -lt " + std::to_string(lines) +
                        R"( ]; do echo "line $i"; echo "line $i" >&2; i=$((i + 1)); done)"},
                   Process::Options{std::nullopt, "", -1});
    int reads = 0;
    while (writer.running()) {
        static_cast<void>(writer.standardError());
        static_cast<void>(writer.standardOutput());
        ++reads;
    }
    ASSERT_TRUE(writer.waitFor(10s));
    std::cout << reads << " reads while it wrote\n";
    for (const std::string& text : {writer.standardOutput(), writer.standardError()}) {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line) && line == "line " + std::to_string(n)) {
            ++n;
        }
        EXPECT_EQ(n, lines) << "the line after the last in order: \"" << line << "\"";
    }
}

}  // namespace
