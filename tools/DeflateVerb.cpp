// cumulor-zip deflate [-l normal|maximum|fast|superfast|stored] [--deflate64]:
// standard input to a raw Deflate stream on standard output. A level word sets
// up the options as item compression does: a new options object, the stored
// letter '0', then the level's letter. The variant uses the 64 KiB window.
// Input is streamed. The encoder rereads the bytes of a block it writes
// stored, so some input stays behind the read point: a stored block is chosen
// only when smaller than its fixed-tree coding, at most 43 bits per token and
// 32776 tokens a block, so it covers under 177 KB; the encoder reads at most
// 147456 bytes ahead of the block's end.
#include "deflate/Deflate.h"
#include "platform/Exceptions.h"
#include "tools/StdStreams.h"
#include "tools/Verbs.h"

#include <map>

namespace {

constexpr int32_t RereadBytes = 384 * 1024;

char LevelLetter(const std::string& Word) {
    static const std::map<std::string, char> Letters = {
        {"normal", 'n'}, {"maximum", 'x'}, {"fast", 'f'}, {"superfast", 's'}, {"stored", '0'}};
    const auto Found = Letters.find(Word);
    if (Found == Letters.end()) throw TUsageError("unknown level: " + Word);
    return Found->second;
}

} // namespace

int DeflateVerb(const TVerbArgs& Args) {
    char Letter = 'n';
    bool Deflate64 = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        if (Args[I] == "--deflate64") {
            Deflate64 = true;
        } else if (Args[I] == "-l" && I + 1 < Args.size()) {
            Letter = LevelLetter(Args[++I]);
        } else {
            throw TUsageError("unknown argument: " + Args[I]);
        }
    }
    TAbDeflateHelper Helper;
    Helper.SetLevelLetter('0');
    Helper.SetLevelLetter(Letter);
    if (Deflate64) {
        Helper.SetOptions(Helper.Options() | dfoDeflate64);
        Helper.SetWindowBytes(65536);
    }
    TStdInStream Source(RereadBytes);
    TStdOutStream Dest;
    Deflate(Source, Dest, &Helper);
    if (!Dest.Finish()) throw EWriteError("Erreur d'écriture sur la sortie standard");
    return 0;
}
