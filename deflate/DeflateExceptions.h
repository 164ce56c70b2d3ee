// The Deflate engine's exceptions. They derive directly from the platform's
// base exception and carry no error code: the internal kinds hold the bare
// cause, and the entry points wrap it into EAbInflateError / EAbDeflateError.
#pragma once

#include "platform/Exceptions.h"

#include <string>

class EAbInflateError : public Exception {
public:
    explicit EAbInflateError(const std::string& Cause)
        : Exception("Inflate error, possibly a corrupted compressed stream. (Internal cause: " + Cause +
                    ")") {}
};

class EAbInternalInflateError : public Exception {
public:
    using Exception::Exception;
};

class EAbDeflateError : public Exception {
public:
    explicit EAbDeflateError(const std::string& Cause)
        : Exception("Deflate error. (Internal cause: " + Cause + ")") {}
};

class EAbInternalDeflateError : public Exception {
public:
    using Exception::Exception;
};

class EAbInflatePasswordError : public Exception {
public:
    EAbInflatePasswordError() : Exception("Inflate: stream is encrypted but passphrase is wrong") {}
};

// The part limit was reached; Inflate turns it into a normal return.
class EAbPartSizedInflate : public Exception {
public:
    EAbPartSizedInflate() : Exception("") {}
};

// The user aborted through a progress step; the archive engine raises it
// with the text of its "aborted by user" message.
class EAbAbortProgress : public Exception {
public:
    using Exception::Exception;
};
