// Raw Deflate streams, without any archive around them, for the deflate and
// inflate verbs of cumulor-zip (benchmarks and comparisons with other Deflate
// implementations): the kit's door to the Deflate engine.
#pragma once

class TStream;

// Compresses Source into Dest at the level of the Deflate engine's level
// letter ('0' stored, 'n', 'x', 'f', 's'), set up as item compression sets
// it: new options, the stored letter, then the level's letter. Deflate64
// uses the 64 KiB window.
void RawDeflate(TStream& Source, TStream& Dest, char LevelLetter, bool Deflate64);

// Decompresses the raw stream Source into Dest.
void RawInflate(TStream& Source, TStream& Dest, bool Deflate64);
