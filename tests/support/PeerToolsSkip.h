// Peer programs (zip, unzip, 7zz, tar, python3) run through a POSIX shell;
// Windows has neither, so there a test that needs them skips, saying why.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define SKIP_WITHOUT_PEER_TOOLS()                                                                            \
    GTEST_SKIP()                                                                                             \
        << "needs peer programs (zip, unzip, 7zz, tar, python3) run through a POSIX shell; Windows has "     \
           "none"
#else
#define SKIP_WITHOUT_PEER_TOOLS() static_cast<void>(0)
#endif
