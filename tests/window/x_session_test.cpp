// The window tests' own tools, where a fault would show only as a window test
// that fails now and then.
#include <gtest/gtest.h>

// Last: Xlib defines macros such as Bool that clash with names in GoogleTest.
#include "x_session.hpp"

#include <png.h>
#include <unistd.h>

#include <cstdio>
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

// A wrong capture is kept as a PNG for a look: read back with libpng it holds
// the very pixels captured, each channel in its place, row by row from the
// top. Six colours in three columns and two rows tell channels, rows and
// columns apart.
TEST(SavePng, ReadBackGivesThePixelsWritten) {
    const x_session::Image image{3, 2, {0x000000, 0x0000FF, 0x123456, 0xFF0000, 0x00FF00, 0xFEDCBA}};
    const std::string path = testing::TempDir() + "save_png_test_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(x_session::savePng(image, path));

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << png.message;
    EXPECT_EQ(png.format, PNG_FORMAT_RGB) << "the file is not 8-bit RGB";
    EXPECT_EQ(png.width, 3U);
    EXPECT_EQ(png.height, 2U);
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    const bool read = png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) != 0;
    std::remove(path.c_str());
    ASSERT_TRUE(read) << png.message;
    ASSERT_EQ(bytes.size(), 3 * image.rgb.size());
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            const auto at = 3 * static_cast<std::size_t>(row * image.width + column);
            const std::uint32_t p = std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
            EXPECT_EQ(p, image.at(row, column)) << "row " << row << ", column " << column;
        }
    }
}

TEST(SavePng, UnwritablePathIsFalse) {
    const x_session::Image image{1, 1, {0x0000FF}};
    EXPECT_FALSE(x_session::savePng(image, "/nonexistent/directory/capture.png"));
}

// The capture of an area of the screen holds the screen's pixels there, none shifted or turned. A window at
// (10, 20) of eight colours, bands 10 pixels wide and 15 high, read across
// the bands' edges; an area reaching past the screen gives nothing.
TEST(Capture, AreaOfTheScreenIsItsPixels) {
    x_session::PrivateDisplay display({200, 100});
    if (display.missing()) {
        GTEST_SKIP() << *display.missing();
    }
    Display* connection = display.connection();
    const Window root = DefaultRootWindow(connection);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window = XCreateWindow(connection, root, 10, 20, 40, 30, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(connection, window);
    XSync(connection, False);
    const auto colour = [](int x, int y) { return 0x102030U * static_cast<unsigned>(1 + x / 10 + 4 * (y / 15)); };
    GC gc = XCreateGC(connection, window, 0, nullptr);
    for (int band = 0; band < 8; ++band) {
        XSetForeground(connection, gc, colour(10 * (band % 4), 15 * (band / 4)));
        XFillRectangle(connection, window, gc, 10 * (band % 4), 15 * (band / 4), 10, 15);
    }
    XFreeGC(connection, gc);
    XSync(connection, False);

    const x_session::Geometry area{15, 28, 30, 15};
    const auto shot = x_session::capture(connection, root, area);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, area.width);
    ASSERT_EQ(shot->height, area.height);
    int differing = 0;
    for (int row = 0; row < area.height; ++row) {
        for (int column = 0; column < area.width; ++column) {
            differing += shot->at(row, column) != colour(area.x + column - 10, area.y + row - 20);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(x_session::capture(connection, root, {190, 90, 20, 20}));
}

}  // namespace
