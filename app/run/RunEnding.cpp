// The folder is named to the run, never entered: a window runs it on a worker
// thread, and the process's current folder belongs to the whole process.
#include "app/run/RunEnding.h"

#include "app/run/ProcessingRun.h"
#include "app/run/RunMessages.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"

#include <exception>

TRunEnding RunInFolder(TProcessingRun& Run, const std::string& Folder) {
    TRunEnding Ending;
    try {
        const auto Internal = InternalPath(Folder);
        const std::string Full = Internal ? ExpandFileName(*Internal) : "";
        if (Full.empty() || !DirectoryExists(Full)) throw ERunError(MissingFolderText(Folder));
        Run.Run(Full);
    } catch (const ERunError& E) {
        Ending.Error = E.what();
        Ending.Detail = E.Detail();
    } catch (const std::exception& E) {
        Ending.Error =
            "Le traitement a échoué : une erreur inattendue s'est produite. Relancez le traitement ; "
            "si l'erreur revient, transmettez le détail technique.";
        Ending.Detail = EngineText(E);
    } catch (...) {
        Ending.Error =
            "Le traitement a échoué : une erreur inattendue s'est produite. Relancez le traitement.";
    }
    return Ending;
}
