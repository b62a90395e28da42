#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

// Display helpers for test programs that open windows.
namespace testsupport
{
// With no DISPLAY, runs this program again under `xvfb-run -a` (once). Starting a server takes a
// second or two, so it is skipped when only listing the tests, or when a test filter without
// wildcards names none of the tests that open windows (their names contain one of `windowTests`).
// Returns normally when a display exists or xvfb-run cannot be started; the window tests then
// skip themselves.
inline void reexecUnderXvfbIfNeeded (int argc, char** argv, std::initializer_list<const char*> windowTests)
{
    const char* display = std::getenv ("DISPLAY");
    if ((display != nullptr && *display != 0) || std::getenv ("TAVREL_UNDER_XVFB") != nullptr)
        return;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return;
        const std::string arg (argv[i]), filterFlag ("--gtest_filter=");
        if (arg.rfind (filterFlag, 0) == 0 && arg.find_first_of ("*?") == std::string::npos)
        {
            bool needed = false;
            for (const char* name : windowTests)
                needed = needed || arg.find (name) != std::string::npos;
            if (! needed)
                return;
        }
    }

    setenv ("TAVREL_UNDER_XVFB", "1", 1);
    std::vector<char*> args { (char*) "xvfb-run", (char*) "-a", (char*) "-s", (char*) "-screen 0 3840x2160x24" };
    for (int i = 0; i < argc; ++i)
        args.push_back (argv[i]);
    args.push_back (nullptr);
    execvp ("xvfb-run", args.data());
    // xvfb-run is missing: carry on; the window tests skip themselves.
}

inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// Under a bare Xvfb with no window manager, a hosted editor can draw an X error (BadAtom) that
// Xlib's default handler turns into an exit. The errors are harmless; ignore them.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (lib == nullptr)
        return;
    if (auto set = (SetHandler) dlsym (lib, "XSetErrorHandler"))
        set ([] (void*, void*) { return 0; });
}
} // namespace testsupport
