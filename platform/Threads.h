// Whether the process runs more than one thread. The program never starts a
// thread, so the flag stays false and the archive's lock is never taken; code
// that starts a thread must call NoteThreadStarted first.
#pragma once

bool IsMultiThread();
void NoteThreadStarted();
