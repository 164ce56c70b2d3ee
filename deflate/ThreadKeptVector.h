// A vector whose memory stays with the thread from one use to the next.
//
// The encoder's window buffer, hash heads, chain slots and token buffer come to
// about 0.9 MB (2 MB with Deflate64). Allocated afresh for every item, that
// memory is often given back to the system and faulted in again, which for an
// item of a few kilobytes costs more than coding it. So the last user of a kind
// on a thread leaves its memory to the next one, and a user that finds it taken
// (two at once on one thread) allocates its own. The memory arrives holding
// whatever the last user left: users size and fill it before they read it.
#pragma once

#include <cstddef>
#include <vector>

template <class T, class Tag> class TAbDfThreadKeptVector {
public:
    TAbDfThreadKeptVector() {
        Kept& Current = ThreadKept();
        if (!Current.Taken) {
            FItems.swap(Current.Items);
            Current.Taken = true;
            FOwner = true;
        }
    }
    ~TAbDfThreadKeptVector() {
        if (FOwner) {
            Kept& Current = ThreadKept();
            Current.Items.swap(FItems);
            Current.Taken = false;
        }
    }
    TAbDfThreadKeptVector(const TAbDfThreadKeptVector&) = delete;
    TAbDfThreadKeptVector& operator=(const TAbDfThreadKeptVector&) = delete;

    std::vector<T>& operator*() { return FItems; }
    const std::vector<T>& operator*() const { return FItems; }
    std::vector<T>* operator->() { return &FItems; }
    const std::vector<T>* operator->() const { return &FItems; }
    T& operator[](std::size_t Index) { return FItems[Index]; }
    const T& operator[](std::size_t Index) const { return FItems[Index]; }

private:
    struct Kept {
        std::vector<T> Items;
        bool Taken = false;
    };
    static Kept& ThreadKept() {
        thread_local Kept Current;
        return Current;
    }

    std::vector<T> FItems;
    bool FOwner = false;
};
