/*
 * Runs userlibrary::scanFolder on a worker thread and hands results to the message thread through
 * an AsyncUpdater. Requests and results are matched by serial numbers kept under lock. requestScan
 * bumps requested, and the worker scans the folder of the newest request it has not yet scanned
 * and stores the result with that serial. handleAsyncUpdate delivers a result only when it answers
 * the latest request, and waitUntilDelivered polls for that.
 */
#include "UserPresetScanner.h"

class UserPresetScanner::Worker : public juce::Thread
{
public:
    explicit Worker (UserPresetScanner& o) : juce::Thread ("Tavrel preset scan"), owner (o) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            juce::File folder;
            juce::uint64 serial = 0;
            {
                const juce::ScopedLock sl (owner.lock);
                // Only the latest request is scanned. If requests 2 and 3 arrive while 1 is being
                // scanned, the next scan is 3 and 2 is never scanned.
                if (owner.requested != scanned)
                    folder = owner.requestedFolder, serial = owner.requested;
            }
            if (serial == 0)
            {
                // Serial 0 means there is nothing new, so the worker sleeps until requestScan or
                // the destructor signals wake.
                wake.wait (-1);
                continue;
            }
            scanned = serial;
            // The stop callback lets the destructor cut a long scan short. The partial result is
            // then discarded below.
            auto result = userlibrary::scanFolder (folder, {}, [this] { return threadShouldExit(); });
            if (threadShouldExit())
                return;
            {
                const juce::ScopedLock sl (owner.lock);
                // Overwrites any earlier result that has not been delivered yet.
                owner.finished = std::move (result.entries);
                owner.finishedSerial = serial;
                owner.hasFinished = true;
            }
            owner.finishedEvent.signal();
            owner.triggerAsyncUpdate();
        }
    }

    juce::WaitableEvent wake;

private:
    UserPresetScanner& owner;
    juce::uint64 scanned = 0; // worker thread only
};

UserPresetScanner::UserPresetScanner() : worker (std::make_unique<Worker> (*this)) {}

// Signals exit before waking the worker, so a worker waiting on wake leaves its loop.
// cancelPendingUpdate keeps handleAsyncUpdate from running after destruction.
UserPresetScanner::~UserPresetScanner()
{
    worker->signalThreadShouldExit();
    worker->wake.signal();
    worker->stopThread (10000);
    cancelPendingUpdate();
}

void UserPresetScanner::requestScan (const juce::File& folder)
{
    {
        const juce::ScopedLock sl (lock);
        requestedFolder = folder;
        ++requested;
    }
    if (! worker->isThreadRunning())
        worker->startThread();
    worker->wake.signal();
}

void UserPresetScanner::handleAsyncUpdate()
{
    std::vector<userlibrary::Entry> entries;
    juce::uint64 serial = 0;
    {
        const juce::ScopedLock sl (lock);
        // Another trigger may arrive after the result has already been taken.
        if (! hasFinished)
            return;
        hasFinished = false;
        // A result that answers an older request is already out of date: the newer scan follows.
        if (finishedSerial != requested)
            return;
        entries = std::move (finished);
        serial = finishedSerial;
    }
    delivered = serial;
    // Called outside the lock.
    if (onScanned)
        onScanned (std::move (entries));
}

bool UserPresetScanner::waitUntilDelivered (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        // Runs a pending delivery right here, synchronously, instead of waiting for the message
        // loop. A negative timeout gives one check only.
        handleUpdateNowIfNeeded();
        {
            const juce::ScopedLock sl (lock);
            if (delivered == requested)
                return true;
        }
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        finishedEvent.wait (20);
    }
}
