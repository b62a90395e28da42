#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstring>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testutil
{
// A disk that fills up for real: while this lives, a write that would make any file of this
// process larger than `bytes` fails with EFBIG (the signal that would kill the process is ignored).
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &old);
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto lowered = old;
        lowered.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    }

    rlimit old {};
    void (*oldHandler) (int) = nullptr;
};

// Permission bits count even for root: while this lives, the calling thread does without the
// capabilities that let root write into a read-only folder (nothing changes for other users).
struct WithoutPermissionOverride
{
    WithoutPermissionOverride()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2];
        std::memcpy (lowered, saved, sizeof (saved));
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active = ::syscall (SYS_capset, &header, lowered) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool active = false;
};

inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// The names in a folder, hidden ones included, links not followed.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace testutil
