// The peer for whole-process comparisons of `cumulor-zip inflate`: zlib's
// streaming inflate of a raw Deflate stream from standard input to standard
// output, with the usual 64 KiB buffers. Exit 1 on a bad or cut stream.
#include <zlib.h>

#include <cstdio>
#include <vector>

int main() {
    z_stream Z{};
    if (inflateInit2(&Z, -15) != Z_OK) return 1;
    std::vector<unsigned char> In(65536), Out(65536);
    int Status = Z_OK;
    while (Status != Z_STREAM_END) {
        Z.avail_in = static_cast<uInt>(std::fread(In.data(), 1, In.size(), stdin));
        if (Z.avail_in == 0) break;
        Z.next_in = In.data();
        do {
            Z.next_out = Out.data();
            Z.avail_out = static_cast<uInt>(Out.size());
            Status = inflate(&Z, Z_NO_FLUSH);
            if (Status != Z_OK && Status != Z_STREAM_END && Status != Z_BUF_ERROR) {
                std::fprintf(stderr, "zlib: %s\n", Z.msg != nullptr ? Z.msg : "error");
                return 1;
            }
            const std::size_t Produced = Out.size() - Z.avail_out;
            if (std::fwrite(Out.data(), 1, Produced, stdout) != Produced) return 1;
        } while (Z.avail_out == 0 && Status != Z_STREAM_END);
    }
    inflateEnd(&Z);
    if (Status != Z_STREAM_END) {
        std::fprintf(stderr, "zlib: stream cut short\n");
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
