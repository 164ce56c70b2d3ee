// cumulor-zip inflate [--deflate64]: a raw Deflate stream from standard input
// to its bytes on standard output, streamed: memory holds the decoder's window
// and one input chunk, whatever the stream's length. Nothing is read back, so
// no input is kept behind the read point.
#include "tools/StdStreams.h"
#include "tools/Verbs.h"
#include "zipkit/RawDeflate.h"

int InflateVerb(const TVerbArgs& Args) {
    bool Deflate64 = false;
    for (const std::string& Arg : Args) {
        if (Arg == "--help" || Arg == "-h") throw THelpRequest();
        if (Arg != "--deflate64") throw TUsageError("unknown argument: " + Arg);
        Deflate64 = true;
    }
    TStdInStream Source(0);
    TStdOutStream Dest;
    RawInflate(Source, Dest, Deflate64);
    if (!Dest.Finish()) throw std::runtime_error("write error on standard output");
    return 0;
}
