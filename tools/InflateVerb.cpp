// cumulor-zip inflate [--deflate64]: a raw Deflate stream from standard input
// to its bytes on standard output.
#include "deflate/Inflate.h"
#include "platform/Exceptions.h"
#include "tools/StdStreams.h"
#include "tools/Verbs.h"

int InflateVerb(const TVerbArgs& Args) {
    TAbDeflateHelper Helper;
    for (const std::string& Arg : Args) {
        if (Arg != "--deflate64") throw TUsageError("unknown argument: " + Arg);
        Helper.SetOptions(Helper.Options() | dfoDeflate64);
    }
    TMemoryStream Source;
    ReadStandardInput(Source);
    TStdOutStream Dest;
    Inflate(Source, Dest, &Helper);
    if (!Dest.Finish()) throw EWriteError("Erreur d'écriture sur la sortie standard");
    return 0;
}
