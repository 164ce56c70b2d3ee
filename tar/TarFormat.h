// The tar container on a stream: reading the entries of a POSIX ustar archive
// (GNU long names and pax path/size records understood, as GNU tar and bsdtar
// write them) and writing ustar headers. An entry remembers where its header
// blocks begin, so an unchanged entry can be copied whole, whatever extra
// records precede it. Sizes are 32-bit like the rest of the engine.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t TarBlockSize = 512;
inline constexpr char TarTypeFile = '0';
inline constexpr char TarTypeDirectory = '5';

struct TTarEntry {
    std::string Name; // as stored, "/"-separated
    char TypeFlag = TarTypeFile;
    uint32_t Mode = 0644;
    int64_t MTime = 0; // Unix seconds
    int64_t Size = 0;
    int64_t HeaderOffset = 0; // first block of the entry, extra records included
    int64_t DataOffset = 0;
};

// Whether Block (512 bytes) is a tar header with a valid checksum, or the
// all-zero block that ends a tar archive.
bool IsTarBlock(const uint8_t* Block);

// The tar probe: whether the stream's first block is a tar block. The
// stream's position is kept.
bool ProbeTar(TStream& Source);

// Every entry from the stream's start up to the end blocks or the end of the
// stream. A damaged header or an entry cut short raises EAbException.
std::vector<TTarEntry> ReadTarEntries(TStream& Source);

// The header blocks of Entry (a GNU long-name record first when the name fits
// no ustar header); the data and its padding are the caller's.
void WriteTarHeader(TStream& Dest, const TTarEntry& Entry);

// The zero bytes that complete the last block of Size data bytes.
void WriteTarPadding(TStream& Dest, int64_t Size);

// The two zero blocks that end an archive.
void WriteTarEnd(TStream& Dest);

// The bytes an entry of Size data bytes occupies, padding included.
int64_t TarPaddedSize(int64_t Size);
