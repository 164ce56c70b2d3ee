// The three kinds of Deflate block and the choice between them. A dynamic block
// is sized exactly from its code lengths before anything is written, so the
// choice between stored, fixed-tree and dynamic-tree blocks needs no trial
// encoding; ties favour the dynamic block over the fixed one and a Huffman
// block over a stored one.
#pragma once

#include <array>
#include <cstdint>

class TAbDfDecodeHuffmanTree;
class TAbDfLZStream;
class TAbDfOutBitStream;

// Writes ByteCount bytes of the block's source as stored pieces of at most 65535 bytes.
void WriteStoredBlock(bool Final, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream, int32_t ByteCount);
void WriteStaticBlock(bool Final, bool Deflate64, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream);
// With Choose, writes whichever of the three kinds is smallest instead.
void WriteDynamicBlock(bool Final, bool Deflate64, bool Choose, TAbDfLZStream& LZStream,
                       TAbDfOutBitStream& BitStream);
void WriteEndOfBlock(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree);

// Bits of a dynamic block without its 3 header bits. CodeLengths holds the HLIT
// literal/length lengths followed by the HDIST distance lengths.
int64_t CalcDynamicBitCount(bool Deflate64, const std::array<uint32_t, 286>& LitLenFreq,
                            const std::array<uint32_t, 32>& DistanceFreq, int HCLEN, int HDIST, int HLIT,
                            const int32_t* CodeLenCodeLengths, const int32_t* CodeLengths,
                            const std::array<uint32_t, 19>& RunFreq);
