#include <gtest/gtest.h>

#include "WindowTestSupport.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The Standalone application as someone trying the synth without a DAW starts it: on a machine
// with no sound card, with a fresh home folder, on whatever display there is (Xvfb in the tests).

using namespace windowtest;

namespace
{
extern "C" char** environ;

// The application, started with HOME pointing at an empty folder; killed if a test leaves it.
struct StandaloneApp
{
    pid_t pid = -1;
    int exitStatus = -1;

    explicit StandaloneApp (const juce::File& home)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back (s.data());
        envp.push_back (nullptr);

        pid = fork();
        if (pid == 0)
        {
            char* const argv[] = { (char*) TAVREL_STANDALONE_PATH, nullptr };
            execve (TAVREL_STANDALONE_PATH, argv, envp.data());
            _exit (127);
        }
    }

    ~StandaloneApp()
    {
        if (running())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool running()
    {
        if (pid <= 0 || exitStatus != -1)
            return false;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exitStatus = status;
            return false;
        }
        return true;
    }

    bool waitForExit (int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 50)
        {
            if (! running())
                return true;
            juce::Thread::sleep (50);
        }
        return ! running();
    }
};

// The top-level window with this title, or 0.
Window findWindow (Display* display, const char* title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            // JUCE sets the title as UTF-8, which XFetchName does not return.
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                const bool same = std::strncmp ((const char*) name.value, title, name.nitems) == 0
                                  && std::strlen (title) == name.nitems;
                XWindowAttributes a {};
                if (same && XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
                    found = children[i];
                XFree (name.value);
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// A click on the close button of the application's own title bar (the window has no native
// frame, so no window manager could ask it to close). The button is the right-most one of the
// 26 px title bar, inside a border of 1 to 4 px: (width - 17, 15) is on it either way.
void clickCloseButton (Display* display, Window window)
{
    XWindowAttributes a {};
    XGetWindowAttributes (display, window, &a);
    for (int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.x = a.width - 17;
        event.xbutton.y = 15;
        event.xbutton.x_root = a.x + event.xbutton.x;
        event.xbutton.y_root = a.y + event.xbutton.y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush (display);
        juce::Thread::sleep (100);
    }
}
} // namespace

TEST (Standalone, StartsWithNoSoundCardShowsTheEditorKeepsTickingAndQuitsWhenAsked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE (juce::File (TAVREL_STANDALONE_PATH).existsAsFile()) << TAVREL_STANDALONE_PATH;

    juce::TemporaryFile homeDir;
    const auto home = homeDir.getFile();
    ASSERT_TRUE (home.createDirectory());

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    {
        StandaloneApp app (home);
        Window window = 0;
        for (int waited = 0; waited < 30000 && window == 0 && app.running(); waited += 100)
        {
            juce::Thread::sleep (100);
            window = findWindow (display, "Tavrel Synth");
        }
        ASSERT_NE (window, (Window) 0) << "no window appeared; the application "
                                       << (app.running() ? "is still running" : "exited");

        XWindowAttributes a {};
        XGetWindowAttributes (display, window, &a);
#if TAVREL_OWN_EDITOR
        // The editor at its default size, framed by the application's title bar and border.
        EXPECT_GE (a.width, defaultWidth);
        EXPECT_LE (a.width, defaultWidth + 16);
        EXPECT_GE (a.height, defaultHeight);
        EXPECT_LE (a.height, defaultHeight + 60);
#else
        EXPECT_GT (a.width, 100);
        EXPECT_GT (a.height, 100);
#endif

        // It stays up, and its timer keeps the window moving even with no sound at all while
        // someone is at it (left alone, it comes to rest and holds still): the pointer moves over it.
        juce::Thread::sleep (2000);
        ASSERT_TRUE (app.running());
        const auto before = windowFingerprint (window);
        EXPECT_NE (before, 0u);
#if TAVREL_OWN_EDITOR
        bool moved = false;
        for (int wait = 0; wait < 16 && ! moved; ++wait)
        {
            XWarpPointer (display, None, window, 0, 0, 0, 0, 40 + 8 * wait, a.height / 2);
            XFlush (display);
            juce::Thread::sleep (250);
            moved = windowFingerprint (window) != before;
        }
        EXPECT_TRUE (moved) << "nothing moved in the window";
#endif
        ASSERT_TRUE (app.running());

        clickCloseButton (display, window);
        ASSERT_TRUE (app.waitForExit (10000)) << "the application did not quit when asked";
        ASSERT_TRUE (WIFEXITED (app.exitStatus)) << "ended by signal " << WTERMSIG (app.exitStatus);
        EXPECT_EQ (WEXITSTATUS (app.exitStatus), 0);
    }
    XCloseDisplay (display);

    // Quitting saved the plug-in's state into the fresh home folder, as a clean shutdown does.
    const auto settings = home.getChildFile (".config/Tavrel Synth.settings");
    ASSERT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (settings.loadFileAsString().contains ("filterState"));
    home.deleteRecursively();
}
