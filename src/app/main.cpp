#include "viewer.hpp"

#include <GL/glut.h>

#include <algorithm>
#include <cstddef>
#include <vector>

int main(int argc, char* argv[]) {
    // GLUT gets the whole command line, but only the last path component of
    // the program name. It may remove the options it knows; what it leaves
    // is not looked at again. The copy is sized once, with room for the name
    // that an empty command line lacks and for the closing null pointer.
    int glutArgc = argc > 0 ? argc : 1;
    std::vector<char*> glutArgv(static_cast<std::size_t>(glutArgc) + 1, nullptr);
    std::copy(argv, argv + argc, glutArgv.begin());
    glutArgv[0] = julia::programName(glutArgv[0]);

    glutInit(&glutArgc, glutArgv.data());
    // Created at its final size: the driver sizes its buffer at creation, and
    // a size taken from -geometry (zero, or far beyond what X can hold) would
    // otherwise make the window fail or the driver crash. The position from
    // -geometry stays.
    glutInitWindowSize(julia::windowWidth, julia::windowHeight);
    glutCreateWindow(julia::windowTitle);
    glutReshapeWindow(julia::windowWidth, julia::windowHeight);
    glutDisplayFunc(julia::drawFrame);
    glutMainLoop();
    return 0;
}
