#pragma once

#include <juce_events/juce_events.h>

#include "UserPresetLibrary.h"

#include <functional>
#include <vector>

// Scans the user's presets folder on a thread of its own, so that a large folder, a slow network
// share or a tangle of links never holds up the message thread (the PRESETS menu used to scan as it
// opened). Whoever shows the list keeps the last scan and takes the next one when it arrives.
class UserPresetScanner : private juce::AsyncUpdater
{
public:
    UserPresetScanner();
    ~UserPresetScanner() override;

    // Starts a scan of `folder` (read on the calling thread). A scan already running finishes, but
    // only the scan started after the latest request is delivered.
    void requestScan (const juce::File& folder);

    // Called on the message thread with each scan that completes.
    std::function<void (std::vector<userlibrary::Entry>)> onScanned;

    // Message thread: waits until the latest request has been scanned and delivered (tests, and a
    // command-line tool that needs the whole list). False when it took longer than the timeout.
    bool waitUntilDelivered (int timeoutMs);

private:
    class Worker;
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    juce::File requestedFolder;        // under lock
    juce::uint64 requested = 0;        // under lock: the latest request's number
    juce::uint64 delivered = 0;        // message thread
    juce::uint64 finishedSerial = 0;   // under lock: the request the finished result answers
    bool hasFinished = false;          // under lock
    std::vector<userlibrary::Entry> finished; // under lock
    juce::WaitableEvent finishedEvent;
    std::unique_ptr<Worker> worker;
};
