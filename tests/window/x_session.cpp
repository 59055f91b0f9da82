#include "x_session.hpp"

#include "window_finder.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX's, not in <csignal>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

// POSIX has the program declare it; glibc does too, but only for _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace x_session {

namespace {

// A child's standard output or error, in memory rather than in /tmp: with the
// disk full, a child's writes there failed and the rest of what it printed was
// lost, while it still ended with 0.
std::FILE* outputFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "w+");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

std::string readAll(std::FILE* file) {
    std::string text;
    if (file == nullptr) {
        return text;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return text;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

// X errors (a capture of a window that is not fully on screen, say) become
// failed calls, not the end of the test process.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// A new directory under /tmp, mode 0700 (as Wayland wants its runtime
// directory), named from `prefix`.
std::string privateDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory " + pattern);
    }
    return pattern;
}

// HOME and the XDG directories, all in `directory`: a desktop program's
// settings, caches and sockets go there, not to the tester's.
std::vector<std::string> homeIn(const std::string& directory) {
    return {"HOME=" + directory, "XDG_CONFIG_HOME=" + directory, "XDG_CACHE_HOME=" + directory,
            "XDG_RUNTIME_DIR=" + directory};
}

// A desktop's program on a session bus of its own, as in its session: mutter
// as in GNOME's, xfwm4 with the settings daemon (xfconfd) the bus starts for
// it, as in Xfce's. setpriv ends the program when dbus-run-session goes, so
// that a test killed outright leaves no compositor behind.
std::vector<std::string> onSessionBus(const std::string& program, std::initializer_list<std::string> arguments) {
    std::vector<std::string> argv{
        "/usr/bin/dbus-run-session", "--", "/usr/bin/setpriv", "--pdeathsig", "TERM", program};
    argv.insert(argv.end(), arguments);
    return argv;
}

std::vector<std::string> mutterCommand(std::initializer_list<std::string> arguments) {
    return onSessionBus("/usr/bin/mutter", arguments);
}

}  // namespace

void reportTime(const std::string& what, std::chrono::milliseconds took, std::chrono::milliseconds limit) {
    std::cout << "time: " << what << " took " << took.count() << " ms";
    if (limit > 0ms) {
        std::cout << " of its " << limit.count() << " ms";
    }
    std::cout << std::endl;
}

Process::Process(const std::string& program, const std::vector<std::string>& argv, const Options& options)
    : out_(outputFile("stdout")), err_(outputFile("stderr")) {
    if (out_ == nullptr || err_ == nullptr) {
        throw std::runtime_error("no memory file for a child's output");
    }
    // The child shares the files' offsets, which each read of its output
    // here moves back to the start: without O_APPEND its next write would
    // land over what it wrote before.
    for (std::FILE* file : {out_, err_}) {
        fcntl(fileno(file), F_SETFL, fcntl(fileno(file), F_GETFL) | O_APPEND);
    }
    // The test's own environment, less DISPLAY and what the options set:
    // the first of two settings of a name is the one a program sees.
    const auto overridden = [&](const char* entry) {
        const std::string_view name(entry, std::strcspn(entry, "="));
        const auto setsName = [&](const std::string& e) {
            return e.size() > name.size() && e.starts_with(name) && e[name.size()] == '=';
        };
        return name == "DISPLAY" || std::any_of(options.environment.begin(), options.environment.end(), setsName);
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) {
            env.emplace_back(*e);
        }
    }
    if (options.display) {
        env.push_back("DISPLAY=" + *options.display);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    argp.reserve(args.size() + 1);
    for (std::string& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Die with the test process, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(fileno(out_), STDOUT_FILENO);
        dup2(fileno(err_), STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0) {
            _exit(127);
        }
        if (options.extraFd >= 0) {
            fcntl(options.extraFd, F_SETFD, 0);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        execve(program.c_str(), argp.data(), envp.data());
        _exit(127);
    }
    // Also here, so that the group exists before the child gets to exec.
    setpgid(pid_, pid_);
}

Process::~Process() {
    stop();
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (err_ != nullptr) {
        std::fclose(err_);
    }
}

bool Process::running() {
    return !waitFor(0ms).has_value();
}

void Process::kill(int signal) {
    // The number stays the group's while the leader is not reaped or any
    // other member runs; a group that ended with its leader is left alone.
    if (running() || ::kill(-pid_, 0) == 0) {
        ::kill(-pid_, signal);
    }
    waitFor(10s);
}

void Process::stop() {
    if (!running()) {
        return;  // ended by itself, and with it what it started
    }
    // Asked first, so that X servers remove their lock files and sockets.
    kill(SIGTERM);
    if (!waitUntil([&] { return ::kill(-pid_, 0) != 0; }, 5s)) {
        kill(SIGKILL);
    }
}

std::optional<int> Process::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
            status_ = status;
            const auto ms = [](const timeval& t) {
                return std::chrono::milliseconds{t.tv_sec * 1000 + t.tv_usec / 1000};
            };
            used_ = ms(usage.ru_utime) + ms(usage.ru_stime);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return status_;
}

std::string Process::standardOutput() const {
    return readAll(out_);
}

std::string Process::standardError() const {
    return readAll(err_);
}

std::string besideThisProgram(const std::string& fromHere) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / fromHere).lexically_normal().string();
}

std::optional<std::string> missingPrograms(const std::vector<std::string>& programs) {
    const char* path = std::getenv("PATH");
    for (const std::string& program : programs) {
        std::vector<std::filesystem::path> candidates;
        if (program.find('/') != std::string::npos) {
            candidates.emplace_back(program);
        } else {
            std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
            for (std::string directory; std::getline(directories, directory, ':');) {
                candidates.push_back(std::filesystem::path(directory) / program);
            }
        }
        if (std::none_of(candidates.begin(), candidates.end(),
                         [](const auto& candidate) { return access(candidate.c_str(), X_OK) == 0; })) {
            return std::filesystem::path(program).filename().string() + " is not installed";
        }
    }
    return std::nullopt;
}

std::optional<std::string> missingZink() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", error)) {
        if (entry.path().filename().string().starts_with("lvp_icd")) {
            return std::nullopt;
        }
    }
    return "no Vulkan driver for zink: lavapipe (mesa-vulkan-drivers) is not installed";
}

PrivateDisplay::PrivateDisplay(ScreenSize screen, Server server) {
    missing_ = server == Server::xvfb
                   ? missingPrograms({"/usr/bin/Xvfb"})
                   : missingPrograms({"/usr/bin/mutter", "/usr/bin/Xwayland", "/usr/bin/dbus-run-session"});
    if (missing_) {
        return;
    }
    if (server == Server::xvfb) {
        startXvfb(screen);
    } else {
        startMutterWayland(screen);
    }
    XSetErrorHandler(ignoreXError);
    // Xlib reads the authority file named in the environment when it connects.
    const char* ownAuthority = std::getenv("XAUTHORITY");
    const std::optional<std::string> saved = ownAuthority ? std::optional<std::string>(ownAuthority) : std::nullopt;
    for (const std::string& assignment : clientEnvironment_) {
        const std::size_t equals = assignment.find('=');
        setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
    connection_ = XOpenDisplay(name_.c_str());
    if (saved) {
        setenv("XAUTHORITY", saved->c_str(), 1);
    } else {
        unsetenv("XAUTHORITY");
    }
    if (connection_ == nullptr) {
        throw std::runtime_error("cannot connect to the X server on " + name_);
    }
}

void PrivateDisplay::startXvfb(ScreenSize screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Xvfb writes the display number it chose to the descriptor once it
    // accepts connections.
    server_.emplace("/usr/bin/Xvfb",
                    std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24",
                                             "-nolisten", "tcp"},
                    Process::Options{std::nullopt, "", fds[1]});
    close(fds[1]);
    const auto started = std::chrono::steady_clock::now();
    // 130 to 150 ms seen on a quiet machine.
    constexpr auto startLimit = 30s;
    std::string number;
    char c = 0;
    pollfd ready{fds[0], POLLIN, 0};
    while (c != '\n') {
        const auto left = startLimit - elapsedSince(started);
        if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) != 1 || read(fds[0], &c, 1) != 1) {
            break;
        }
        if (c != '\n') {
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty() || c != '\n') {
        throw std::runtime_error("Xvfb did not start within " + std::to_string(startLimit.count()) +
                                 " s: " + server_->standardError());
    }
    name_ = ":" + number;
    reportTime("Xvfb accepted connections", elapsedSince(started), startLimit);
}

void PrivateDisplay::startMutterWayland(ScreenSize screen) {
    runtimeDirectory_ = privateDirectory("julia-wayland");
    const std::string monitor = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    const std::vector<std::string> argv = mutterCommand({"--wayland", "--headless", "--virtual-monitor", monitor});
    server_.emplace(argv[0], argv, Process::Options{std::nullopt, "", -1, homeIn(runtimeDirectory_)});
    // It starts XWayland at once and names its display in its log.
    const std::string announcement = "Using public X11 display ";
    std::string log;
    constexpr auto displayLimit = 30s;  // seen up to 2.2 s with a 2-thread CPU load beside the suite: 13x
    const auto started = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            log = server_->standardError();
            return log.find(announcement) != std::string::npos || !server_->running();
        },
        displayLimit, 20ms);
    reportTime("mutter named its XWayland display", elapsedSince(started), displayLimit);
    const std::size_t at = log.find(announcement);
    if (at == std::string::npos) {
        throw std::runtime_error("mutter named no X11 display: " + log);
    }
    const std::size_t from = at + announcement.size();
    name_ = log.substr(from, log.find_first_not_of(":0123456789", from) - from);
    // Clients are let in with the authority file it wrote beside its socket.
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDirectory_)) {
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth.")) {
            clientEnvironment_.push_back("XAUTHORITY=" + entry.path().string());
        }
    }
    if (clientEnvironment_.size() != 1) {
        throw std::runtime_error("no single XWayland authority file in " + runtimeDirectory_);
    }
}

PrivateDisplay::~PrivateDisplay() {
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
    // mutter removes XWayland's lock files and sockets when it is asked to
    // quit, not when its X server or its bus is ended first; its session bus
    // then ends with it.
    if (!runtimeDirectory_.empty() && server_->running()) {
        std::ifstream children("/proc/" + std::to_string(server_->pid()) + "/task/" + std::to_string(server_->pid()) +
                               "/children");
        for (pid_t child; children >> child;) {
            std::ifstream command("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            if (std::getline(command, name) && name == "mutter") {
                kill(child, SIGTERM);
            }
        }
        server_->waitFor(5s);
    }
    server_.reset();
    if (!runtimeDirectory_.empty()) {
        std::filesystem::remove_all(runtimeDirectory_);
    }
}

void PrivateDisplay::stopServer() {
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    server_->kill(SIGKILL);
}

std::optional<std::string> WindowManager::missing(const std::string& name) {
    if (name == "mutter" || name == "xfwm4") {
        return missingPrograms({"/usr/bin/dbus-run-session", "/usr/bin/" + name});
    }
    return missingPrograms({"/usr/bin/" + name});
}

namespace {

// The first 32-bit item of a window's property, when it has one of this type.
std::optional<long> propertyValue(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, type, &actualType, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && actualType == type && format == 32 && items == 1) {
        value = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

bool windowManagerAnnounced(Display* display) {
    return propertyValue(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).has_value();
}

// A compositing manager owns the screen's _NET_WM_CM_Sn selection while its
// compositor runs (EWMH).
bool compositorRunning(Display* display) {
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

// A manager announces itself before it is sure to take a window's map
// request: openbox, started on a busy machine, has left a window mapped in
// that moment unmapped for good. A small window of the test's own that the
// manager maps shows that it is past that; a map request it lost is made again.
// Mapped within 0.6 s (openbox) with a 2-thread CPU load beside the suite:
// 16x for the whole.
constexpr auto mapAttempt = 500ms;
constexpr int mapAttempts = 20;
constexpr std::chrono::milliseconds mapLimit = mapAttempt * mapAttempts;

bool mapsNewWindows(Display* display, Process& manager) {
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    bool viewable = false;
    for (int attempt = 0; attempt < mapAttempts && !viewable && manager.running(); ++attempt) {
        XMapWindow(display, probe);
        XFlush(display);
        viewable = waitForViewable(display, probe, true, mapAttempt);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return viewable;
}

// xfwm4's settings as they are after its first start: its defaults, in the
// settings daemon's file for its channel. Into an empty settings store xfwm4
// writes each of its some 80 defaults, and the change notices that its own
// writes bring back make it load its theme and grab all its keys again, 14
// more times before it announces itself: some 7,400 X round trips instead of
// some 700. On a busy machine each round trip waits its turn for the
// processor twice, xfwm4's and the server's: beside 16 CPU-bound threads
// that took 22 to 37 s, and 11 to 16 s with the settings in place. Xfce's
// session finds them saved on every login after the first. The types are
// those xfwm4 writes: a whole number is an int, true or false a bool, but for
// the title shadows, strings (they also take "frame").
void seedXfwm4Settings(const std::string& configHome) {
    std::ifstream defaults("/usr/share/xfwm4/defaults");
    if (!defaults) {
        throw std::runtime_error("xfwm4 has no /usr/share/xfwm4/defaults");
    }
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    std::ostringstream channel;
    channel << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfwm4\" version=\"1.0\">\n"
            << "  <property name=\"general\" type=\"empty\">\n";
    for (std::string line; std::getline(defaults, line);) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const bool whole = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos &&
                           value.find('-', 1) == std::string::npos;
        const bool truth = (value == "true" || value == "false") && !name.starts_with("title_shadow_");
        const char* type = whole ? "int" : truth ? "bool" : "string";
        channel << "    <property name=\"" << escaped(name) << "\" type=\"" << type << "\" value=\"" << escaped(value)
                << "\"/>\n";
    }
    channel << "  </property>\n</channel>\n";
    const std::filesystem::path directory = std::filesystem::path(configHome) / "xfce4/xfconf/xfce-perchannel-xml";
    std::filesystem::create_directories(directory);
    std::ofstream file(directory / "xfwm4.xml");
    file << channel.str();
    if (!file.flush()) {
        throw std::runtime_error("cannot write xfwm4's settings in " + directory.string());
    }
}

}  // namespace

WindowManager::WindowManager(const PrivateDisplay& display, const std::string& name) {
    configDirectory_ = privateDirectory("julia-wm");
    std::vector<std::string> argv;
    if (name == "openbox") {
        argv = {"/usr/bin/openbox", "--sm-disable"};
    } else if (name == "i3") {
        // Its own configuration, so that it starts no wizard and no bar.
        const std::string config = configDirectory_ + "/i3.conf";
        std::ofstream(config) << "font pango:monospace 8\n";
        argv = {"/usr/bin/i3", "-c", config};
    } else if (name == "mutter") {
        argv = mutterCommand({"--x11", "--replace"});
    } else if (name == "xfwm4") {
        // No options, as Xfce's session starts it: its compositor is on by
        // its default settings.
        argv = onSessionBus("/usr/bin/xfwm4", {});
        seedXfwm4Settings(configDirectory_);
    } else {
        throw std::invalid_argument("unknown window manager " + name);
    }
    const bool composites = name == "mutter" || name == "xfwm4";
    std::vector<std::string> environment = homeIn(configDirectory_);
    if (name == "xfwm4") {
        // In Xfce's session the accessibility bus and registry are the
        // session's, running before xfwm4. Here GTK would have the test's own
        // bus start them for every xfwm4: three more programs to start before
        // xfwm4 gets on, which on a busy machine kept it from announcing
        // itself within 10 s. They are no part of what is tested.
        environment.emplace_back("NO_AT_BRIDGE=1");
    }
    environment.insert(environment.end(), display.clientEnvironment().begin(), display.clientEnvironment().end());
    process_.emplace(argv[0], argv, Process::Options{display.name(), "", -1, environment});
    const auto started = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                       .count()) +
               " ms";
    };
    // Seen up to 2.4 s (xfwm4) with a 2-thread CPU load beside the suite at
    // -j 2: 12x, and room for xfwm4's 11 to 16 s beside 16 such threads.
    constexpr auto announceLimit = 30s;
    bool announced = false;
    waitUntil([&] { return (announced = windowManagerAnnounced(display.connection())) || !process_->running(); },
              announceLimit, 20ms);
    if (!announced) {
        throw std::runtime_error(name + " did not announce itself (" + since() + "): " + process_->standardError());
    }
    reportTime(name + " announced itself", elapsedSince(started), announceLimit);
    const auto announcedAt = std::chrono::steady_clock::now();
    if (!mapsNewWindows(display.connection(), *process_)) {
        throw std::runtime_error(name + " announced itself but mapped no window of the test's (" + since() +
                                 "): " + process_->standardError());
    }
    reportTime(name + " mapped the test's window", elapsedSince(announcedAt), mapLimit);
    // A compositing manager that runs without its compositor (xfwm4 turns it
    // off by itself where the X server lacks what it needs) would be tested
    // as a plain stacking one.
    constexpr auto compositorLimit = 10s;  // seen up to 0.16 s under that load: 60x
    const auto mappedAt = std::chrono::steady_clock::now();
    if (composites && !waitUntil([&] { return compositorRunning(display.connection()); }, compositorLimit, 20ms)) {
        throw std::runtime_error(name + " runs without its compositor (" + since() + "): " + process_->standardError());
    }
    if (composites) {
        reportTime(name + " ran its compositor", elapsedSince(mappedAt), compositorLimit);
    }
    startTime_ = elapsedSince(started);
}

bool mutterHasX11Backend() {
    static const bool has = [] {
        Process help("/usr/bin/mutter", {"mutter", "--help"}, Process::Options{});
        const std::optional<int> status = help.waitFor(10s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            throw std::runtime_error("mutter --help failed: " + help.standardError());
        }
        // An option of its own, not --no-x11.
        std::istringstream lines(help.standardOutput());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string option;
            if (words >> option && option == "--x11") {
                return true;
            }
        }
        return false;
    }();
    return has;
}

WindowManager::~WindowManager() {
    process_.reset();
    std::filesystem::remove_all(configDirectory_);
}

std::optional<Window> findWindow(Display* display, const std::string& title, std::chrono::milliseconds timeout,
                                 const std::function<void()>& meanwhile) {
    std::optional<Window> found;
    waitUntil(
        [&] {
            if (meanwhile) {
                meanwhile();
            }
            return (found = window_finder::find(display, title)).has_value();
        },
        timeout, meanwhile ? 1ms : 20ms);
    return found;
}

Geometry geometry(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

std::optional<Image> capture(Display* display, Window window) {
    const Geometry g = geometry(display, window);
    return capture(display, window, {0, 0, g.width, g.height});
}

std::optional<Image> capture(Display* display, Window window, Geometry area) {
    if (area.width <= 0 || area.height <= 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Image out{image->width, image->height, {}};
    out.rgb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const unsigned long value = pixel & mask;
        return static_cast<std::uint32_t>(mask != 0 ? value / (mask & ~(mask << 1)) : 0);
    };
    // The usual 24-bit visual, read straight from the rows: a capture as
    // fast as the server hands it over, for the loops that watch a start.
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
        image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF) {
        for (int row = 0; row < out.height; ++row) {
            const auto* line = reinterpret_cast<const unsigned char*>(image->data) +
                               static_cast<std::size_t>(row) * static_cast<std::size_t>(image->bytes_per_line);
            for (int column = 0; column < out.width; ++column) {
                const unsigned char* p = line + 4 * static_cast<std::size_t>(column);
                out.rgb.push_back(std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
            }
        }
        XDestroyImage(image);
        return out;
    }
    for (int row = 0; row < out.height; ++row) {
        for (int column = 0; column < out.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            out.rgb.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                              channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return out;
}

int waitForPicture(Display* display, Window window, const Prediction& predicted, std::chrono::milliseconds timeout,
                   const std::function<bool()>& keepTrying, Image& lastShot) {
    int differing = std::numeric_limits<int>::max();
    waitUntil(
        [&] {
            if (const auto shot = capture(display, window)) {
                lastShot = *shot;
                differing = picture::differingPixels(*shot, predicted(shot->width, shot->height));
            }
            return differing <= picture::edgePixelAllowance || !keepTrying();
        },
        timeout, 100ms);
    return differing;
}

void moveWindow(Display* display, Window window, int x, int y) {
    XMoveWindow(display, window, x, y);
    XSync(display, False);
}

void resizeWindow(Display* display, Window window, int width, int height) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

bool exposeAndWaitForRedraw(Display* display, Window window, std::chrono::milliseconds timeout) {
    constexpr unsigned long mark = 0xFF0000;  // red: the viewer never draws it
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, mark);
    XFillRectangle(display, window, gc, 8, 8, 4, 4);
    XFreeGC(display, gc);
    // The exposed pixel is cleared to the window's background; the mark,
    // away from it, stays until the client draws over it.
    XClearArea(display, window, 0, 0, 1, 1, True);
    XSync(display, False);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XImage* corner = XGetImage(display, window, 9, 9, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(corner, 0, 0);
            XDestroyImage(corner);
            if (pixel != mark) {
                return true;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

void expose(Display* display, Window window) {
    XClearArea(display, window, 0, 0, 1, 1, True);
    XSync(display, False);
}

void requestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

namespace {

// A request to the window manager about `window`: a client message to the
// root window, the way pagers and task bars ask (EWMH).
void askWindowManager(Display* display, Window window, const char* request, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, request, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) {
        event.xclient.data.l[i] = data[i];
    }
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

constexpr long fromPager = 2;

}  // namespace

void closeThroughWindowManager(Display* display, Window window) {
    askWindowManager(display, window, "_NET_CLOSE_WINDOW", {CurrentTime, fromPager, 0, 0, 0});
}

void minimize(Display* display, Window window) {
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

void activate(Display* display, Window window) {
    askWindowManager(display, window, "_NET_ACTIVE_WINDOW", {fromPager, CurrentTime, 0, 0, 0});
}

void maximize(Display* display, Window window) {
    constexpr long add = 1;
    askWindowManager(display, window, "_NET_WM_STATE",
                     {add, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), fromPager, 0});
}

bool waitForIconic(Display* display, Window window, std::chrono::milliseconds timeout) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    return waitUntil([&] { return propertyValue(display, window, "WM_STATE", wmState) == IconicState; }, timeout);
}

bool waitForViewable(Display* display, Window window, bool viewable, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) &&
                   (attributes.map_state == IsViewable) == viewable;
        },
        timeout);
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::chrono::milliseconds processorTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields 14 and 15, counted after the command name in parentheses, which
    // may itself hold spaces.
    const std::size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) {
        return std::chrono::milliseconds{-1};
    }
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return std::chrono::milliseconds{(user + system) * 1000 / sysconf(_SC_CLK_TCK)};
}

Driver probeDriver(const std::optional<std::string>& display, const std::vector<std::string>& environment,
                   bool points) {
    std::vector<std::string> argv{besideThisProgram(JULIA_POINT_PROBE_PATH)};
    if (points) {
        argv.emplace_back("--points");
    }
    Process probe(argv[0], argv, Process::Options{display, "", -1, environment});
    Driver driver;
    const auto started = std::chrono::steady_clock::now();
    // The points, seven a frame: 25 s at most (zink on Mesa 25, one frame
    // drawn again), seen while the rest of CI ran beside the suite (load
    // average 4 to 6); the limit is nearly 5 times that.
    constexpr std::chrono::milliseconds limit = std::chrono::minutes{2};
    const std::optional<int> status = probe.waitFor(limit);
    reportTime(points ? "the driver's points" : "the driver's name", elapsedSince(started), limit);
    driver.error = probe.standardError();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        driver.error += status ? "point_probe ended with wait status " + std::to_string(*status) + "\n"
                               : "point_probe did not end in time\n";
        return driver;
    }
    std::istringstream out(probe.standardOutput());
    std::getline(out, driver.renderer);
    std::getline(out, driver.version);
    driver.points.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    return driver;
}

int blackLines(const Image& image) {
    std::vector<bool> columnLit(static_cast<std::size_t>(image.width), false);
    int lines = 0;
    for (int row = 0; row < image.height; ++row) {
        bool rowLit = false;
        for (int column = 0; column < image.width; ++column) {
            if (image.at(row, column) != picture::blackPixel) {
                rowLit = true;
                columnLit[static_cast<std::size_t>(column)] = true;
            }
        }
        lines += !rowLit;
    }
    return lines + static_cast<int>(std::count(columnLit.begin(), columnLit.end(), false));
}

bool savePng(const Image& image, const std::string& path) {
    std::vector<png_byte> bytes;
    bytes.reserve(3 * image.rgb.size());
    for (const std::uint32_t p : image.rgb) {
        bytes.push_back(static_cast<png_byte>(p >> 16 & 0xFFu));
        bytes.push_back(static_cast<png_byte>(p >> 8 & 0xFFu));
        bytes.push_back(static_cast<png_byte>(p & 0xFFu));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // Rows packed, from the top; libpng removes the file again if it fails.
    return png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

}  // namespace x_session
