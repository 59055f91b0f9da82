#include "viewer.hpp"

#include <GL/glut.h>

#include <vector>

int main(int argc, char* argv[]) {
    // GLUT gets the whole command line, but only the last path component of
    // the program name. It may remove the options it knows; what it leaves
    // is not looked at again.
    std::vector<char*> glutArgv(argv, argv + argc);
    if (glutArgv.empty()) {
        glutArgv.push_back(nullptr);
    }
    glutArgv[0] = julia::programName(glutArgv[0]);
    glutArgv.push_back(nullptr);
    int glutArgc = static_cast<int>(glutArgv.size()) - 1;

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
