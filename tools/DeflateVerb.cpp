// cumulor-zip deflate [-l LEVEL] [--deflate64]: standard input to a raw
// Deflate stream on standard output, through the kit's raw door to the
// Deflate engine (zipkit/RawDeflate.h). LEVEL is -l's level of "a" (Levels.h).
// Input is streamed. The encoder rereads the bytes of a block it writes
// stored, so some input stays behind the read point: a stored block is chosen
// only when smaller than its fixed-tree coding, at most 43 bits per token and
// 32776 tokens a block, so it covers under 177 KB; the encoder reads at most
// 147456 bytes ahead of the block's end.
#include "tools/Levels.h"
#include "tools/StdStreams.h"
#include "tools/Verbs.h"
#include "zipkit/RawDeflate.h"

namespace {

constexpr int32_t RereadBytes = 384 * 1024;

} // namespace

int DeflateVerb(const TVerbArgs& Args) {
    char Letter = 'n';
    bool Deflate64 = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        if (Args[I] == "--help" || Args[I] == "-h") {
            throw THelpRequest();
        } else if (Args[I] == "--deflate64") {
            Deflate64 = true;
        } else if (Args[I] == "-l" && I + 1 < Args.size()) {
            Letter = LevelLetter(LevelChoice(Args[++I]));
        } else {
            throw TUsageError("unknown argument: " + Args[I]);
        }
    }
    TStdInStream Source(RereadBytes);
    TStdOutStream Dest;
    RawDeflate(Source, Dest, Letter, Deflate64);
    if (!Dest.Finish()) throw std::runtime_error("write error on standard output");
    return 0;
}
