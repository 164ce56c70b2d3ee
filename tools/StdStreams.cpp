// Standard streams over the C library's stdin and stdout.
#include "tools/StdStreams.h"

#include "platform/Exceptions.h"

#include <cstdio>

void ReadStandardInput(TMemoryStream& Stream) {
    char Buffer[65536];
    size_t Read;
    while ((Read = std::fread(Buffer, 1, sizeof Buffer, stdin)) > 0)
        Stream.WriteBuffer(Buffer, static_cast<int32_t>(Read));
    if (std::ferror(stdin)) throw EReadError("Erreur de lecture de l'entrée standard");
    Stream.SetPosition(0);
}

int32_t TStdOutStream::Read(void*, int32_t) {
    throw EReadError("La sortie standard ne peut pas être lue");
}

int32_t TStdOutStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    const int32_t Written = static_cast<int32_t>(std::fwrite(Buffer, 1, Count, stdout));
    FWritten += Written;
    return Written;
}

int32_t TStdOutStream::Seek(int32_t Offset, int Origin) {
    if (Offset != 0 || Origin == soFromBeginning)
        throw EStreamError("La sortie standard ne peut pas être repositionnée");
    return FWritten;
}

bool TStdOutStream::Finish() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
