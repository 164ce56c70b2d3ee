// cumulor-zip: main() and the table of verbs. A verb is one file defining its
// function (declared in Verbs.h) and one line in the table below.
#include "platform/Exceptions.h"
#include "tools/Verbs.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

struct TVerb {
    const char* Name;
    const char* Usage;
    int (*Run)(const TVerbArgs& Args);
};

const TVerb Verbs[] = {
    {"inflate", "inflate [--deflate64]", InflateVerb},
    {"l", "l ARCHIVE", ListVerb},
    {"t", "t ARCHIVE [-p PASSWORD]", TestVerb},
    {"x", "x ARCHIVE [-d DIR] [-p PASSWORD] [-o]", ExtractVerb},
    {"a", "a ARCHIVE FILE... [-m METHOD] [-l LEVEL] [-p PASSWORD] [-s BYTES]", AddVerb},
    {"deflate", "deflate [-l normal|maximum|fast|superfast|stored] [--deflate64]", DeflateVerb},
};

int Usage(const std::string& Problem) {
    if (!Problem.empty()) std::fprintf(stderr, "cumulor-zip: %s\n", Problem.c_str());
    std::fprintf(stderr, "usage:\n");
    for (const TVerb& Verb : Verbs) std::fprintf(stderr, "  cumulor-zip %s\n", Verb.Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("");
    const std::string Name = argv[1];
    for (const TVerb& Verb : Verbs) {
        if (Name != Verb.Name) continue;
        try {
            return Verb.Run(TVerbArgs(argv + 2, argv + argc));
        } catch (const TUsageError& E) {
            return Usage(E.what());
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", E.what());
            return 1;
        }
    }
    return Usage("unknown verb: " + Name);
}
