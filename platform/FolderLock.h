// A lock on a whole folder, so that two runs never work in one folder at the
// same time. It is an exclusive advisory lock (flock) on the folder itself,
// taken without waiting: a folder already locked by another process (or by
// another lock object of this one) is refused at once. The lock goes with the
// object, and with the process when it dies, so a killed run never leaves a
// stale lock behind. Nothing is written into the folder.
#pragma once

#include <cstdint>
#include <string>

class TFolderLock {
public:
    // Tries to lock Folder (internal form).
    explicit TFolderLock(const std::string& Folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Locked() const { return FHandle >= 0; }
    // 0 when locked; 32 (sharing violation) when another holder has the
    // folder; the Windows-numbered code of the failure otherwise.
    int32_t ErrorCode() const { return FErrorCode; }

private:
    int FHandle = -1;
    int32_t FErrorCode = 0;
};
