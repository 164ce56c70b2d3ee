// The Deflate engine's exceptions. Those its callers tell apart live in the
// archive's error header, which this one brings in; only the internal signal
// of a part-sized inflate is the engine's own.
#pragma once

#include "archive/Errors.h"

// The part limit was reached; Inflate turns it into a normal return.
class EAbPartSizedInflate : public Exception {
public:
    EAbPartSizedInflate() : Exception("") {}
};
