// Raw streams straight through the Deflate engine's entry points.
#include "zipkit/RawDeflate.h"

#include "deflate/Deflate.h"
#include "deflate/DeflateHelper.h"
#include "deflate/Inflate.h"

void RawDeflate(TStream& Source, TStream& Dest, char LevelLetter, bool Deflate64) {
    TAbDeflateHelper Helper;
    // The stored letter goes in first so the requested level starts from that state, not from the
    // helper's initial one.
    Helper.SetLevelLetter('0');
    Helper.SetLevelLetter(LevelLetter);
    if (Deflate64) {
        // The flag is added to the options the level letter has just set, so the level survives.
        Helper.SetOptions(Helper.Options() | dfoDeflate64);
        Helper.SetWindowBytes(65536);
    }
    Deflate(Source, Dest, &Helper);
}

void RawInflate(TStream& Source, TStream& Dest, bool Deflate64) {
    TAbDeflateHelper Helper;
    // A raw stream has no header to say which variant it is, so the caller must pass the same
    // Deflate64 value it was compressed with.
    if (Deflate64) Helper.SetOptions(Helper.Options() | dfoDeflate64);
    Inflate(Source, Dest, &Helper);
}
